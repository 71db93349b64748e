// The code items of a page in the design view: one item per element under a root "BODY", named by
// its tag (an "A" with a name "A #name", the region-marker span by its "_name"), with the type
// text the explorer shows (the first non-empty of the attributes that tell the element apart).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvik {

// One element of the page's body, in document order, as the page reports it.
struct TPageElement {
    std::string Tag;  // upper case
    int Depth = 1;    // 1 for a child of the body
    int SourceIndex = -1;
    std::map<std::string, std::string> Attributes;  // href, src, name, http-equiv, id, class, value, _name
};

struct TPageItem {
    std::string Name;
    std::string TypeText;
    int Parent = -1;  // index of the parent item; -1 for the root
    int SourceIndex = -1;
};

// The id of the span that marks an editable region.
inline constexpr char kRegionMarkerId[] = "span93657z";

// Items[0] is the root "BODY" (with the body's source index); every element follows under its
// parent. Elements named "!" or starting with "/" are skipped with their children. Stop (when
// given) is asked before each element; true ends the walk.
std::vector<TPageItem> BuildPageItems(int bodySourceIndex, const std::vector<TPageElement>& elements,
                                      const std::function<bool()>& stop = {});

}  // namespace orvik
