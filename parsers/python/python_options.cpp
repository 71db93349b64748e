/*
 * Supplies the editor's language settings for Python and for Kivy layout text, and registers both.
 * The Python side picks between a language-server filler and the built-in one, and a declaration
 * lookup without the server also describes the module named on an import line, resolved through
 * the library data of the file's items. Kivy text gets a generic filler whose outline comes from
 * FillKivyOutline, which nests entries by indentation alone. RegisterPythonLanguage has to run
 * before GetPythonOpts can return anything.
 */
#include "parsers/python/python_options.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "codemodel/startup/shared_paths.h"
#include "foundation/text/strings.h"
#include "parsers/python/python_filler.h"
#include "parsers/python/python_library.h"

#include <filesystem>

namespace orvik {

namespace {

// Bytes from 128 up count as word bytes, so a UTF-8 letter of several bytes is never split in the
// middle of a name.
bool IsWordByte(unsigned char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
}

// Skips leading blanks and control bytes, so "  from x" gives "from". The result is empty for a
// blank line or one that starts with punctuation.
std::string FirstWord(const std::string& line) {
    size_t b = 0;
    while (b < line.size() && (unsigned char)line[b] <= 32) ++b;
    size_t e = b;
    while (e < line.size() && IsWordByte((unsigned char)line[e])) ++e;
    return line.substr(b, e - b);
}

}  // namespace

// ---- TPythonOpts ----

TPythonOpts::TPythonOpts() {
    Lib = GetPythonLib();
    CaseSensitive = true;
    LangKind = 9;
    DefaultExt = ".py";
    QuoteChars = "\"''";
}

void TPythonOpts::ExtendKeywords(std::vector<std::string>& lines) {
    TCommonOpts::ExtendKeywords(lines);
    lines.push_back("cimport");
}

void TPythonOpts::GetKeywordsFileName(std::string& fileName) { fileName = GetDataFolder() + "PythonKeys.txt"; }

bool TPythonOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                        std::unique_ptr<TLangsFillFileItems>& filler) {
    if (UseServer) filler = std::make_unique<TLangServerFillFileItems>(request);
    else filler = std::make_unique<TPythonFillFileItems>(request);
    return true;
}

// Looks for "pylsp" first and "pyls" second. The host and port are read as the caller passed them.
// When neither program is found, exe and params come back empty and ServerMode keeps its old
// value.
bool TPythonOpts::GetServerCommandLine(std::string& exe, std::string& params, std::string& host, uint16_t& port) {
    exe.clear();
    params.clear();
    if (!FindProgramFile("pylsp", exe) && !FindProgramFile("pyls", exe)) {
        exe.clear();
        return false;
    }
    ServerMode = 1;
    params = "--tcp --host " + host + " --port " + std::to_string(port);
    return true;
}

bool TPythonOpts::PrepareLine(TLangsItemInfo& itemInfo) { return GetJoinedLineText(itemInfo, '\\'); }

bool TPythonOpts::FindDeclaration(TLangsItemInfo& itemInfo) {
    const bool result = TLangServerOpts::FindDeclaration(itemInfo);
    // The description is extra: the base lookup's result is returned whether or not the line turns
    // out to be an import.
    if (!UseServer) DescribeImportLine(itemInfo);
    return result;
}

// Returns true for any line that starts like an import, even when the module can't be resolved;
// the caller then has the flags and the dotted name but no new hint.
bool TPythonOpts::DescribeImportLine(TLangsItemInfo& itemInfo) {
    const std::string& line = itemInfo.LineText;
    const bool cython = itemInfo.FileItems && HasFileExt(itemInfo.FileItems->GetFileName(), ".pxd");
    const std::string first = FirstWord(line);
    // "from" counts in both kinds of file, but a ".pxd" file is matched on "cimport" and not on
    // plain "import", and other files the other way round.
    if (first != "from" && first != (cython ? "cimport" : "import")) return false;
    itemInfo.Flags |= lifFileReference | lifModuleString;
    // The dotted name at the caret: what stands after the last blank before the word at the
    // caret, and that word.
    const size_t caret = std::min(line.size(), size_t(std::max(0, itemInfo.CaretCol)));
    // With the caret inside "b" of "a.b.c", the word is "b" and the text back to the blank is
    // "a.", giving "a.b": the parts after the caret's word are left out.
    size_t wordStart = caret, wordEnd = caret;
    while (wordStart > 0 && IsWordByte((unsigned char)line[wordStart - 1])) --wordStart;
    while (wordEnd < line.size() && IsWordByte((unsigned char)line[wordEnd])) ++wordEnd;
    size_t start = wordStart;
    while (start > 0 && (unsigned char)line[start - 1] > 32) --start;
    std::string name = line.substr(start, wordStart - start);
    // Leading dots of a relative import become a path step: "..pkg" turns into "../pkg" and ".pkg"
    // into "./pkg". The two-dot test must come first, as the one-dot test would match it too.
    if (name.compare(0, 2, "..") == 0) name.insert(2, "/");
    else if (!name.empty() && name[0] == '.') name.insert(1, "/");
    name += line.substr(wordStart, wordEnd - wordStart);
    itemInfo.DirectiveText = name;
    TCustomLangLibData* data = itemInfo.FileItems ? itemInfo.FileItems->GetLibData() : nullptr;
    auto* pyData = dynamic_cast<TPythonLibData*>(data);
    if (!pyData) return true;
    std::string folder = itemInfo.FileItems ? GetFileDir(itemInfo.FileItems->GetFileName()) : std::string();
    std::string fileName;
    if (!pyData->ResolveModuleFile(name, fileName, ExcludeTrailingPathDelimiter(folder))) return true;
    std::string description;
    IPtr<ILangsFileItems> moduleItems;
    TLangsFilesList* cache = GetLangsFilesList();
    if (cache && cache->FindFileItems(fileName, moduleItems) && moduleItems) moduleItems->GetFileDescription(description);
    // Used when the module's items can't be had or carry no description, so a resolved module
    // always gets a hint.
    if (description.empty()) description = "module " + name + ":  " + fileName;
    itemInfo.HintDescription = description;
    return true;
}

