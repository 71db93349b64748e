// The keyword list of a highlighter: an unsorted string list whose entries carry their token kind
// as the entry's object. A lookup answers the kind of the first equal entry; it is served from an
// index that is rebuilt after every change of the list.
#pragma once

#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class TSynKeywordList : public TStringListUTF8 {
public:
    TSynKeywordList();
    ~TSynKeywordList() override;

    int AddKeyword(const std::string& word, int kind);
    // The kind of the first entry equal to Word; NotFound when there is none. When the list is not
    // case-sensitive, entries match without regard to ASCII case and Word must be lower case.
    int FindKind(std::string_view word, int notFound) const;
    // FindKind of Word with its ASCII letters made lower case, without a copy of it.
    int FindKindLowered(std::string_view word, int notFound) const;
    void SetCaseSensitive(bool value) override;
    void PutObject(int index, TObject* obj) override;

protected:
    void Changed() override;

private:
    void BuildIndex() const;
    mutable bool FIndexValid = false;
    // An open-addressed table of the keys (a power of two, at most a quarter full), hashed by a
    // short inline loop: a lookup runs for nearly every word of a text.
    struct TSlot {
        std::uint32_t Key = 0;  // index + 1 into FKeys; 0 for an empty slot
        int Kind = 0;
    };
    // The length and the first, middle and last bytes: a few steps whatever the word's length,
    // and keywords seldom agree in all four.
    template <bool Lower>
    static std::uint32_t HashOf(std::string_view s) {
        const std::size_t n = s.size();
        if (n == 0) return 0;
        auto at = [&](std::size_t i) { return std::uint32_t(Lower ? AsciiLower((unsigned char)s[i]) : (unsigned char)s[i]); };
        std::uint32_t h = std::uint32_t(n) * 0x9e3779b1u ^ at(0) * 0x85ebca6bu ^ at(n / 2) * 0xc2b2ae35u ^ at(n - 1) * 0x27d4eb2fu;
        return h ^ (h >> 15);
    }
    template <bool Lower>
    int Find(std::string_view word, int notFound) const;
    mutable std::vector<std::string> FKeys;
    mutable std::vector<TSlot> FSlots;
    mutable std::uint32_t FMask = 0;
    // Per first byte, a bit per length (63: 63 and longer) of the keywords: most words of a text
    // are no keyword and are told so without hashing them.
    mutable std::array<std::uint64_t, 256> FFirstAndLength{};
};

}  // namespace orvik
