// The script blocks of pages and ".wsf" files, and the Active Scripting path manager.
#include "debug/activescript/ms_script_blocks.h"

#include <filesystem>
#include <stdexcept>

#include "debug/activescript/ms_debugger.h"
#include "debug/framework/debug_hooks.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"
#include "foundation/text/url_text.h"
#include "parsers/markup/html_scanner.h"

namespace orvik {

namespace {

// Turns the main file of a debug session into script blocks the debugger can match to file lines.
// ParseScriptBlocks scans the markup: a complete script tag appends a block, and the raw text
// after it fills the last block, so the two events must arrive in that order. ReadScriptBlocks
// runs that parse on the debugger's own lists, then drops trailing comment-only blocks and
// collects the names of certain source files. FileNameToUrl stands apart and builds file URLs.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The engines' documents are UTF-16: the block's text is too.
void SetBlockText(TScriptletInfoRecW& block, const std::string& trimmed) {
    block.Text = UTF8ToWide(trimmed);
    block.TextLength = static_cast<std::int32_t>(block.Text.size());
}

// The "language" attribute wins, then the part of "type" after the slash, then a default by file
// kind. So type "text/vbscript" gives "vbscript", while a type without a slash gives nothing and
// falls to the default.
std::string ScriptLanguage(THtmlParser& scanner, bool isHta) {
    std::string language;
    scanner.GetAttributeValue("language", language);
    if (SameText(language, "jscript")) language = "JavaScript";
    TAttrValueRec* type = nullptr;
    if (language.empty() && scanner.FindAttribute("type", type) && type) {
        const size_t slash = type->Value.find('/');
        language = slash == std::string::npos ? std::string() : Trim(type->Value.substr(slash + 1));
    }
    if (language.empty()) language = isHta ? "VBScript" : "JavaScript";
    return language;
}

}  // namespace

void ParseScriptBlocks(const std::string& fileName, TScriptletInfoRecWArray& blocks, int* previousBlock) {
    blocks.clear();
    // A missing file is no error here: the caller gets an empty list.
    if (!IsFile(fileName)) return;
    std::string encoding;
    // Token offsets from the scanner index this UTF-8 string, so the same string must go to
    // ParseText and to the line lookups below.
    const std::string text = LoadTextFileUTF8(encoding, fileName);
    const bool isHta = SameText(GetFileExt(fileName), ".hta");
    const std::string folder = GetFileDir(fileName);
    THtmlParser scanner;
    scanner.SetHandler([&](void*) {
        if (scanner.TokenKind == tkTagComplete && SameText(scanner.TagName, "script")) {
            // The reference is good only within this call, because the next script tag may move
            // the array. The raw-text branch therefore takes blocks.back() anew.
            TScriptletInfoRecW& block = blocks.emplace_back();
            block.Position = static_cast<std::int32_t>(scanner.TagStart);
            block.Language = UTF8ToWide(ScriptLanguage(scanner, isHta));
            TAttrValueRec* src = nullptr;
            if (scanner.FindAttribute("src", src) && src) {
                const std::string path = ResolvePathOrUrl(src->Value, folder);
                block.SourceFile = UTF8ToWide(path);
                block.IsExternal = IsFile(path);
                if (block.IsExternal) {
                    std::string content = LoadTextFile(path);
                    // The UTF-8 byte order mark is cut before measuring, so neither SizeInFile nor
                    // Text includes it.
                    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
                    block.SizeInFile = static_cast<std::int32_t>(content.size());
                    SetBlockText(block, Trim(content));
                }
            }
            return;
        }
        if (scanner.TokenKind != tkRaw || scanner.RawKind != rkScript || blocks.empty()) return;
        const size_t start = scanner.TokenStart;
        // A token range that is empty or runs past the text gives an empty body, so substr cannot
        // throw.
        std::string body = start < scanner.TokenEnd && scanner.TokenEnd <= text.size()
                               ? text.substr(start, scanner.TokenEnd - start)
                               : std::string();
        // Only the nine characters of the opening marker go, but everything from the last "]]>" on
        // is cut: "<![CDATA[x=1]]>" leaves "x=1".
        if (const size_t open = body.find("<![CDATA["); open != std::string::npos) body.erase(open, 9);
        if (const size_t close = body.rfind("]]>"); close != std::string::npos) body.erase(close);
        // Done before the checks for an empty body, so a blank body claims the index too. A body
        // belonging to the third script tag stores 2.
        if (previousBlock && *previousBlock == -1) *previousBlock = static_cast<int>(blocks.size()) - 1;
        TScriptletInfoRecW& block = blocks.back();
        const std::string trimmed = Trim(body);
        // An empty body keeps what an external script's file gave.
        if (trimmed.empty() && !block.SourceFile.empty()) return;
        // Measured after the CDATA markers are removed but before trimming.
        block.SizeInFile = static_cast<std::int32_t>(body.size());
        block.Text = UTF8ToWide(trimmed);
        if (block.Text.empty()) return;
        block.TextLength = static_cast<std::int32_t>(block.Text.size());
        // A non-empty body replaces the text loaded from "src". SourceFile stays set, so
        // IsExternal tells which of the two Text holds.
        block.IsExternal = false;
        int line = 0, col = 0;
        const int index = static_cast<int>(start) + 1;
        if (CharIndexToLineCol(text, line, col, lcIndexFromOne, index)) {
            block.FirstLineOffset = line - 1;
            block.FirstLine = line;
        } else {
            block.FirstLineOffset = 0;
            block.FirstLine = 1;
        }
        if (CharIndexToLineCol(text, line, col, lcIndexFromOne, index + static_cast<int>(trimmed.size())))
            block.EndLine = line + 1;
        else
            block.EndLine = 0;
    });
    scanner.ParseText(text);
}

bool ReadScriptBlocks(TMSDebugger& debugger) {
    debugger.ScriptBlocks.clear();
    debugger.ScriptFileNames.clear();
    // The lists are already cleared, so a run without debugging keeps no blocks from an earlier
    // one.
    if (debugger.NoDebug) return true;
    try {
        TScriptletInfoRecWArray& blocks = debugger.ScriptBlocks;
        ParseScriptBlocks(debugger.MainFile, blocks, &debugger.PreviousBlock);
        if (blocks.empty()) {
            // Stands in when no script element was found; FirstLine 0 sets it apart from parsed
            // blocks, whose default is 1.
            TScriptletInfoRecW& none = blocks.emplace_back();
            none.FirstLine = 0;
        }
        if (debugger.PageHasScriptBlocks) {
            while (!blocks.empty() && IsCommentOnlyScript(blocks.back().Text)) blocks.pop_back();
            // Going backwards, a source file is recorded only when the next block in file order is
            // inline. For a.js, b.js, inline, c.js, inline, the names kept are c.js and b.js; a.js
            // is passed over.
            bool seen = false;
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
                if (it->SourceFile.empty()) {
                    seen = true;
                } else if (seen) {
                    seen = false;
                    debugger.ScriptFileNames.insert(UTF8ToWide(GetFileName(WideToUTF8(it->SourceFile))));
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        // Blocks parsed before the failure remain in the debugger's list.
        DebugShowMessageDlg(GetExceptionMessage(e), dbgMtError, dbgMbOK | dbgMbCancel);
        return false;
    }
}

namespace {

bool Below33(char16_t c) { return c < 33; }

std::u16string TrimW(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && Below33(s[b])) ++b;
    while (e > b && Below33(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

bool IsCommentOnlyLine(std::u16string line) {
    for (;;) {
        line = TrimW(line);
        if (line.empty()) return true;
        if (line[0] == u'\'') return true;
        if (line.starts_with(u"//")) return true;
        if (!line.starts_with(u"/*")) return false;
        const size_t close = line.find(u"*/", 2);
        // An unclosed comment covers the rest of this line only; the next line is judged afresh.
        if (close == std::u16string::npos) return true;
        line.erase(0, close + 2);
    }
}

}  // namespace

bool IsCommentOnlyScript(const std::u16string& text) {
    if (TrimW(text).empty()) return true;
    size_t i = 0;
    while (i <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", i);
        if (end == std::u16string::npos) end = text.size();
        if (!IsCommentOnlyLine(text.substr(i, end - i))) return false;
        if (end >= text.size()) break;
        // CR LF counts as one break: in "' a\r\nx" the break is at 3 and the next line starts at
        // 5.
        i = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    return true;
}

void TMSPathManager::FileNameToUrl(const std::string& fileName, std::string& url) {
    // The hosts name documents by this URL: only blanks are encoded ("#" and "%" stay).
    std::string path = fileName;
    for (char& c : path)
        if (c == '\\') c = '/';
    // Tested after the slashes are turned, so "file:\\" is recognised too and gets no second
    // prefix.
    if (path.size() >= 7 && SameText(path.substr(0, 7), "file://")) {
        url = path;
    } else {
        url = path.starts_with('/') ? "file://" + path : "file:///" + path;
    }
    url = SpacesToPercent20(url);
}

}  // namespace orvik
