/*
 * Adds Lua and Tcl to the shared library and options lists. Each register function puts the
 * library class in first, because the options' constructor asks the same list for that library.
 */
#include "parsers/languages/lua_tcl_languages.h"

#include "codemodel/languages/lang_options.h"

namespace orvik {

std::unique_ptr<TCustomLangLibData> TLuaLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TLuaLibData>(items);
}

TLuaOpts::TLuaOpts() {
    Lib = GetLangsLibList()->GetLib<TLuaLib>();
    CaseSensitive = true;
    // The same number TLuaLib sets for itself; Tcl pairs up likewise with 18.
    LangKind = 17;
    DefaultExt = ".lua";
}

std::unique_ptr<TCustomLangLibData> TTclLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TTclLibData>(items);
}

TTclOpts::TTclOpts() {
    Lib = GetLangsLibList()->GetLib<TTclLib>();
    CaseSensitive = true;
    LangKind = 18;
    DefaultExt = ".tcl";
}

void RegisterLuaLanguage() {
    GetLangsLibList()->RegisterLibClass(LibClassOf<TLuaLib>());
    GetLangsOptsList()->Add(std::make_unique<TLuaOpts>());
}

void RegisterTclLanguage() {
    GetLangsLibList()->RegisterLibClass(LibClassOf<TTclLib>());
    GetLangsOptsList()->Add(std::make_unique<TTclOpts>());
}

}  // namespace orvik
