// The file of a reference string and the type library of a type name.
#include "codemodel/caret/reference_lookups.h"

#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"
#include "foundation/system/urls_and_programs.h"
#include "platform/com/type_libraries.h"

namespace orvik {

// Answers two separate questions by trying sources in a fixed order. A reference text goes to the
// library data's module resolution first and is treated as a path or URL only if that yields no
// file name. A type name is compared with the types of each loaded type library, and the lowest
// library index with a match wins.
std::string ResolveReferencedFile(TLangsItemInfo& itemInfo, const std::string& documentFolder) {
    const std::string& name = itemInfo.DirectiveText;
    if (name.empty()) return std::string();
    if (itemInfo.FileItems) {
        if (TCustomLangLibData* lib = itemInfo.FileItems->GetLibData()) {
            std::string fileName;
            if (lib->ResolveModuleFile(name, fileName, documentFolder) && !fileName.empty()) return fileName;
        }
    }
    return ResolvePathOrUrl(name, documentFolder);
}

namespace {

bool SameTypeName(const std::string& listed, const std::string& wanted) {
    // A listed type may carry " - kind"; only the name counts.
    std::string name = listed.substr(0, listed.find(' '));
    return SameText(name, wanted);
}

}  // namespace

int FindTypeLibraryForTypeName(const std::string& typeName) {
    if (typeName.empty()) return -1;
    std::string shortName = typeName;
    const size_t dot = typeName.rfind('.');
    // "Scripting.Dictionary" is also compared as "Dictionary"; a name without a dot is simply
    // compared twice.
    if (dot != std::string::npos) shortName = typeName.substr(dot + 1);
    TTypeLibInfo info;
    for (int index = 0; GetTypeLibInfo(index, info); ++index) {
        // Skipped libraries still use up an index, so the result fits GetTypeLibInfo.
        if (!info.Loaded) continue;
        TComList types;
        ListTypeLibTypes(index, types, 0);
        for (const TComListEntry& t : types)
            if (SameTypeName(t.Text, typeName) || SameTypeName(t.Text, shortName)) return index;
    }
    return -1;
}

}  // namespace orvik
