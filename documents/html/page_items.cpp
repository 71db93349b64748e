/*
 * Turns a flat list of page elements, each with its depth, into items linked by parent index. One
 * pass is enough, since a stack holding the latest item of each depth supplies the parent.
 * TypeText picks the attribute that labels each item.
 */
#include "documents/html/page_items.h"

namespace orvik {

namespace {

std::string Attr(const TPageElement& e, const char* name) {
    const auto it = e.Attributes.find(name);
    return it == e.Attributes.end() ? std::string() : it->second;
}

std::string TypeText(const TPageElement& e) {
    std::vector<const char*> order;
    if (e.Tag == "A" || e.Tag == "LINK")
        order = {"href"};
    else if (e.Tag == "SCRIPT")
        order = {"src"};
    else if (e.Tag == "META")
        order = {"name", "http-equiv"};
    else if (e.Tag == "OPTION")
        order = {"id", "name", "class", "value"};
    else
        order = {"id", "name", "class"};
    for (const char* a : order)
        if (std::string v = Attr(e, a); !v.empty()) return v;
    return {};
}

}  // namespace

std::vector<TPageItem> BuildPageItems(int bodySourceIndex, const std::vector<TPageElement>& elements,
                                      const std::function<bool()>& stop) {
    std::vector<TPageItem> items;
    items.push_back({"BODY", std::string(), -1, bodySourceIndex});
    // The item of the last element seen at each depth (depth 0: the root).
    std::vector<int> parents{0};
    int skipBelow = 0;  // elements deeper than this are inside a skipped one
    for (const TPageElement& e : elements) {
        if (stop && stop()) break;
        // Document order keeps a skipped element's descendants right behind it, so the first
        // element not deeper ends the skipping.
        if (skipBelow && e.Depth > skipBelow) continue;
        skipBelow = 0;
        if (e.Tag == "!" || (!e.Tag.empty() && e.Tag[0] == '/')) {
            skipBelow = e.Depth;
            continue;
        }
        // A depth without a known parent, such as 3 directly after 1, is dropped.
        if (e.Depth < 1 || size_t(e.Depth) > parents.size()) continue;
        TPageItem item;
        item.Name = e.Tag;
        if (e.Tag == "A" && !Attr(e, "name").empty()) item.Name = e.Tag + " #" + Attr(e, "name");
        if (Attr(e, "id") == kRegionMarkerId) item.Name = Attr(e, "_name") + " Editable Regions";
        item.TypeText = TypeText(e);
        item.Parent = parents[size_t(e.Depth) - 1];
        item.SourceIndex = e.SourceIndex;
        items.push_back(item);
        // Forgets items at this depth and below, so a depth 2 element after a depth 3 one hangs
        // under the current depth 1 item.
        parents.resize(size_t(e.Depth));
        parents.push_back(int(items.size()) - 1);
    }
    return items;
}

}  // namespace orvik
