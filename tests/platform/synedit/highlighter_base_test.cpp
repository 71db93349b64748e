/*
 * Exercises the folding highlighter layer from its smallest parts upwards: interned ranges, the
 * fold node list, fold modes, stored attributes, and then a whole highlighter run over a list of
 * lines. TBraceHighlighter supplies a minimal tokenizer that opens and closes fold blocks, and
 * TMapStore keeps settings in a map. The highlighter test depends on order: the lines are attached
 * first, ScanRanges walks them, and levels are read per line afterwards. After an edit it scans
 * again before reading levels.
 */
#include "platform/synedit/fold_highlighter.h"
#include "platform/synedit/fold_nodes.h"
#include "platform/synedit/highlighter_attributes.h"
#include "platform/synedit/highlighter_range.h"
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvik;

TEST(HighlighterRange, InternedEqualRangesAreOneObject) {
    TSynRangePool pool;
    TSynCustomHighlighterRange a, b;
    a.RangeType = 3;
    a.PushBlock(0, true);
    // The second argument decides whether a block counts towards the fold level. With true for
    // type 0 and false for type 12, the stack holds two blocks but the level is 1.
    a.PushBlock(12, false);
    b.Assign(a);
    const auto* pa = pool.Intern(a);
    EXPECT_EQ(pool.Intern(b), pa);
    EXPECT_EQ(pa->Id(), 0);
    b.PopBlock(true);
    const auto* pb = pool.Intern(b);
    EXPECT_NE(pb, pa);
    // Ids follow the order of first interning. The equal copy took no number, so this range gets 1
    // and ById(2) finds nothing.
    EXPECT_EQ(pb->Id(), 1);
    EXPECT_EQ(pool.ById(1), pb);
    EXPECT_EQ(pool.ById(2), nullptr);
    EXPECT_EQ(pb->CodeFoldStackSize, 1);  // the popped block did not raise the level
    EXPECT_EQ(pb->TopBlockType(), 0);
    TSynCustomHighlighterRange empty;
    EXPECT_FALSE(empty.PopBlock(true));
    EXPECT_EQ(empty.CodeFoldStackSize, 0);
    // With an empty stack the argument comes back as the fallback type.
    EXPECT_EQ(empty.TopBlockType(8), 8);
}

TEST(FoldNodeInfoList, FiltersByActionsAndGroup) {
    TLazSynFoldNodeInfoList list;
    TSynFoldNodeInfo n;
    n.FoldAction = sfaOpen | sfaFold;
    list.Add(n);
    n.FoldAction = sfaOpen;
    n.FoldGroup = 2;
    list.Add(n);
    n.FoldAction = sfaClose;
    list.Add(n);
    // n is reused, so group 2 carries over to the close node as well. A node matches when it has
    // all the bits of the filter: nodes 0 and 1 open, only node 0 also folds, and only node 1
    // opens in group 2.
    EXPECT_EQ(list.CountEx(sfaOpen), 2);
    EXPECT_EQ(list.CountEx(sfaOpen | sfaFold), 1);
    EXPECT_EQ(list.CountEx(sfaOpen, 2), 1);
    EXPECT_EQ(list.NodeInfoEx(1, sfaOpen).NodeIndex, 1);
    // The index counts matching nodes, not list positions. Only matches 0 and 1 exist, so 2 yields
    // a node flagged invalid although the list holds three.
    EXPECT_TRUE(list.NodeInfoEx(2, sfaOpen).FoldAction & sfaInvalid);
    EXPECT_TRUE(list.NodeInfoEx(-1, 0).FoldAction & sfaInvalid);
}

TEST(FoldConfig, ActionsFollowModes) {
    TSynCustomFoldConfig both(fmFold | fmHide, true);
    // The constructor takes the supported modes, not the active ones: hiding stays off until
    // SetModes asks for it.
    EXPECT_EQ(both.FoldActions(), sfaFold | sfaFoldFold);
    both.SetModes(fmFold | fmHide);
    EXPECT_EQ(both.FoldActions(), sfaFold | sfaFoldFold | sfaFoldHide);
    TSynCustomFoldConfig foldOnly(fmFold, true);
    foldOnly.SetModes(fmHide);  // not supported
    EXPECT_EQ(foldOnly.FoldActions(), 0u);
    foldOnly.Enabled = false;
    EXPECT_EQ(foldOnly.FoldActions(), 0u);
}

