/*
 * Maps words to token kinds through a hash index built from the string list. Each kind of change
 * only marks the index invalid, and the next Find rebuilds it, so filling the list with many words
 * costs one build. Both public lookups run the same Find, with or without lowering the word.
 */
#include "editor/highlighters/keyword_list.h"

#include <algorithm>

namespace orvik {

TSynKeywordList::TSynKeywordList() : TStringListUTF8(false, true) {}
TSynKeywordList::~TSynKeywordList() = default;

int TSynKeywordList::AddKeyword(const std::string& word, int kind) { return AddObject(word, IntToObj(kind)); }

// The index holds keys already lowered or not according to this setting, so it must be built anew.
void TSynKeywordList::SetCaseSensitive(bool value) {
    TStringListUTF8::SetCaseSensitive(value);
    FIndexValid = false;
}

void TSynKeywordList::PutObject(int index, TObject* obj) {
    TStringListUTF8::PutObject(index, obj);
    FIndexValid = false;
}

void TSynKeywordList::Changed() {
    TStringListUTF8::Changed();
    FIndexValid = false;
}

void TSynKeywordList::BuildIndex() const {
    FKeys.clear();
    FFirstAndLength.fill(0);
    const bool cs = GetCaseSensitive();
    // Five entries need 20 slots and get 32. The spare slots are essential: both probe loops stop
    // only at a match or an empty slot.
    std::uint32_t size = 16;
    while (size < 4 * std::uint32_t(FItems.size())) size *= 2;
    FSlots.assign(size, TSlot{});
    FMask = size - 1;
    for (const auto& item : FItems) {
        std::string key = item.FString;
        if (!cs)
            for (auto& c : key) c = char(AsciiLower((unsigned char)c));
        // "while" sets bit 5 in the entry for 'w'. An empty key has no first byte, so Find skips
        // this test for an empty word.
        if (!key.empty()) FFirstAndLength[(unsigned char)key[0]] |= std::uint64_t(1) << std::min<std::size_t>(key.size(), 63);
        std::uint32_t i = HashOf<false>(key) & FMask;
        bool known = false;
        for (; FSlots[i].Key != 0; i = (i + 1) & FMask)
            if (FKeys[FSlots[i].Key - 1] == key) {
                known = true;  // the first entry wins
                break;
            }
        if (known) continue;
        FKeys.push_back(std::move(key));
        FSlots[i] = {std::uint32_t(FKeys.size()), int(ObjToInt(item.FObject))};
    }
    FIndexValid = true;
}

template <bool Lower>
[[gnu::hot]] int TSynKeywordList::Find(std::string_view word, int notFound) const {
    if (!FIndexValid) BuildIndex();
    const std::size_t n = word.size();
    if (n != 0) {
        const unsigned char first = Lower ? AsciiLower((unsigned char)word[0]) : (unsigned char)word[0];
        if (!(FFirstAndLength[first] & (std::uint64_t(1) << std::min<std::size_t>(n, 63)))) return notFound;
    }
    for (std::uint32_t i = HashOf<Lower>(word) & FMask;; i = (i + 1) & FMask) {
        const TSlot& s = FSlots[i];
        if (s.Key == 0) return notFound;
        const std::string& key = FKeys[s.Key - 1];
        // Different keys can share a probe chain, so a slot counts only after length and bytes
        // agree.
        if (key.size() != n) continue;
        std::size_t k = 0;
        if constexpr (Lower)
            while (k < n && AsciiLower((unsigned char)word[k]) == (unsigned char)key[k]) ++k;
        else
            while (k < n && word[k] == key[k]) ++k;
        if (k == n) return s.Kind;
    }
}

int TSynKeywordList::FindKind(std::string_view word, int notFound) const { return Find<false>(word, notFound); }

int TSynKeywordList::FindKindLowered(std::string_view word, int notFound) const { return Find<true>(word, notFound); }

}  // namespace orvik
