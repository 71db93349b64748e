/*
 * Runs the VT helper routines and the tree widget itself through deletion, selection, check
 * states, text lookup, saved expansion, lazy children, batches, inserts and moves. Each test gets
 * a fresh tree from the fixture, fills it with nodes, acts on it, then reads the outcome from node
 * fields or through the Qt model. Node pointers held by a test are raw and go stale once the node
 * is deleted or the tree cleared, so later steps use surviving or rebuilt nodes.
 */
#include "widgets/trees/tree_routines.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/settings/json_settings.h"
#include "widgets/trees/string_tree.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

struct Routines : ::testing::Test {
    void SetUp() override {
        Tree = std::make_unique<TqxVirtualStringTree>();
        Tree->SetColumns({});
        // The height matters later: a selection at y 390 has to fall below the rows for the
        // empty-space test.
        Tree->resize(300, 400);
        Tree->show();
    }
    TPropTreeNode* Add(TPropTreeNode* parent, const char* text) { return Tree->AddChild(parent, {text, ""}); }
    std::unique_ptr<TqxVirtualStringTree> Tree;
};

TEST_F(Routines, DeletingKeepsASensibleSelection) {
    TPropTreeNode* p = Add(nullptr, "p");
    TPropTreeNode* only = Add(p, "only");
    TPropTreeNode* a = Add(nullptr, "a");
    TPropTreeNode* b = Add(nullptr, "b");
    TPropTreeNode* c = Add(nullptr, "c");
    struct Case {
        const char* Name;
        TPropTreeNode* Deleted;
        TPropTreeNode* Focused;
    };
    // The cases share one tree, so their order counts. Deleting b leaves p, a, c and focuses c;
    // deleting c then finds no next sibling and falls back to a, since b is already gone.
    const Case cases[] = {
        {"the only child focuses its parent", only, p},
        {"a next sibling wins over a previous one", b, c},
        {"the last one takes its previous sibling", c, a},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        VTDeleteNodeSelectNeighbour(Tree.get(), k.Deleted);
        EXPECT_EQ(Tree->FocusedNode(), k.Focused);
        EXPECT_TRUE(Tree->IsSelected(k.Focused));
    }
    EXPECT_EQ(a->Row, 1) << "rows are kept on delete";
}

TEST_F(Routines, SelectAtEmptySpaceAndCollapse) {
    TPropTreeNode* a = Add(nullptr, "a");
    Add(a, "a1");
    VTSelectNode(Tree.get(), a, 0);
    EXPECT_EQ(Tree->FocusedNode(), a);
    VTSelectNodeAt(Tree.get(), 5, 390, true);
    EXPECT_EQ(Tree->FocusedNode(), nullptr);
    EXPECT_TRUE(Tree->SelectedNodes().empty());

    // Selected again so that the null focus checked after the collapse can only come from the
    // collapse.
    VTSelectNode(Tree.get(), a, 0);
    // Mode 1 expands and mode 2 collapses; a null parent stands for the top level.
    VTSetChildrenExpanded(Tree.get(), 1, nullptr, true);
    EXPECT_TRUE(Tree->IsExpanded(a));
    VTSetChildrenExpanded(Tree.get(), 2, nullptr, true);
    EXPECT_FALSE(Tree->IsExpanded(a));
    EXPECT_EQ(Tree->FocusedNode(), nullptr) << "a collapse clears focus and selection";
    EXPECT_TRUE(Tree->SelectedNodes().empty());
}

TEST_F(Routines, CheckStatesLeaveHiddenAndDisabledNodes) {
    TPropTreeNode* shown = Add(nullptr, "shown");
    TPropTreeNode* hidden = Add(nullptr, "hidden");
    TPropTreeNode* off = Add(nullptr, "off");
    TPropTreeNode* deep = Add(shown, "deep");
    for (TPropTreeNode* n : {shown, hidden, off, deep}) Tree->SetCheckBox(n, true);
    Tree->SetNodeVisible(hidden, false);
    Tree->SetNodeEnabled(off, false);
    int events = 0;
    Tree->OnChecked = [&](TPropTreeNode*) { ++events; };
    // With true as the last argument only direct children of the parent are checked, so deep, one
    // level below shown, is left for the second call, which passes false and descends.
    VTSetCheckStateAll(Tree.get(), nullptr, Qt::Checked, true);
    EXPECT_EQ(shown->CheckState, Qt::Checked);
    EXPECT_EQ(hidden->CheckState, Qt::Unchecked);
    EXPECT_EQ(off->CheckState, Qt::Unchecked);
    EXPECT_EQ(deep->CheckState, Qt::Unchecked) << "first level only";
    VTSetCheckStateAll(Tree.get(), nullptr, Qt::Checked, false);
    EXPECT_EQ(deep->CheckState, Qt::Checked);
    EXPECT_EQ(events, 0) << "no check events";
}

