// The fixed tables of the file types.
#include "codemodel/filetypes/file_type_tables.h"

#include <algorithm>
#include <iterator>

namespace orvik {

namespace {

// Fixed numbers tie names, extensions and file types together here, and small lookups scan the
// tables from the top, so the first matching row wins. The built-in rows are handed out whole, for
// the registry to load in this order, while the other tables are searched by name or by number.
// One type may have several rows: "js" and "node" both carry 11, and the second brings no
// extensions. The tables are constant, so the lookups need neither a lock nor a loaded registry.
const TBuiltinFileType kBuiltinTypes[] = {
    {"qxconfig", 67, "", ""},
    {"html", 3, ".html;.htm;.qxhtm;.svelte", "Html files"},
    {"asp", 4, ".asp;.aspx", ""},
    {"php", 5, ".php", "PHP files"},
    {"css", 9, ".css;.scss", "Cascading Stile Sheets"},
    {"hta", 6, ".hta", "HTML Application"},
    {"js", 11, ".js;.jsm;.jsx;.mjs", "JScript files"},
    {"ts", 13, ".ts", "TypeScript files"},
    {"tsx", 14, ".tsx", "TypeScript React files"},
    {"vbs", 10, ".vbs", "Visual Basic Script"},
    {"vb", 27, ".vb", ""},
    {"wsf", 7, ".wsf", ""},
    {"wsc", 8, ".wsc", ""},
    {"xml", 1, ".xml;.svg", "XML files"},
    {"ini", 18, ".ini", "INI files"},
    {"bat", 19, ".bat;.cmd", ""},
    {"json", 29, ".json;.map", ""},
    {"java", 32, ".java", ""},
    {"yaml", 31, ".yml;.yaml", ""},
    {"dart", 35, ".dart", ""},
    {"cpp", 20, ".cpp;.h;.c", ""},
    {"cs", 28, ".cs", ""},
    {"perl", 15, ".pl", ""},
    {"pas", 24, ".pas;.pp", ""},
    {"dfm", 25, ".dfm;.lfm", ""},
    {"python", 17, ".py;.pyw;.pxd;.gyp;.gypi", "Python files"},
    {"kivi", 38, ".kv", ""},
    {"lua", 33, ".lua", "Lua files"},
    {"tcl", 34, ".tcl", "TclTk files"},
    {"unixshell", 36, ".sh", "Unix Shell files"},
    {"node", 11, "", ""},
};

// Kind means a highlighter kind in the first table below and a file type in the second; the two
// number ranges overlap, so a value from one must not be looked up in the other.
struct TNameKind {
    const char* Name;
    uint8_t Kind;
};

// Names must stay in lower case, because the registry lower-cases a name before it searches here
// and the comparison is exact.
const TNameKind kHighlighterNames[] = {
    {"xml", 1},  {"jscript", 6}, {"vbscript", 5}, {"css", 4},   {"php", 3},     {"bat", 12},
    {"ini", 11}, {"cpp", 13},    {"perl", 8},     {"pas", 14},  {"lfm", 15},    {"python", 9},
    {"lua", 17}, {"tcl", 18},    {"java", 21},
};

// Read in both directions, so a name and a number may each appear once; a second row with the same
// number would never be found by number.
const TNameKind kLanguageIds[] = {
    {"abap", 46},          {"bat", 19},           {"bibtex", 47},          {"clojure", 48},
    {"coffeescript", 49},  {"c", 21},             {"cpp", 20},             {"csharp", 28},
    {"css", 9},            {"diff", 50},          {"dockerfile", 51},      {"fsharp", 52},
    {"git-commit", 53},    {"git-rebase", 54},    {"go", 22},              {"groovy", 55},
    {"handlebars", 56},    {"html", 3},           {"ini", 18},             {"java", 32},
    {"javascript", 11},    {"javascriptreact", 12}, {"json", 29},          {"jsonc", 30},
    {"latex", 57},         {"less", 58},          {"lua", 33},             {"makefile", 40},
    {"markdown", 59},      {"objective-c", 62},   {"objective-cpp", 63},   {"perl", 15},
    {"perl6", 16},         {"php", 5},            {"powershell", 37},      {"jade", 60},
    {"python", 17},        {"r", 41},             {"razor", 42},           {"ruby", 43},
    {"rust", 23},          {"scss", 44},          {"sass", 45},            {"shaderlab", 61},
    {"shellscript", 36},   {"sql", 65},           {"swift", 64},           {"typescript", 13},
    {"typescriptreact", 14}, {"tex", 66},         {"vb", 27},              {"xml", 1},
    {"xsl", 2},            {"yaml", 31},          {"plaintext", 0},
};

}  // namespace

// The pointer leads to static storage: callers read count rows and free nothing.
const TBuiltinFileType* BuiltinFileTypes(size_t& count) {
    count = std::size(kBuiltinTypes);
    return kBuiltinTypes;
}

// Several types share one kind: 13 (ts) and 29 (json) both give 6, the kind of 11 (js). Type 69
// falls to the default, so its kind has to be found through its entry's highlighter name.
uint8_t BuiltinHighlighterKind(uint8_t fileType) {
    switch (fileType) {
        case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 67: return 1;
        case 9: return 4;
        case 10: case 27: return 5;
        case 11: case 13: case 14: case 29: return 6;
        case 31: return 7;
        case 15: return 8;
        case 17: return 9;
        case 38: return 10;
        case 18: return 11;
        case 19: return 12;
        case 20: case 28: return 13;
        case 24: return 14;
        case 25: return 15;
        case 33: return 17;
        case 34: return 18;
        case 35: return 19;
        case 36: case 39: return 20;
        case 32: return 21;
        case 68: return 22;
        default: return 0;
    }
}

uint8_t HighlighterKindOfName(std::string_view name) {
    for (const TNameKind& row : kHighlighterNames)
        if (name == row.Name) return row.Kind;
    return 0;
}

// Type 0 has a row of its own and gives "plaintext"; a type without a row, such as 4, gives
// "unknown".
std::string FileTypeLanguageId(uint8_t fileType) {
    for (const TNameKind& row : kLanguageIds)
        if (row.Kind == fileType) return row.Name;
    return "unknown";
}

// A result of 0 is ambiguous: both "plaintext" and an id that is not in the table give it.
uint8_t FileTypeOfLanguageId(std::string_view id) {
    for (const TNameKind& row : kLanguageIds)
        if (id == row.Name) return row.Kind;
    return 0;
}

// A one-byte type is at most 255, so it always fits the 256 bits of the set.
void GetFileTypeFamily(uint8_t fileType, TFileTypeFamily& family) {
    family.reset();
    family.set(fileType);
    if (fileType == ftAsp || fileType == ftPhp) family.set(ftHtml);
    else if (fileType == ftConfig) family.set(ftXml);
}

// The order of the arguments matters: a command of type 3 serves a document of type 5, as the
// family of 5 is {3, 5}, but a command of type 5 does not serve type 3.
bool FileTypeServes(uint8_t commandType, uint8_t fileType) {
    TFileTypeFamily family;
    GetFileTypeFamily(fileType, family);
    return family.test(commandType);
}

}  // namespace orvik
