// The comment directives of a script ("//@require", "//@varType", "//@helpBase"), its source-map
// reference and the files its tree says it references.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "parsers/jsitems/docs/directive_lines.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Collects what a script says about other files, from its comments and from its parsed tree.
// ReadDirectives scans the source for directive lines, links the required files after the scan,
// loads the variable types, reads two lists of references from the tree and ends with the
// source-map mark. Before a file is linked, its position is put into StatementInfo, from where
// LinkFileWithoutParse copies it into the link item.
std::string TrimBlanks(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The part before the colon needs at least two characters, so a drive path such as C:\a.map counts
// as a file while http: and data: count as addresses.
bool IsUrl(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalpha(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.') return false;
    return true;
}

}  // namespace

void TAcornFillFileItems::ReadDirectives() {
    const int32_t size = int32_t(Text.size());
    // Offset and length are held inside the text. With 100 bytes, offset 90 and length 50, the
    // view covers the last 10.
    const int32_t start = std::clamp(SourceOffset, 0, size);
    const int32_t length = std::clamp(SourceLength, 0, size - start);
    std::string_view text(Text.data() + start, size_t(length));
    const char* lineBreak = LineBreak == 0 ? "\n" : LineBreak == 2 ? "\r" : "\r\n";

    struct TRequire {
        std::string Name;
        int32_t Pos;
    };
    // Names are gathered first and linked after the scan, so a help base given anywhere in the
    // script is set before the first file is linked.
    std::vector<TRequire> required;
    std::vector<std::string> varTypes;
    // Directives are rare: a definition file's tens of thousands of other lines are not copied.
    ForEachDirectiveLine(text, lineBreak, [&](std::string_view line, size_t lineStart) {
        if (StartsWith(line, "//@require ")) {
            // Both this prefix and the one for variable types are 11 characters long, the blank
            // included.
            std::string name = TrimBlanks(line.substr(11));
            // Positions count from 1 in the whole text, so a directive at its very first byte gets
            // 1.
            if (!name.empty()) required.push_back({name, start + int32_t(lineStart) + 1});
        } else if (StartsWith(line, "//@varType ")) {
            std::string rest = TrimBlanks(line.substr(11));
            if (!rest.empty()) varTypes.push_back(rest);
        } else if (StartsWith(line, "//@helpBase")) {
            // Takes the last word of the line: "//@helpBase docs/api" gives docs/api/. A line with
            // no blank gives an empty base and is ignored.
            size_t blank = line.find_last_of(" \t");
            std::string base = TrimBlanks(blank == std::string_view::npos ? std::string_view() : line.substr(blank));
            if (!base.empty()) {
                if (base.back() != '/') base += '/';
                ItemsObject->SetDocTypePrefix(base);
            }
        }
    });
    for (const TRequire& r : required) {
        if (TStatementInfo* info = StatementInfo.get()) {
            info->StartPos = r.Pos;
            info->EndPos = r.Pos;
        }
        // A file does not require itself.
        std::string path = ResolvePathOrUrl(r.Name, Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder));
        if (!FileName.empty() && IsSameFileName(path, FileName)) continue;
        LinkFiles(r.Name, true);
    }
    if (!varTypes.empty()) Items->LoadCompletionEntries(varTypes, CaseSensitive);
    ReadLinkedFiles("links", false);
    ReadLinkedFiles("typeReferenceDirectives", true);

    // The source map named in the last 300 characters.
    std::string_view tail = text.size() > 300 ? text.substr(text.size() - 300) : text;
    static constexpr std::string_view kMapMark = "//# sourceMappingURL=";
    // Searching from the end picks the last mark if there are several.
    size_t mark = tail.rfind(kMapMark);
    if (mark != std::string_view::npos && File) {
        std::string_view rest = tail.substr(mark + kMapMark.size());
        size_t eol = rest.find_first_of("\r\n");
        std::string url = TrimBlanks(rest.substr(0, eol));
        // Maps embedded as data: text and maps at a web address are skipped, so only an existing
        // file on disk is set.
        if (!url.empty() && !IsUrl(url)) {
            std::string path = ResolvePathOrUrl(url, Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder));
            if (CheckFileExists(path)) File->SetSourceMapFile(path);
        }
    }
}

// Reads one list of references from the root of the tree. With resolve set, a name may first be
// exchanged for the file that declares its types.
void TAcornFillFileItems::ReadLinkedFiles(const std::string& key, bool resolve) {
    TJsonValue* list = RootValue ? JsArray(RootValue.get(), key) : nullptr;
    if (!list) return;
    for (int i = 0; i < list->Count(); ++i) {
        TJsonValue* entry = list->Item(i);
        std::string name = JsString(entry, "fileName");
        if (name.empty()) continue;
        // The tree's position is converted to a byte offset and shifted to where this source
        // begins in the text. An entry without a position is placed at 1.
        int32_t pos = JsChild(entry, "pos") ? int32_t(FOffsets.ToByte(JsInt(entry, "pos"))) + SourceOffset : 1;
        if (TStatementInfo* info = StatementInfo.get()) {
            info->StartPos = pos;
            info->EndPos = pos;
        }
        // This name is replaced by the HTML.js file from the data folder, which is linked without
        // being parsed here.
        if (name == "global.d.ts") {
            LinkFileWithoutParse(GetDataFolder() + "HTML.js", "HTML.js");
            continue;
        }
        if (resolve && LibData) {
            std::string declared;
            // When no declaration is found, the name is linked as it stands.
            if (LibData->FindTypeDeclaration(name, declared, true) && !declared.empty()) name = declared;
        }
        IPtr<ILangsFileItems> ignored;
        LinkFile(name, true, ignored, std::string());
    }
}

// Returns whether the hook delivered a file. The link item is added in both cases, with marker 0
// for a found file and 1 for a missing one.
bool TAcornFillFileItems::LinkFileWithoutParse(const std::string& path, const std::string& caption) {
    IPtr<ILangsFile> file;
    if (LoadLinkedFileHook) LoadLinkedFileHook(path, Items, file, true, true, false);
    const bool found = bool(file);
    // While re-resolving, the file is loaded but no item is added, so repeated passes do not pile
    // up links.
    if (!ReResolving) {
        int32_t index = Items->AddItem(caption.empty() ? path : caption, -2, Options, ikLink, 0x10000000);
        if (TLangsVarInfRec* rec = Rec(index)) {
            if (StatementInfo) {
                rec->StartPos = StatementInfo->StartPos;
                rec->EndPos = StatementInfo->EndPos;
            }
            rec->EditRare().ExtraText1 = path;
            rec->SetMarker(found ? 0 : 1);
        }
    }
    return found;
}

}  // namespace orvik