TEST_F(Routines, FindChildIsCaseSensitive) {
    TPropTreeNode* a = Add(nullptr, "Alpha");
    TPropTreeNode* found = nullptr;
    EXPECT_FALSE(VTFindChildByText(Tree.get(), "alpha", found, nullptr));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(VTFindChildByText(Tree.get(), "Alpha", found, nullptr));
    EXPECT_EQ(found, a);
    int x = 0, y = 0;
    EXPECT_EQ(IndexOfPointer(&y, {&x, &y}), 1);
    EXPECT_EQ(IndexOfPointer(nullptr, {&x}), -1);
}

TEST_F(Routines, ExpandedPathsThroughARealSettingsFile) {
    TempDir tmp;
    const std::string file = tmp.Path() + "/tree.json";
    // Clearing first frees the former nodes, so a build returns new pointers, and the ones from an
    // earlier build must not be used again.
    auto build = [this] {
        Tree->Clear();
        TPropTreeNode* a = Add(nullptr, "A");
        TPropTreeNode* b = Add(a, "B");
        Add(b, "leaf");
        Add(a, "C");
        Add(nullptr, "D");
        return std::make_pair(a, b);
    };
    auto [a, b] = build();
    Tree->SetExpanded(a, true);
    Tree->SetExpanded(b, true);
    {
        // Flushed and destroyed before another config opens the same file, so the checks below see
        // what was stored, not this object's state.
        TJSONConfig config;
        config.SetFilename(file);
        VTSaveExpandedPaths(Tree.get(), config, "");
        config.Flush();
    }
    TJSONConfig check;
    check.SetFilename(file);
    EXPECT_TRUE(check.TryOpenKey("tree/A/B", false)) << "nested keys tree, A, B";
    auto [a2, b2] = build();
    // The rebuilt nodes start collapsed, which shows that the expansion found after loading comes
    // from the file.
    EXPECT_FALSE(Tree->IsExpanded(a2));
    TJSONConfig config;
    config.SetFilename(file);
    VTLoadExpandedPaths(Tree.get(), config, "");
    EXPECT_TRUE(Tree->IsExpanded(a2));
    EXPECT_TRUE(Tree->IsExpanded(b2));
}

TEST_F(Routines, ChildrenMadeOnFirstExpansionAndBatches) {
    TPropTreeNode* lazy = Add(nullptr, "lazy");
    // Makes the model report children before one exists, which gives the view something to expand
    // and so a reason to call OnInitChildren.
    Tree->SetHasChildren(lazy, true);
    int inits = 0;
    Tree->OnInitChildren = [&](TPropTreeNode* n) {
        ++inits;
        Add(n, "made");
    };
    EXPECT_TRUE(Tree->model()->hasChildren(Tree->IndexOf(lazy)));
    // The collapse and second expansion prove that the handler runs once; running twice would
    // leave two children named made.
    Tree->SetExpanded(lazy, true);
    Tree->SetExpanded(lazy, false);
    Tree->SetExpanded(lazy, true);
    EXPECT_EQ(inits, 1);
    ASSERT_EQ(lazy->Children.size(), 1u);
    EXPECT_EQ(Tree->model()->rowCount(Tree->IndexOf(lazy)), 1);

    // The batch adds 100 top nodes to the lazy one. Until EndUpdate the model still counts 1 row,
    // then 101, with the last new node at index 100.
    Tree->BeginUpdate();
    for (int i = 0; i < 100; ++i) {
        TPropTreeNode* top = Add(nullptr, "t");
        for (int j = 0; j < 3; ++j) Add(top, "c");
    }
    EXPECT_EQ(Tree->model()->rowCount(), 1) << "the view hears of a batch at its end";
    Tree->EndUpdate();
    EXPECT_EQ(Tree->model()->rowCount(), 101);
    EXPECT_EQ(Tree->model()->rowCount(Tree->model()->index(100, 0)), 3);
    struct Rec {
        int Id = 0;
    };
    TPropTreeNode* typed = Tree->AddChildData(nullptr, Rec{42});
    EXPECT_EQ(typed->GetData<Rec>().Id, 42);
    EXPECT_EQ(typed->Row, 101);
}

