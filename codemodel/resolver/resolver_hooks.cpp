// Installing the resolver's hooks.
#include "codemodel/resolver/resolver_hooks.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "platform/com/type_libraries.h"

namespace orvik {

void InstallResolverHooks() {
    // the fill's "position" argument is the scope file of the search
    TypeNameResolver = [](const std::string& names, TLangsItemInfo& itemInfo, int32_t firstFile, int32_t lastFile,
                          int32_t pos, TLangsLocateRec* locateRec, int32_t flag) {
        return FindDefinitionInFiles(names, itemInfo, firstFile, pos, lastFile, locateRec, flag != 0);
    };
    DeclarationResolver = [](TLangsItemInfo& itemInfo, const std::string& name, bool preserve) {
        return LocateName(itemInfo, name, preserve);
    };
    // COM and WMI members become completion lines through whatever formatter is in place then
    ComItemFormatter = [](const std::string& kind, const std::string& name, const std::string& type,
                          const std::string& description) {
        return FormatCompletionItemExProc ? FormatCompletionItemExProc(kind, name, type, description) : name;
    };
}

void RemoveResolverHooks() {
    TypeNameResolver = nullptr;
    DeclarationResolver = nullptr;
    ComItemFormatter = nullptr;
}

}  // namespace orvik
