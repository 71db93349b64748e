// Language options, as far as the item store reads them today: the language kind and its case
// rule, and the registry that gives the options of a language kind. The full options class
// (keywords, delimiters, fills, completion) completes this.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik {

class TCustomLangLib;

class TCustomLangOpts {
public:
    TCustomLangOpts();
    virtual ~TCustomLangOpts();

    uint8_t LangKind = 0;
    bool CaseSensitive = false;
    TCustomLangLib* Lib = nullptr;  // not owned
};

// The default options: language kind 24, case-sensitive.
class TInterLangOpts : public TCustomLangOpts {
public:
    TInterLangOpts();
};

class TLangsOptsList {
public:
    TLangsOptsList();
    ~TLangsOptsList();

    TCustomLangOpts* Default = nullptr;
    // Registers Opts (owned from now on); an object of a class already registered is returned
    // instead, and Opts is freed.
    TCustomLangOpts* Add(std::unique_ptr<TCustomLangOpts> opts);
    // Options of a language kind; the default for 0 and for an unregistered kind.
    TCustomLangOpts* GetOpts(uint8_t langKind);
    bool IsCaseSensitiveKind(uint8_t langKind);
    TCustomLangLib* GetLibOfKind(uint8_t langKind);

private:
    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TCustomLangOpts>> FItems;
    std::array<bool, 25> FCaseByKind{};
};

TLangsOptsList* GetLangsOptsList();

}  // namespace orvik
