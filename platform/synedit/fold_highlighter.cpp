/*
 * Tracks open fold blocks while a line is scanned and answers questions about fold levels, nodes
 * and extents. Starting and ending a block changes the stack in the current range, while the level
 * queries read the ranges kept for each line. Node queries instead scan the line again, which
 * moves this highlighter to that line. Fold lengths combine the two: a node gives the level its
 * fold opened, and the stored minimum levels of later lines show where it ends.
 */
#include "platform/synedit/fold_highlighter.h"

#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"

namespace orvik {

SYN_DEFINE_ABSTRACT_CLASS(TSynCustomFoldHighlighter, TSynCustomHighlighter)

TSynCustomFoldHighlighter::TSynCustomFoldHighlighter() = default;
TSynCustomFoldHighlighter::~TSynCustomFoldHighlighter() = default;

// Clearing first lets this run again without doubling the entries, but it frees the old ones, so
// pointers obtained from FoldConfig dangle afterwards. An entry's position is the fold type that
// looks it up.
void TSynCustomFoldHighlighter::InitHighlighter() {
    TSynCustomHighlighter::InitHighlighter();
    FFoldConfig.clear();
    for (int i = 0; i < GetFoldConfigInternalCount(); ++i) FFoldConfig.push_back(GetFoldConfigInstance(i));
}

std::unique_ptr<TSynCustomFoldConfig> TSynCustomFoldHighlighter::GetFoldConfigInstance(int) const {
    return std::make_unique<TSynCustomFoldConfig>(fmFold, true);
}

std::unique_ptr<TLazSynFoldNodeInfoList> TSynCustomFoldHighlighter::CreateFoldNodeInfoList() const {
    return std::make_unique<TLazSynFoldNodeInfoList>();
}

TSynCustomFoldConfig* TSynCustomFoldHighlighter::FoldConfig(int index) const {
    if (index < 0 || index >= int(FFoldConfig.size())) return nullptr;
    return FFoldConfig[std::size_t(index)].get();
}

[[gnu::hot]] bool TSynCustomFoldHighlighter::IsFoldConfigEnabled(int type) const {
    const TSynCustomFoldConfig* c = FoldConfig(type);
    return c && c->Enabled;
}

[[gnu::hot]] void TSynCustomFoldHighlighter::SetLine(const std::string& line, int lineIndex) {
    TSynCustomHighlighter::SetLine(line, lineIndex);
    TSynCustomHighlighterRange* r = CurrentRange();
    // The minimums start at the levels the line inherits; a lower minimum left by an earlier line
    // would make folds seem to end too soon.
    r->MinimumCodeFoldBlockLevel = r->CodeFoldStackSize;
    r->MinimumNestFoldBlockLevel = r->NestFoldStackSize();
}

int TSynCustomFoldHighlighter::CodeFoldStackSize() const {
    return CurrentRange() ? CurrentRange()->CodeFoldStackSize : 0;
}

[[gnu::hot]] int TSynCustomFoldHighlighter::NestFoldStackSize() const {
    return CurrentRange() ? CurrentRange()->NestFoldStackSize() : 0;
}

void TSynCustomFoldHighlighter::StartCodeFoldBlock(int blockType, bool increaseLevel) {
    CurrentRange()->PushBlock(blockType, increaseLevel);
}

void TSynCustomFoldHighlighter::EndCodeFoldBlock(bool decreaseLevel) { CurrentRange()->PopBlock(decreaseLevel); }

int TSynCustomFoldHighlighter::FoldBlockEndLevel(int line) {
    const TSynHighlighterRangeList* list = CurrentRanges();
    const TSynCustomHighlighterRange* r = list ? list->Range(line) : nullptr;
    return r ? r->CodeFoldStackSize : 0;
}

int TSynCustomFoldHighlighter::FoldBlockMinLevel(int line) {
    const TSynHighlighterRangeList* list = CurrentRanges();
    const TSynCustomHighlighterRange* r = list ? list->Range(line) : nullptr;
    return r ? r->MinimumCodeFoldBlockLevel : 0;
}

std::unique_ptr<TLazSynFoldNodeInfoList> TSynCustomFoldHighlighter::FoldNodeInfo(int line) {
    AfterConstruction();
    auto list = CreateFoldNodeInfoList();
    list->LineIndex = line;
    if (CurrentLines() && line >= 0 && line < CurrentLines()->Count()) InitFoldNodeInfo(*list, line);
    return list;
}

// This version scans the line but adds nothing to the list itself; recording nodes is left to
// overrides.
void TSynCustomFoldHighlighter::InitFoldNodeInfo(TLazSynFoldNodeInfoList& list, int line) {
    StartAtLineIndex(line);
    NextToEol();
}

int TSynCustomFoldHighlighter::FoldOpenCount(int line) { return FoldNodeInfo(line)->CountEx(sfaOpen | sfaFold); }

int TSynCustomFoldHighlighter::FoldLineLength(int line, int foldIndex) {
    // The fold index counts only open, foldable nodes, so it can differ from a node's NodeIndex.
    TSynFoldNodeInfo node = FoldNodeInfo(line)->NodeInfoEx(foldIndex, sfaOpen | sfaFold);
    if (node.FoldAction & sfaInvalid) return -1;
    return FoldLineLengthOf(node);
}

int TSynCustomFoldHighlighter::FoldLineLengthOf(const TSynFoldNodeInfo& node) {
    const int count = CurrentLines() ? CurrentLines()->Count() : 0;
    const int line = node.LineIndex;
    // The fold ends on the first line that drops below the level it opened.
    for (int e = line + 1; e < count; ++e)
        if (FoldBlockMinLevel(e) < node.FoldLvlEnd) return e - line;
    return count > line ? count - 1 - line : 0;
}

int TSynCustomFoldHighlighter::FoldEndLine(int line, int foldIndex) {
    int len = FoldLineLength(line, foldIndex);
    return len < 0 ? -1 : line + len;
}

}  // namespace orvik
