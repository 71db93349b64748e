// What the fold commands need of an editor: its fold highlighter and collapsing or expanding the
// fold of one node of a line, by folding or by hiding. TSynMemoryFoldView keeps that state in
// memory (tests, headless use).
#pragma once

#include <map>
#include <utility>

namespace orvik {

class TSynCustomFoldHighlighter;

class ISynFoldView {
public:
    virtual ~ISynFoldView() = default;
    virtual TSynCustomFoldHighlighter* FoldHighlighter() const = 0;
    virtual int LineCount() const = 0;
    // NodeIndex is the index of the opening node in the line's fold-node list.
    virtual void CollapseFold(int line, int nodeIndex, bool byHiding) = 0;
    virtual void ExpandFold(int line, int nodeIndex) = 0;
    virtual bool IsFoldCollapsed(int line, int nodeIndex) const = 0;
};

class TSynMemoryFoldView : public ISynFoldView {
public:
    TSynMemoryFoldView(TSynCustomFoldHighlighter* highlighter, int lineCount)
        : FHighlighter(highlighter), FLineCount(lineCount) {}

    TSynCustomFoldHighlighter* FoldHighlighter() const override { return FHighlighter; }
    int LineCount() const override { return FLineCount; }
    void SetLineCount(int value) { FLineCount = value; }
    void CollapseFold(int line, int nodeIndex, bool byHiding) override;
    void ExpandFold(int line, int nodeIndex) override;
    bool IsFoldCollapsed(int line, int nodeIndex) const override;

    // Collapsed folds: (line, node index) -> true when hidden, false when folded.
    const std::map<std::pair<int, int>, bool>& Collapsed() const { return FCollapsed; }

private:
    TSynCustomFoldHighlighter* FHighlighter;
    int FLineCount;
    std::map<std::pair<int, int>, bool> FCollapsed;
};

}  // namespace orvik