TEST_F(Routines, InsertMoveAndFreedNodes) {
    TPropTreeNode* a = Add(nullptr, "a");
    TPropTreeNode* b = Add(nullptr, "b");
    Add(a, "a1");
    auto names = [this](TPropTreeNode* parent) {
        std::vector<std::string> out;
        for (auto& c : (parent ? parent : Tree->Root())->Children) out.push_back(c->Data.Name);
        return out;
    };
    using M = TVTNodeAttachMode;
    struct {
        TPropTreeNode* Target;
        M Mode;
        const char* Name;
    } inserts[] = {{b, M::amInsertBefore, "x"}, {b, M::amInsertAfter, "y"}, {nullptr, M::amInsertBefore, "first"},
                   {nullptr, M::amInsertAfter, "last"}, {a, M::amAddChildFirst, "a0"}};
    // From a, b the order grows to a, x, b, then a, x, b, y; a null target means the very front or
    // end of the top level, and a0 goes ahead of a1 under a.
    for (const auto& i : inserts) Tree->InsertNode(i.Target, i.Mode)->Data.Name = i.Name;
    EXPECT_EQ(names(nullptr), (std::vector<std::string>{"first", "a", "x", "b", "y", "last"}));
    EXPECT_EQ(names(a), (std::vector<std::string>{"a0", "a1"}));
    EXPECT_EQ(Tree->model()->rowCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Tree->Root()->Children[size_t(i)]->Row, i);

    Tree->MoveTo(b, a, M::amInsertBefore);
    EXPECT_EQ(names(nullptr), (std::vector<std::string>{"first", "b", "a", "x", "y", "last"}));
    Tree->MoveTo(b, Tree->Root()->Children.back().get(), M::amInsertAfter);
    EXPECT_EQ(names(nullptr), (std::vector<std::string>{"first", "a", "x", "y", "last", "b"}));
    // a0 is a child of a, so this move would put a inside itself; it is refused and a stays at the
    // top level.
    Tree->MoveTo(a, a->Children.front().get(), M::amInsertAfter);
    EXPECT_EQ(names(nullptr).size(), 6u) << "not into itself";
    EXPECT_EQ(Tree->model()->rowCount(), 6);

    // Every node that goes is told of, children first.
    std::vector<std::string> freed;
    Tree->OnFreeNode = [&](TPropTreeNode* n) { freed.push_back(n->Data.Name); };
    Tree->DeleteNode(a);
    EXPECT_EQ(freed, (std::vector<std::string>{"a0", "a1", "a"}));
    freed.clear();
    Tree->Clear();
    EXPECT_EQ(freed, (std::vector<std::string>{"first", "x", "y", "last", "b"}));
}

// Leaves that never had children keep no expanded state (expanding everything stays cheap); a
// node asked to expand, or one that had children, still shows the children it gets later.
TEST_F(Routines, ExpansionWaitsForChildrenOnlyWhereAskedOrHadBefore) {
    TPropTreeNode* parent = Add(nullptr, "parent");
    TPropTreeNode* leaf = Add(parent, "leaf");
    TPropTreeNode* asked = Add(nullptr, "asked");
    TPropTreeNode* emptied = Add(nullptr, "emptied");
    Add(emptied, "old");
    EXPECT_TRUE(Tree->IndexOf(leaf).flags() & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(Tree->IndexOf(parent).flags() & Qt::ItemNeverHasChildren);

    // Qt skips items flagged as never having children, so leaf gets no stored expanded state here.
    Tree->expandAll();
    EXPECT_TRUE(Tree->IsExpanded(parent));
    EXPECT_FALSE(Tree->IsExpanded(leaf));
    Tree->SetExpanded(asked, true);
    // emptied was expanded by expandAll and now loses its only child; its expanded state has to
    // return with the next one.
    Tree->DeleteChildren(emptied);

    Add(asked, "new");
    Add(emptied, "again");
    Tree->BeginUpdate();
    TPropTreeNode* grandchild = Add(leaf, "grandchild");
    Tree->EndUpdate();
    QApplication::processEvents();
    EXPECT_TRUE(Tree->IsExpanded(asked));
    EXPECT_TRUE(Tree->IsExpanded(emptied));
    EXPECT_FALSE(Tree->IndexOf(leaf).flags() & Qt::ItemNeverHasChildren);
    // The former leaf can be expanded now, and shows its child.
    Tree->SetExpanded(leaf, true);
    EXPECT_TRUE(Tree->IsExpanded(leaf));
    // visualRect is valid only for items the view has laid out, so this checks real display and
    // not just the expanded flag.
    EXPECT_TRUE(Tree->visualRect(Tree->IndexOf(grandchild)).isValid());
    EXPECT_TRUE(Tree->visualRect(Tree->IndexOf(asked->Children[0].get())).isValid());
}

}  // namespace
}  // namespace orvik::test
