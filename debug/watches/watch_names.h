// The expression of a variables-tree node built from its ancestors' names, and the text of a watch
// group (its watches as quoted "expression=1" or "expression=0" items joined by ",").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// What the full-name rule reads of a node.
struct TWatchNameNode {
    std::string Name;
    std::string TypeName;
    uint8_t Kind = 0;
};

// The language whose expressions a full name is written in.
enum class TWatchNameStyle { JavaScript, Python };

// Chain[0] is the node, then its ancestors upwards, the tree's root left out. The path starts
// below the nearest ancestor of kind 2 or more (a function or a scope). A member named by digits
// is written in brackets ("o.items[0]"), an identifier after a dot; in JavaScript any other name
// is a quoted key ('o["a b"]'); in Python a quoted key keeps its quotes ("d['k']") and the groups
// of the adapter ("special variables") are no part of the path.
std::string WatchFullName(const std::vector<TWatchNameNode>& chain,
                          TWatchNameStyle style = TWatchNameStyle::JavaScript);

struct TWatchItem {
    std::string Expr;
    bool Enabled = true;
};

// The group text of the watches, in order.
std::string EncodeWatchGroup(const std::vector<TWatchItem>& watches);
// The watches of a group text: each item split at its last "=" (trimmed); an item without one is
// an enabled watch of the whole item; an item whose flag is not "0" is enabled. Empty expressions
// are left out.
std::vector<TWatchItem> DecodeWatchGroup(const std::string& text);

}  // namespace orvik
