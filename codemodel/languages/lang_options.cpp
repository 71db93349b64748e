// Language options: the stand-in base and the registry.
#include "codemodel/languages/lang_options.h"

#include "codemodel/libraries/lang_library.h"

#include <typeinfo>

namespace orvik {

TCustomLangOpts::TCustomLangOpts() : Lib(GetLangsLibList()->GetLib<TCustomLangLib>()) {}
TCustomLangOpts::~TCustomLangOpts() = default;

TInterLangOpts::TInterLangOpts() {
    LangKind = 24;
    CaseSensitive = true;
}

TLangsOptsList::TLangsOptsList() { Default = Add(std::make_unique<TInterLangOpts>()); }
TLangsOptsList::~TLangsOptsList() = default;

TCustomLangOpts* TLangsOptsList::Add(std::unique_ptr<TCustomLangOpts> opts) {
    std::lock_guard lock(FLock);
    for (auto& o : FItems)
        if (typeid(*o) == typeid(*opts)) return o.get();
    if (opts->LangKind < FCaseByKind.size()) FCaseByKind[opts->LangKind] = opts->CaseSensitive;
    FItems.push_back(std::move(opts));
    return FItems.back().get();
}

TCustomLangOpts* TLangsOptsList::GetOpts(uint8_t langKind) {
    std::lock_guard lock(FLock);
    if (langKind != 0)
        for (auto& o : FItems)
            if (o->LangKind == langKind) return o.get();
    return Default;
}

bool TLangsOptsList::IsCaseSensitiveKind(uint8_t langKind) {
    std::lock_guard lock(FLock);
    return langKind < FCaseByKind.size() && FCaseByKind[langKind];
}

TCustomLangLib* TLangsOptsList::GetLibOfKind(uint8_t langKind) { return GetOpts(langKind)->Lib; }

TLangsOptsList* GetLangsOptsList() {
    static TLangsOptsList list;
    return &list;
}

}  // namespace orvik
