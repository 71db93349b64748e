/*
 * Maps a file to a highlighter class, first by its numeric type and, for user-defined types, by a
 * configured class name. PrepareSharedHighlighter then turns a class into its shared instance and
 * sets it up the first time that instance is seen, using a map from class to known instance as its
 * memory. That map does not own the instances, so it must be cleared when they are freed. The
 * remaining functions derive configuration names from class names and collect the highlighters of
 * an owner into a list without repeats.
 */
#include "editor/choice/highlighter_choice.h"

#include <algorithm>
#include <map>

#include "codemodel/filetypes/file_types.h"
#include "editor/choice/kivi_highlighter.h"
#include "editor/highlighters/cpp_highlighter.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/ini_batch_highlighters.h"
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/lua_highlighter.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/pascal_highlighters.h"
#include "editor/highlighters/perl_shell_highlighters.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/plain_text.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/tcl_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/highlighters/xml_highlighter.h"
#include "editor/highlighters/yaml_highlighter.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// The classes a user-defined type may name by its "hl" attribute.
const std::vector<const TSynHighlighterClass*>& NamedClasses() {
    static const std::vector<const TSynHighlighterClass*> classes = {
        &TSynXMLSyn::StaticClass(),  &TSynPHPSyn::StaticClass(), &TSynJScriptSyn::StaticClass(),
        &TSynVBScriptSyn::StaticClass(), &TSynCssSyn::StaticClass(), &TSynBatSyn::StaticClass(),
        &TSynIniSyn::StaticClass(),  &TSynCppSyn::StaticClass(), &TSynPerlSyn::StaticClass(),
        &TSynPasSyn::StaticClass(),  &TSynLFMSyn::StaticClass(), &TSynPythonSyn::StaticClass(),
    };
    return classes;
}

// The shared instances this module has set up, by class.
std::map<const TSynHighlighterClass*, TSynCustomHighlighter*>& Prepared() {
    // Holds plain pointers used for comparison; the instances belong to the shared highlighter
    // store.
    static std::map<const TSynHighlighterClass*, TSynCustomHighlighter*> m;
    return m;
}

}  // namespace

const TSynHighlighterClass& PlainTextHighlighterClass() { return TSynTextSyn::StaticClass(); }

const TSynHighlighterClass* GetHighlighterClassForFile(std::uint8_t fileType, const std::string& ext) {
    switch (fileType) {
        case 1:   // xml
        case 67:  // the program's own configuration files
            return &TSynXMLSyn::StaticClass();
        case 3:  // html
        case 4:  // asp
        case 5:  // php
        case 6:  // hta
            return &TqxSynHtmlMultiSyn::StaticClass();
        case 7:  // wsf
        case 8:  // wsc
            return &TqxSynWsfSyn::StaticClass();
        case 11: return &TqxSynJsxSyn::StaticClass();  // every JavaScript file, JSX or not
        case 14: return &TqxSynTsxSyn::StaticClass();
        case 9: return &TSynCssSyn::StaticClass();
        case 10:  // vbs
        case 27:  // vb
            return &TSynVBScriptSyn::StaticClass();
        case 13: return &TSynTypeScriptSyn::StaticClass();
        case 15: return &TSynPerlSyn::StaticClass();
        // The extension is compared exactly, so it must arrive lower-cased and with its dot.
        case 17: return ext == ".pxd" ? &TSynPythonPxdSyn::StaticClass() : &TSynPythonSyn::StaticClass();
        case 18: return &TSynIniSyn::StaticClass();
        case 19: return &TSynBatSyn::StaticClass();
        case 20:  // cpp
        case 28:  // cs
            return &TSynCppSyn::StaticClass();
        case 24: return &TSynPasSyn::StaticClass();
        case 25: return &TSynLFMSyn::StaticClass();
        case 29: return &TSynJScriptSyn::StaticClass();
        case 31: return &TSynYAMLSyn::StaticClass();
        case 32: return &TSynJavaSyn::StaticClass();
        case 33: return &TSynLuaSyn::StaticClass();
        case 34: return &TSynTclTkSyn::StaticClass();
        case 35: return &TSynDartSyn::StaticClass();
        case 36:  // unixshell
        case 39:  // CMake lists
            return &TSynUNIXShellScriptSyn::StaticClass();
        case 38: return &TSynKiviSyn::StaticClass();
        case ftUserDefined: {
            TFileTypeInfo info;
            const TSynHighlighterClass* cls = nullptr;
            // The extension picks the user-defined type. Null is returned both when no such type
            // exists and when its highlighter name matches none of the named classes.
            if (FindFileTypeInfo(ftUserDefined, info, ext) && FindHighlighterClassByName(info.Highlighter, cls))
                return cls;
            return nullptr;
        }
        default: return nullptr;
    }
}

