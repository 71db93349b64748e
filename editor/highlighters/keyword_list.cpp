#include "editor/highlighters/keyword_list.h"

#include <algorithm>

namespace orvik {

TSynKeywordList::TSynKeywordList() : TStringListUTF8(false, true) {}
TSynKeywordList::~TSynKeywordList() = default;

int TSynKeywordList::AddKeyword(const std::string& word, int kind) { return AddObject(word, IntToObj(kind)); }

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
    FIndex.clear();
    FFirstAndLength.fill(0);
    const bool cs = GetCaseSensitive();
    for (const auto& item : FItems) {
        std::string key = item.FString;
        if (!cs)
            for (auto& c : key)
                if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
        if (!key.empty()) FFirstAndLength[(unsigned char)key[0]] |= std::uint64_t(1) << std::min<std::size_t>(key.size(), 63);
        FIndex.emplace(std::move(key), int(ObjToInt(item.FObject)));  // the first entry wins
    }
    FIndexValid = true;
}

int TSynKeywordList::FindKind(std::string_view word, int notFound) const {
    if (!FIndexValid) BuildIndex();
    if (!word.empty() &&
        !(FFirstAndLength[(unsigned char)word[0]] & (std::uint64_t(1) << std::min<std::size_t>(word.size(), 63))))
        return notFound;
    auto it = FIndex.find(word);
    return it == FIndex.end() ? notFound : it->second;
}

}  // namespace orvik
