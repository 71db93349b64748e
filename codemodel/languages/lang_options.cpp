// Language options: the stand-in base and the registry.
#include "codemodel/languages/lang_options.h"

#include "codemodel/libraries/lang_library.h"
#include "foundation/text/strings.h"

#include <algorithm>
#include <typeinfo>

namespace orvik {

bool TCustomLangOpts::FindKeyword(std::string_view name, int& index) const {
    std::string key = CaseSensitive ? std::string(name) : UppercaseKeys ? UpperCaseUTF8(name) : LowerCaseUTF8(name);
    auto it = std::lower_bound(Keywords.begin(), Keywords.end(), key);
    index = int(it - Keywords.begin());
    return it != Keywords.end() && *it == key;
}

bool TCustomLangOpts::IsKeyword(std::string_view name) const {
    int index;
    return FindKeyword(name, index);
}

bool TCustomLangOpts::IsWordText(std::string_view s) const {
    return !s.empty() && s.find_first_of(Delimiters) == std::string_view::npos;
}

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
