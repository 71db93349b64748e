// Lua and Tcl in the code model: each a library class, its per-file data and its options (language
// kind, default extension, case-sensitive keywords); their files get the code model's plain filler.
#pragma once

#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/scriptlangs/common_opts.h"

namespace orvik {

class TLuaLibData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
};

class TLuaLib : public TCustomLangLib {
public:
    TLuaLib() { LangKind = 17; }
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TLuaOpts : public TCommonOpts {
public:
    TLuaOpts();
};

class TTclLibData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
};

class TTclLib : public TCustomLangLib {
public:
    TTclLib() { LangKind = 18; }
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TTclOpts : public TCommonOpts {
public:
    TTclOpts();
};

// Each registers its library class and its options. Safe to call more than once.
void RegisterLuaLanguage();
void RegisterTclLanguage();

}  // namespace orvik
