// The keyword list of a highlighter: an unsorted string list whose entries carry their token kind
// as the entry's object. A lookup answers the kind of the first equal entry; it is served from an
// index that is rebuilt after every change of the list.
#pragma once

#include "foundation/lists/string_lists.h"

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
    static std::uint32_t HashOf(std::string_view s) {
        std::uint32_t h = 2166136261u ^ std::uint32_t(s.size());
        for (const char c : s) h = (h ^ (unsigned char)c) * 16777619u;
        return h ^ (h >> 15);
    }
    mutable std::vector<std::string> FKeys;
    mutable std::vector<TSlot> FSlots;
    mutable std::uint32_t FMask = 0;
    // Per first byte, a bit per length (63: 63 and longer) of the keywords: most words of a text
    // are no keyword and are told so without hashing them.
    mutable std::array<std::uint64_t, 256> FFirstAndLength{};
};

}  // namespace orvik
