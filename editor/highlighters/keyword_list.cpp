#include "editor/highlighters/keyword_list.h"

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
    const bool cs = GetCaseSensitive();
    for (const auto& item : FItems) {
        std::string key = item.FString;
        if (!cs)
            for (auto& c : key)
                if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
        FIndex.emplace(std::move(key), int(ObjToInt(item.FObject)));  // the first entry wins
    }
    FIndexValid = true;
}

int TSynKeywordList::FindKind(std::string_view word, int notFound) const {
    if (!FIndexValid) BuildIndex();
    auto it = FIndex.find(word);
    return it == FIndex.end() ? notFound : it->second;
}

}  // namespace orvik