namespace {
class TMapStore : public TSynSettingsStore {
public:
    std::map<std::pair<std::string, std::string>, int> Values;
    bool ValueExists(const std::string& s, const std::string& k) override { return Values.count({s, k}) != 0; }
    int ReadInteger(const std::string& s, const std::string& k, int def) override {
        auto it = Values.find({s, k});
        return it == Values.end() ? def : it->second;
    }
    void WriteInteger(const std::string& s, const std::string& k, int v) override { Values[{s, k}] = v; }
};

// Braces fold, everything else is one token per character.
class TBraceHighlighter : public TSynCustomFoldHighlighter {
    SYN_DECLARE_CLASS(TBraceHighlighter)
public:
    TBraceHighlighter() { Attr = AddAttribute("Text"); }
    // FEnd has to be 0 before Next, which starts from it; on return the first token is already
    // current.
    void SetLine(const std::string& line, int lineIndex) override {
        TSynCustomFoldHighlighter::SetLine(line, lineIndex);
        FLine = line;
        FPos = 0;
        FEnd = 0;
        Next();
    }
    // The token is the half-open span from FPos to FEnd. At the end of the line both equal the
    // line's size, so the token is empty and GetEol turns true. Blocks open and close as their
    // brace becomes current.
    void Next() override {
        FPos = FEnd;
        if (FPos >= int(FLine.size())) return;
        FEnd = FPos + 1;
        if (FLine[std::size_t(FPos)] == '{') StartCodeFoldBlock(0);
        if (FLine[std::size_t(FPos)] == '}') EndCodeFoldBlock();
    }
    bool GetEol() const override { return FPos >= int(FLine.size()); }
    void GetTokenEx(const char*& start, int& length) const override {
        start = FLine.c_str() + FPos;
        length = FEnd - FPos;
    }
    int GetTokenPos() const override { return FPos; }
    int GetTokenKind() const override { return 0; }
    TSynHighlighterAttributes* GetTokenAttribute() const override { return Attr; }
    TSynHighlighterAttributes* Attr;

private:
    std::string FLine;
    int FPos = 0, FEnd = 0;
};
SYN_DEFINE_CLASS(TBraceHighlighter, TSynCustomFoldHighlighter)
}  // namespace

TEST(HighlighterAttributes, ReadOnlyPresentKeys) {
    TSynHighlighterAttributes a("Comment", "X_Comment");
    a.SetForeground(clGray);
    a.SetStyle(fsItalic);
    int changes = 0;
    // Attached after the two setters, so only changes made by loading are counted.
    a.OnChange = [&](TSynHighlighterAttributes&) { ++changes; };
    TMapStore store;
    EXPECT_FALSE(a.LoadFromSettings(store));
    EXPECT_EQ(changes, 0);
    store.Values[{"X_Comment", "Background"}] = clHighlight;
    EXPECT_TRUE(a.LoadFromSettings(store));
    EXPECT_EQ(a.Background(), clHighlight);
    EXPECT_LT(a.Background(), 0);  // system colours are negative
    EXPECT_EQ(a.Foreground(), clGray);
    EXPECT_EQ(a.Style(), fsItalic);
    EXPECT_EQ(changes, 1);
    a.SaveToSettings(store);
    // Background was already there and is overwritten; saving adds three more keys.
    EXPECT_EQ(store.Values.size(), 4u);
}

TEST(FoldHighlighter, LevelsNodesAndClassData) {
    auto hl = CreateHighlighter<TBraceHighlighter>();
    EXPECT_EQ(hl->ClassName(), "TBraceHighlighter");
    EXPECT_TRUE(hl->ClassType().InheritsFrom(TSynCustomFoldHighlighter::StaticClass()));
    TSynEditStringList lines("{\n{}\n}\n}\n");
    hl->SetCurrentLines(&lines);
    EXPECT_EQ(hl->ScanRanges(), 4);
    EXPECT_EQ(hl->FoldBlockEndLevel(0), 1);
    EXPECT_EQ(hl->FoldBlockEndLevel(1), 1);
    EXPECT_EQ(hl->FoldBlockMinLevel(2), 0);
    EXPECT_EQ(hl->FoldBlockEndLevel(3), 0);  // an extra close does not go below 0
    EXPECT_EQ(hl->FoldBlockEndLevel(9), 0);
    EXPECT_EQ(hl->TopCodeFoldBlockType(), SynNoFoldBlock);
    lines.Delete(2);
    hl->ScanRanges();
    EXPECT_EQ(hl->FoldBlockMinLevel(2), 0);
    RegisterPlaceableHighlighter(TBraceHighlighter::StaticClass());
    RegisterPlaceableHighlighter(TBraceHighlighter::StaticClass());
    EXPECT_EQ(FindHighlighterClass("TBraceHighlighter"), &TBraceHighlighter::StaticClass());
    EXPECT_EQ(FindHighlighterClass("TNoSuch"), nullptr);
    auto made = TBraceHighlighter::StaticClass().Create();
    EXPECT_TRUE(made->IsConstructed());
}

TEST(FoldHighlighter, DuplicateAttributeNameIsRefused) {
    struct TTwice : TBraceHighlighter {
        // The base constructor has already added "Text"; names that differ only in case count as
        // duplicates.
        TTwice() { AddAttribute("text"); }
    };
    EXPECT_THROW(TTwice{}, std::invalid_argument);
}
