// The fold highlighter: a fold stack kept in the range of every line, fold levels per line, the
// fold nodes of a line and the extent of each fold, and the fold configuration entries.
#pragma once

#include "platform/synedit/custom_highlighter.h"
#include "platform/synedit/fold_nodes.h"

#include <memory>
#include <vector>

namespace orvik {

// No block open (the root has no type unless a highlighter gives it one).
inline constexpr int SynNoFoldBlock = -1;

class TSynCustomFoldHighlighter : public TSynCustomHighlighter {
    SYN_DECLARE_CLASS(TSynCustomFoldHighlighter)
public:
    TSynCustomFoldHighlighter();
    ~TSynCustomFoldHighlighter() override;

    // Records the lowest levels of the line as they start.
    void SetLine(const std::string& line, int lineIndex) override;

    // Fold levels of a line of the current lines (0 outside them).
    virtual int FoldBlockEndLevel(int line);
    virtual int FoldBlockMinLevel(int line);
    // The nodes of a line (scans the line).
    virtual std::unique_ptr<TLazSynFoldNodeInfoList> FoldNodeInfo(int line);
    // Fills List with the nodes of the line.
    virtual void InitFoldNodeInfo(TLazSynFoldNodeInfoList& list, int line);
    // Folds are the nodes with sfaOpen and sfaFold, counted in node order.
    int FoldOpenCount(int line);
    // Lines after Line that the fold covers; -1 for no such fold, 0 for a one-line fold.
    virtual int FoldLineLength(int line, int foldIndex);
    // The last line of the fold; -1 for no such fold.
    virtual int FoldEndLine(int line, int foldIndex);

    // Fold configuration: user-visible and internal entry counts, and the entry of a type (null
    // for a type outside the entries).
    virtual int GetFoldConfigCount() const { return 0; }
    virtual int GetFoldConfigInternalCount() const { return 0; }
    TSynCustomFoldConfig* FoldConfig(int index) const;
    bool IsFoldConfigEnabled(int type) const;

    // The fold stack of the current line.
    TSynCustomHighlighterRange* CodeFoldRange() const { return CurrentRange(); }
    int CodeFoldStackSize() const;
    int NestFoldStackSize() const;
    // Innermost open block type, Depth blocks out; the root type when there is none. In line: asked
    // at every line start.
    int TopCodeFoldBlockType(int depth = 0) const {
        const TSynCustomHighlighterRange* r = CurrentRange();
        const int i = r && depth >= 0 ? r->NestFoldStackSize() - 1 - depth : -1;
        return i >= 0 ? r->FoldStack[std::size_t(i)].BlockType : RootFoldBlockType();
    }
    virtual int RootFoldBlockType() const { return SynNoFoldBlock; }

    // Opens a block; IncreaseLevel false nests it without raising the fold level.
    virtual void StartCodeFoldBlock(int blockType, bool increaseLevel = true);
    // Closes the innermost block; nothing when none is open.
    virtual void EndCodeFoldBlock(bool decreaseLevel = true);

protected:
    void InitHighlighter() override;
    virtual std::unique_ptr<TLazSynFoldNodeInfoList> CreateFoldNodeInfoList() const;
    virtual std::unique_ptr<TSynCustomFoldConfig> GetFoldConfigInstance(int index) const;
    // The one-line and multi-line extent of the fold whose open node is Node.
    int FoldLineLengthOf(const TSynFoldNodeInfo& node);

private:
    std::vector<std::unique_ptr<TSynCustomFoldConfig>> FFoldConfig;
};

}  // namespace orvik
