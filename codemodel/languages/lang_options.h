// Language options, as far as the item store and the statement scanners read them today: the
// language kind and its case rule, the keyword test, delimiters, quote characters and call rule,
// and the registry that gives the options of a language kind. The full options class
// (keywords, delimiters, fills, completion) completes this.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class TCustomLangLib;

// The characters that end a word: the base set, and the JavaScript set, which keeps '$' in names.
inline constexpr std::string_view BaseLangDelimiters = "$ ()[].,;:{}<> =+-*/%&#!|@^~`\\\"''";
inline constexpr std::string_view JsLangDelimiters = BaseLangDelimiters.substr(1);

class TCustomLangOpts {
public:
    TCustomLangOpts();
    virtual ~TCustomLangOpts();

    uint8_t LangKind = 0;
    bool CaseSensitive = false;
    TCustomLangLib* Lib = nullptr;  // not owned
    // Sorted in byte order; lower case unless CaseSensitive (upper case with UppercaseKeys).
    std::vector<std::string> Keywords;
    bool UppercaseKeys = false;
    std::string Delimiters{BaseLangDelimiters};
    std::string QuoteChars = "\"";
    // A name followed by a blank and an argument is a call (VBScript's 'Echo x').
    bool CallsWithoutParentheses = false;

    // Binary search of Name in Keywords, in the letter case the list is kept in. Index: the found
    // position or where Name belongs.
    bool FindKeyword(std::string_view name, int& index) const;
    bool IsKeyword(std::string_view name) const;
    // Not empty and free of Delimiters.
    bool IsWordText(std::string_view s) const;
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
