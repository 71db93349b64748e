// The keyword list of a highlighter: an unsorted string list whose entries carry their token kind
// as the entry's object. A lookup answers the kind of the first equal entry; it is served from an
// index that is rebuilt after every change of the list.
#pragma once

#include "foundation/lists/string_lists.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    mutable std::unordered_map<std::string, int, THash, std::equal_to<>> FIndex;
    // Per first byte, a bit per length (63: 63 and longer) of the keywords: most words of a text
    // are no keyword and are told so without hashing them.
    mutable std::array<std::uint64_t, 256> FFirstAndLength{};
};

}  // namespace orvik
