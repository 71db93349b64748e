/*
 * Keeps collapsed folds in a map keyed by line and node index; collapsing again overwrites the
 * hiding flag, and out-of-range lines are not collapsed.
 */
#include "platform/synedit/fold_view.h"

namespace orvik {

void TSynMemoryFoldView::CollapseFold(int line, int nodeIndex, bool byHiding) {
    if (line < 0 || line >= FLineCount) return;
    FCollapsed[{line, nodeIndex}] = byHiding;
}

void TSynMemoryFoldView::ExpandFold(int line, int nodeIndex) { FCollapsed.erase({line, nodeIndex}); }

bool TSynMemoryFoldView::IsFoldCollapsed(int line, int nodeIndex) const {
    return FCollapsed.count({line, nodeIndex}) != 0;
}

}  // namespace orvik