// Topic and help file stay empty unless an interpreter is known and a matching help file lies in
// its "Doc" folder.
void TPythonOpts::GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) {
    topic.clear();
    helpFile.clear();
    const std::string exe = GetPythonLib()->PythonExe();
    if (exe.empty()) return;
    // A help file of the interpreter's own (Linux interpreters ship none).
    const std::string docDir = GetFileDir(exe) + "Doc/";
    std::error_code ec;
    std::string chm;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop just ends
    // and no help file is found.
    for (std::filesystem::directory_iterator it(docDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (MatchesMask(name, "python*.chm")) {
            chm = docDir + name;
            break;
        }
    }
    if (chm.empty()) return;
    TCommonOpts::GetHelpTopic(itemInfo, topic, helpFile);
    WriteHelpSetting("python", chm);
    // Replaces whatever the base call set with the key under which the path was stored one line
    // above.
    helpFile = "python";
}

void TPythonOpts::AddBuiltinItems(TLangsVarInfArray& items, int32_t parentIndex) {
    // The old size is the index of the first item the base call appends, the one renamed to
    // "import". The size check covers a base call that adds nothing.
    const size_t before = items.size();
    TCommonOpts::AddBuiltinItems(items, parentIndex);
    if (items.size() > before) items[before].Name = "import";
}

// ---- TKiviOpts ----

TKiviOpts::TKiviOpts() {
    Lib = GetLangsLibList()->GetLib<TCustomLangLib>();
    CaseSensitive = true;
    LangKind = 10;
    DefaultExt = ".kv";
    QuoteChars = "\"''";
}

bool TKiviOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                      std::unique_ptr<TLangsFillFileItems>& filler) {
    filler = std::make_unique<TLangsFillFileItems>(request);
    filler->OnFillProc = FillKivyOutline;
    return true;
}

bool TKiviOpts::PrepareLine(TLangsItemInfo& itemInfo) { return GetJoinedLineText(itemInfo, '\0'); }

// Builds the outline in one pass. The stack holds one entry per column of indentation, each the
// index of the item that owns that column, so its top is the parent of a line at that depth.
bool FillKivyOutline(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler) {
    const std::string& text = filler->Text;
    std::vector<int32_t> stack;
    int32_t last = -1;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != '\n' && text[lineEnd] != '\r') ++lineEnd;
        size_t next = lineEnd;
        // A CR LF pair is one line end; a lone CR or LF also ends a line.
        if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        size_t first = lineStart;
        while (first < lineEnd && (unsigned char)text[first] <= 32) ++first;
        // Blank and comment lines leave the stack alone, so their indentation can't change the
        // nesting.
        if (first < lineEnd && text[first] != '#') {
            // After "Box:" at column 0, "Label:" at column 4 pushes Box's index four times and
            // gets Box as parent. A second line at column 4 finds the stack unchanged and becomes
            // Label's sibling, and a line at column 0 empties it and is top level. A tab counts as
            // one column.
            const size_t indent = first - lineStart;
            while (stack.size() < indent) stack.push_back(last);
            while (stack.size() > indent) stack.pop_back();
            const int32_t parent = stack.empty() ? -1 : stack.back();
            const std::string line = text.substr(first, lineEnd - first);
            const size_t colon = line.find(':');
            // The name ends at the first colon, so "text: 'a:b'" is listed as "text"; a line
            // without a colon is listed whole.
            const std::string name = Trim(colon == std::string::npos ? line : line.substr(0, colon));
            last = filler->Items->AddItem(name, parent, filler->Options, 1);
            if (TLangsVarInfRec* rec = filler->Items->GetItem(last)) {
                rec->StartPos = int32_t(first);
                rec->EndPos = int32_t(first + name.size());
            }
        }
        lineStart = next;
    }
    return true;
}

// ---- registration ----

void RegisterPythonLanguage() {
    // The library class goes in first, because the TPythonOpts constructor already asks for the
    // shared Python library.
    GetLangsLibList()->RegisterLibClass(LibClassOf<TPythonLib>());
    GetLangsOptsList()->Add(std::make_unique<TPythonOpts>());
    GetLangsOptsList()->Add(std::make_unique<TKiviOpts>());
}

// Null when the options list doesn't exist or the entry found is not a TPythonOpts, so callers
// must check. The 9 has to match the LangKind set in the constructor.
TPythonOpts* GetPythonOpts() {
    if (!LangsOptsListExists()) return nullptr;
    return dynamic_cast<TPythonOpts*>(GetLangsOptsList()->GetOpts(9));
}

}  // namespace orvik
