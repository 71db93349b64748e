#include "ui/gui/keymaps/key_map_lists.h"

#include <algorithm>

namespace orvik {

namespace {
std::vector<TActionList*>& Lists() {
    static std::vector<TActionList*> lists;
    return lists;
}
void AddOnce(std::vector<TActionList*>& v, TActionList* list) {
    if (std::find(v.begin(), v.end(), list) == v.end()) v.push_back(list);
}
}  // namespace

void AddKeyMapActionList(TActionList* list, std::vector<TActionList*>* owner) {
    if (!list) return;
    AddOnce(Lists(), list);
    if (owner) AddOnce(*owner, list);
}

void RemoveKeyMapActionList(TActionList* list) {
    auto& v = Lists();
    v.erase(std::remove(v.begin(), v.end(), list), v.end());
}

const std::vector<TActionList*>& KeyMapActionLists() { return Lists(); }

}  // namespace orvik
