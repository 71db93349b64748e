/*
 * Answers ancestry questions along the descriptors' parent links and keeps the offered classes in
 * registration order, without duplicates, comparing descriptors by address.
 */
#include "platform/synedit/highlighter_class.h"

#include "platform/synedit/custom_highlighter.h"

#include <algorithm>

namespace orvik {

// The walk starts at this descriptor, so a class counts as inheriting from itself.
bool TSynHighlighterClass::InheritsFrom(const TSynHighlighterClass& cls) const {
    for (const TSynHighlighterClass* c = this; c; c = c->Parent)
        if (c == &cls) return true;
    return false;
}

// The list is built on the first call, so registration works even during static initialisation.
static std::vector<const TSynHighlighterClass*>& Placeable() {
    static std::vector<const TSynHighlighterClass*> list;
    return list;
}

void RegisterPlaceableHighlighter(const TSynHighlighterClass& cls) {
    auto& list = Placeable();
    if (std::find(list.begin(), list.end(), &cls) == list.end()) list.push_back(&cls);
}

const std::vector<const TSynHighlighterClass*>& GetPlaceableHighlighters() { return Placeable(); }

const TSynHighlighterClass* FindHighlighterClass(const std::string& className) {
    for (const auto* c : Placeable())
        if (className == c->ClassName) return c;
    return nullptr;
}

}  // namespace orvik