bool FindHighlighterClassByName(const std::string& name, const TSynHighlighterClass*& cls) {
    cls = nullptr;
    // The name "pas" gives "TSynpasSyn", which matches TSynPasSyn because case is ignored. An
    // empty name gives "TSynSyn", which none of the listed classes bears.
    const std::string className = "TSyn" + name + "Syn";
    for (const TSynHighlighterClass* c : NamedClasses())
        if (SameText(c->ClassName, className)) {
            cls = c;
            return true;
        }
    return false;
}

TSynCustomHighlighter* PrepareSharedHighlighter(const TSynHighlighterClass& cls, std::uint8_t kind, bool* created) {
    TSynCustomHighlighter* hl = SharedHighlighter(cls);
    // A reference into the map: for a class not seen before, operator[] inserts null, so the
    // comparison below finds a difference and the assignment fills the entry.
    TSynCustomHighlighter*& known = Prepared()[&cls];
    // Comparing the instance, not just the presence of the class, means a shared instance
    // recreated at another address is set up again. When no instance was obtained, nothing is set
    // up and null is returned.
    const bool isNew = hl && known != hl;
    if (isNew) {
        known = hl;
        ReadHighlightAllColors(GetHighlighterIniFileName(), *hl, nullptr);
        auto* multi = dynamic_cast<TSynMultiSyn*>(hl);
        // The kind goes to the highlighter of the main language; a multi highlighter without a
        // default one carries it itself.
        if (multi && multi->DefaultHighlighter()) multi->DefaultHighlighter()->Tag = kind;
        else hl->Tag = kind;
    }
    if (created) *created = isNew;
    return hl;
}

// Needed once the instances are freed: a new instance could be allocated at the old address, would
// pass for a known one and would miss its colours and kind.
void ResetHighlighterChoice() { Prepared().clear(); }

std::string GetHighlighterConfigName(const TSynCustomHighlighter* highlighter) {
    if (!highlighter) return "General";
    std::string name = highlighter->ClassName();
    if (!name.empty() && name[0] == 'T') name.erase(0, 1);
    std::string out;
    // Each "syn" is dropped wherever it stands, not just at the ends: TqxSynJsxSyn loses its "T",
    // then both "Syn", and gives "qxjsx"; TSynPythonPxdSyn gives "pythonpxd". These names identify
    // configuration data, so renaming a class changes where its settings are looked up.
    for (std::size_t i = 0; i < name.size();) {
        if (i + 3 <= name.size() && SameText(std::string_view(name).substr(i, 3), "syn")) {
            i += 3;
            continue;
        }
        out += name[i++];
    }
    return LowerCase(out);
}

void ListHighlighters(const std::vector<TSynCustomHighlighter*>* owner, THighlighterList* list, bool append) {
    if (!owner || !list) return;
    if (!append) list->Items.clear();
    // Walking backwards makes the highlighter added last win when two share a language name. Null
    // entries are skipped.
    for (auto it = owner->rbegin(); it != owner->rend(); ++it) {
        if (!*it) continue;
        const std::string name = (*it)->GetLanguageName();
        // The check covers the whole list, so with append the entries of earlier calls also block
        // a repeated name.
        const bool listed = std::any_of(list->Items.begin(), list->Items.end(),
                                        [&](const THighlighterListItem& item) { return SameText(item.Name, name); });
        if (!listed) list->Items.push_back({name, *it});
    }
    // Sorts all entries, including those kept by append, and not just the ones added here.
    if (list->Sorted)
        std::stable_sort(list->Items.begin(), list->Items.end(),
                         [](const THighlighterListItem& a, const THighlighterListItem& b) {
                             return CompareTextUTF8(a.Name, b.Name) < 0;
                         });
}

std::string GetCodeTemplateConfigName(const TSynCustomHighlighter* highlighter) {
    // The cast of a null pointer gives null, so a null highlighter falls through to "General". A
    // multi highlighter without a default one is named after its own class.
    if (auto* multi = dynamic_cast<const TSynCustomMultiHighlighter*>(highlighter))
        if (multi->DefaultHighlighter()) return GetHighlighterConfigName(multi->DefaultHighlighter());
    return GetHighlighterConfigName(highlighter);
}

}  // namespace orvik
