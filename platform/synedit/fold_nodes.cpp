/*
 * Records the nodes of a line in order, selects them by action and group, and turns a
 * configuration entry into fold action bits.
 */
#include "platform/synedit/fold_nodes.h"

namespace orvik {

TSynFoldNodeInfo& TLazSynFoldNodeInfoList::Add(const TSynFoldNodeInfo& node) {
    FNodes.push_back(node);
    // A NodeIndex set in the argument is overwritten; the returned reference may dangle after the
    // next Add, which can reallocate.
    FNodes.back().NodeIndex = int(FNodes.size()) - 1;
    return FNodes.back();
}

bool TLazSynFoldNodeInfoList::Match(const TSynFoldNodeInfo& node, TSynFoldActions actionFilter, int group) const {
    if ((node.FoldAction & actionFilter) != actionFilter) return false;
    return group <= 0 || node.FoldGroup == group;
}

int TLazSynFoldNodeInfoList::CountEx(TSynFoldActions actionFilter, int group) const {
    int n = 0;
    for (const auto& node : FNodes)
        if (Match(node, actionFilter, group)) ++n;
    return n;
}

TSynFoldNodeInfo TLazSynFoldNodeInfoList::NodeInfoEx(int index, TSynFoldActions actionFilter, int group) const {
    if (index >= 0) {
        for (const auto& node : FNodes) {
            if (!Match(node, actionFilter, group)) continue;
            // Only matches count down: index 1 skips the first match and returns the second.
            if (index-- == 0) return node;
        }
    }
    TSynFoldNodeInfo invalid;
    invalid.LineIndex = LineIndex;
    invalid.FoldAction = sfaInvalid;
    return invalid;
}

// An entry that supports both modes starts with folding alone; hiding has to be switched on in
// Modes.
TSynCustomFoldConfig::TSynCustomFoldConfig(TSynCustomFoldConfigModes supported, bool enabled)
    : Enabled(enabled), SupportedModes(supported), Modes((supported & fmFold) ? TSynCustomFoldConfigModes(fmFold) : supported) {}

TSynFoldActions TSynCustomFoldConfig::FoldActions() const {
    if (!Enabled) return 0;
    TSynFoldActions a = 0;
    if (Modes & fmFold) a |= sfaFold | sfaFoldFold;
    if (Modes & fmHide) a |= sfaFold | sfaFoldHide;
    return a;
}

}  // namespace orvik
