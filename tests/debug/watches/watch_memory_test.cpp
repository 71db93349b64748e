// The expanded-node memory over a small tree of the test's own, the full-name rule, the group text
// and the watch groups in a project's settings store.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug/watches/expanded_nodes.h"
#include "debug/watches/watch_groups.h"
#include "debug/watches/watch_names.h"
#include "foundation/settings/json_settings.h"
#include "support/user_env_fixture.h"

namespace orvik {
namespace {

// A tree that makes its children from a table of names by path on the first expansion, the way
// the windows fill theirs from a debugger.
class TTinyTree : public IWatchTreeAccess {
public:
    struct TNode {
        std::string Name;
        TNode* Parent = nullptr;
        std::vector<std::unique_ptr<TNode>> Children;
        bool Expanded = false;
        bool Filled = false;
    };
    std::map<std::string, std::vector<std::string>> Members;  // path ("" for the top level) -> names
    TNode Root;
    TNode* Focused = nullptr;
    TExpandedNodeInfoManager* Memory = nullptr;

    static TNode* N(void* p) { return static_cast<TNode*>(p); }
    std::string PathOf(TNode* n) { return n == &Root ? std::string() : Memory->GetNodePath(n); }
    void Fill(TNode* parent) {
        parent->Filled = true;
        TExpandedNodeInfo* info = Memory->FindInfo(parent == &Root ? nullptr : parent);
        for (const std::string& name : Members[PathOf(parent)]) {
            auto c = std::make_unique<TNode>();
            c->Name = name;
            c->Parent = parent;
            parent->Children.push_back(std::move(c));
        }
        for (auto& c : parent->Children) Memory->RestoreExpanded(info, c.get());
    }
    // The user's clicks.
    void Expand(TNode* n) { ExpandNode(n); }
    void Collapse(TNode* n) {
        n->Expanded = false;
        Memory->NodeCollapsed(n);
    }
    void Refill() {
        Memory->BeginRefresh();
        Fill(&Root);
        Memory->EndRefresh();
    }
    TNode* Find(const std::string& path) {
        TNode* n = &Root;
        size_t start = 0;
        while (n) {
            const size_t dot = path.find('.', start);
            const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            TNode* next = nullptr;
            for (auto& c : n->Children)
                if (c->Name == part) next = c.get();
            n = next;
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        return n;
    }

    std::string NodeName(void* node) override { return N(node)->Name; }
    void* NodeParent(void* node) override { return N(node)->Parent == &Root ? nullptr : N(node)->Parent; }
    bool IsRootNode(void* node) override { return node == &Root; }
    void ExpandNode(void* node) override {
        TNode* n = N(node);
        if (n->Expanded) return;
        n->Expanded = true;
        Memory->NodeExpanding(n);
        if (!n->Filled) Fill(n);
    }
    std::vector<void*> NodeChildren(void* parent) override {
        std::vector<void*> out;
        for (auto& c : (parent ? N(parent) : &Root)->Children) out.push_back(c.get());
        return out;
    }
    void* FocusedNode() override { return Focused; }
    void FocusNode(void* node) override {
        for (TNode* p = N(node)->Parent; p && p != &Root; p = p->Parent) ExpandNode(p);
        Focused = N(node);
    }
    void ClearTree() override {
        Root.Children.clear();
        Focused = nullptr;
    }
    bool HasNodes() override { return !Root.Children.empty(); }
};

class WatchMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tree.Memory = &Memory;
        Tree.Members = {{"", {"a", "z"}}, {"a", {"b", "c"}}, {"a.b", {"d"}}, {"z", {"b"}}, {"z.b", {"d"}}};
        Tree.Refill();
    }
    bool Expanded(const std::string& path) {
        TTinyTree::TNode* n = Tree.Find(path);
        return n && n->Expanded;
    }
    std::string FocusedPath() { return Tree.Focused ? Memory.GetNodePath(Tree.Focused) : std::string("(none)"); }

    TTinyTree Tree;
    TExpandedNodeInfoManager Memory{Tree};
};

TEST_F(WatchMemoryTest, ExpansionsAndTheFocusComeBackAfterEveryRefill) {
    struct TStep {
        const char* What;
        std::function<void()> Act;
        std::vector<std::string> ExpandedPaths;  // after the step
        std::vector<std::string> CollapsedPaths;
        const char* Focus;
    };
    auto expand = [this](const char* p) { return [this, p] { Tree.Expand(Tree.Find(p)); }; };
    auto collapse = [this](const char* p) { return [this, p] { Tree.Collapse(Tree.Find(p)); }; };
    auto focus = [this](const char* p) { return [this, p] { Tree.Focused = Tree.Find(p); }; };
    auto refill = [this] { Tree.Refill(); };
    const TStep steps[] = {
        {"expand a", expand("a"), {"a"}, {"z"}, "(none)"},
        {"expand b under it", expand("a.b"), {"a", "a.b"}, {"z"}, "(none)"},
        {"focus d", focus("a.b.d"), {"a", "a.b"}, {}, "a.b.d"},
        {"refill", refill, {"a", "a.b"}, {"z"}, "a.b.d"},
        {"collapse a", collapse("a"), {"a.b"}, {"a"}, "a.b.d"},
        {"refill with a collapsed", [&] { Tree.Focused = Tree.Find("z"); refill(); }, {}, {"a", "z"}, "z"},
        {"expand a: b expands again", expand("a"), {"a", "a.b"}, {}, "z"},
        {"collapse b, then a", [&] { collapse("a.b")(); collapse("a")(); }, {}, {"a", "a.b"}, "z"},
        {"refill: a stays collapsed", refill, {}, {"a"}, "z"},
        // a had no expanded children left when it collapsed: it is forgotten, b with it.
        {"expand a: b does not come back", expand("a"), {"a"}, {"a.b"}, "z"},
    };
    for (const TStep& s : steps) {
        s.Act();
        for (const std::string& p : s.ExpandedPaths) EXPECT_TRUE(Expanded(p)) << s.What << ": " << p;
        for (const std::string& p : s.CollapsedPaths) EXPECT_FALSE(Expanded(p)) << s.What << ": " << p;
        EXPECT_EQ(FocusedPath(), s.Focus) << s.What;
    }
    // The same member name under another parent is another path.
    EXPECT_FALSE(Expanded("z.b"));
}

TEST_F(WatchMemoryTest, PathsAndFocusingByPath) {
    Tree.Expand(Tree.Find("a"));
    EXPECT_EQ(Memory.GetNodePath(Tree.Find("a.b")), "a.b");
    EXPECT_EQ(Memory.GetNodePath(nullptr), "");
    // A missing part changes nothing.
    Tree.Focused = Tree.Find("a.c");
    Memory.FocusPath("a.x");
    Memory.FocusPath("q");
    EXPECT_EQ(FocusedPath(), "a.c");
    // Each part is looked for below the one before: z's b, though a's b comes first in the tree.
    Tree.Expand(Tree.Find("z"));
    Memory.FocusPath("z.b");
    EXPECT_EQ(Tree.Focused, Tree.Find("z.b"));
    // A node not shown yet is made visible: its parents are expanded.
    Tree.Collapse(Tree.Find("z"));
    Tree.Find("z")->Expanded = false;
    Memory.FocusPath("z.b");
    EXPECT_TRUE(Expanded("z"));
}

TEST_F(WatchMemoryTest, FreedNodesLeaveTheLists) {
    Tree.Expand(Tree.Find("a"));
    Tree.Expand(Tree.Find("a.b"));
    ASSERT_EQ(Memory.Nodes.size(), 2u);
    Memory.NodeFreed(Tree.Find("a.b"));
    Memory.NodeFreed(Tree.Find("a"));
    EXPECT_TRUE(Memory.Nodes.empty());
    EXPECT_TRUE(Memory.Infos.empty());
    EXPECT_EQ(Memory.FindInfo(Tree.Find("a")), nullptr);
    // The info tree stays: the next refill expands both again.
    Tree.Refill();
    EXPECT_TRUE(Expanded("a.b"));
}

TEST(WatchFullName, NamesFromTheAncestors) {
    using N = TWatchNameNode;
    struct TCase {
        std::vector<N> Chain;  // the node first
        const char* Full;
    } cases[] = {
        {{{"x", "", 0}, {"0", "Object", 1}, {"items", "Array", 1}, {"a", "Object", 1}}, "a.items[0].x"},
        // An element is written in brackets also as a leaf, and under any parent.
        {{{"0", "number", 0}, {"items", "array", 1}, {"a", "Object", 1}}, "a.items[0]"},
        {{{"0", "number", 0}, {"items", "Array", 1}, {"o", "Object", 1}}, "o.items[0]"},
        {{{"12", "", 0}, {"m", "Map", 1}}, "m[12]"},
        {{{"a b", "", 0}, {"o", "Object", 1}}, "o[\"a b\"]"},
        {{{"x-y", "", 0}, {"q\"t", "", 1}, {"o", "", 1}}, "o[\"q\\\"t\"][\"x-y\"]"},
        {{{"$el", "", 0}, {"_a1", "", 1}, {"this", "", 1}}, "this._a1.$el"},
        {{{"1a", "", 0}, {"o", "", 1}}, "o[\"1a\"]"},
        {{{"\xC3\xA9t\xC3\xA9", "", 0}, {"o", "", 1}}, "o.\xC3\xA9t\xC3\xA9"},
        {{{"x", "", 0}, {"a", "Object", 1}, {"Local", "", 3}}, "a.x"},
        {{{"x", "", 0}, {"a", "Object", 1}, {"f", "function", 2}, {"o", "", 1}}, "a.x"},
        {{{"a", "", 0}, {"Closure", "", 3}}, "a"},
        {{{"[[Prototype]]", "Object", 1}, {"o", "Object", 1}}, "o[[Prototype]]"},
        {{{"x", "", 0}}, "x"},
        {{}, ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(WatchFullName(c.Chain), c.Full);
}

// Python's sessions keep Python's forms: a string key with its quotes in brackets, an index in
// brackets, an attribute after a dot; the adapter's groups are no part of the path.
TEST(WatchFullName, PythonForms) {
    using N = TWatchNameNode;
    struct TCase {
        std::vector<N> Chain;  // the node first
        const char* Full;
    } cases[] = {
        {{{"'k'", "int", 0}, {"d", "dict", 1}}, "d['k']"},
        {{{"\"k\"", "int", 0}, {"d", "dict", 1}, {"Locals", "", 4}}, "d[\"k\"]"},
        {{{"0", "int", 0}, {"l", "list", 1}}, "l[0]"},
        {{{"x", "int", 0}, {"'k'", "C", 1}, {"d", "dict", 1}}, "d['k'].x"},
        {{{"__class__", "type", 1}, {"special variables", "", 1}, {"o", "C", 1}}, "o.__class__"},
        {{{"(1, 2)", "str", 0}, {"d", "dict", 1}}, "d[(1, 2)]"},
        {{{"attr", "int", 0}, {"obj", "C", 1}}, "obj.attr"},
    };
    for (const TCase& c : cases) EXPECT_EQ(WatchFullName(c.Chain, TWatchNameStyle::Python), c.Full);
}

TEST(WatchGroupText, ItemsAreQuotedAndReadBack) {
    const std::vector<TWatchItem> watches = {{"a == b", true}, {"x", false}, {"s + \"q\"", true}, {"f(1, 2)", true}};
    const std::string text = EncodeWatchGroup(watches);
    EXPECT_EQ(text, R"("a == b=1","x=0","s + ""q""=1","f(1, 2)=1")");
    const std::vector<TWatchItem> back = DecodeWatchGroup(text);
    ASSERT_EQ(back.size(), watches.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].Expr, watches[i].Expr);
        EXPECT_EQ(back[i].Enabled, watches[i].Enabled);
    }
    // An item without "=" is an enabled watch of the whole item; any flag but "0" enables.
    const std::vector<TWatchItem> loose = DecodeWatchGroup(R"(n,"m = 2","k=0","=1")");
    ASSERT_EQ(loose.size(), 3u);
    EXPECT_EQ(loose[0].Expr, "n");
    EXPECT_TRUE(loose[0].Enabled);
    EXPECT_EQ(loose[1].Expr, "m");
    EXPECT_TRUE(loose[1].Enabled);
    EXPECT_FALSE(loose[2].Enabled);
    EXPECT_TRUE(DecodeWatchGroup("").empty());
}

class WatchGroupsStoreTest : public ::testing::Test {
protected:
    std::string ReadBack() {
        Store.Flush();
        return TIsolatedUser::ReadFile(File);
    }
    // A file of its own each time (the same name again would keep the document loaded).
    void Open(const std::string& json) {
        File = User.Tmp.Path() + "/p" + std::to_string(++Files) + ".json";
        Store.Flush();
        TIsolatedUser::WriteFile(File, json);
        Store.SetFilename(File);
    }
    TIsolatedUser User;
    std::string File;
    int Files = 0;
    TJSONConfig Store;
};

TEST_F(WatchGroupsStoreTest, GroupsRoundTripAndOldFilesMoveToTheNewKey) {
    Open(R"({"debug":{"breakPoints":{"x":"1"}}})");
    TWatchGroups none = ReadWatchGroups(Store);
    ASSERT_EQ(none.Groups.size(), 1u);
    EXPECT_EQ(none.Groups[0].Name, "Default");
    EXPECT_EQ(none.Groups[0].Text, "");

    TWatchGroups g;
    g.Groups = {{"First", EncodeWatchGroup({{"a == b", true}, {"x", false}})}, {"a=b", "\"q=1\""}};
    g.Active = 1;
    WriteWatchGroups(Store, g);
    EXPECT_EQ(Store.ReadString("/debug/breakPoints/x", ""), "1");
    const TWatchGroups back = ReadWatchGroups(Store);
    ASSERT_EQ(back.Groups.size(), 2u);
    EXPECT_EQ(back.Active, 1);
    EXPECT_EQ(back.Groups[0].Name, "First");
    EXPECT_EQ(back.Groups[0].Text, R"("a == b=1","x=0")");
    // A name holding "=" is kept whole.
    EXPECT_EQ(back.Groups[1].Name, "a=b");
    EXPECT_EQ(back.Groups[1].Text, "\"q=1\"");

    // A deleted group does not come back: "tabs" is written anew.
    g.Groups.pop_back();
    g.Active = 0;
    WriteWatchGroups(Store, g);
    EXPECT_EQ(ReadWatchGroups(Store).Groups.size(), 1u);

    // An older file's "watch" is read when there is no "debug/watch", and goes at the next save.
    Open(R"({"watch":{"active":0,"tabs":{"Old":"\"o=1\""}}})");
    TWatchGroups old = ReadWatchGroups(Store);
    ASSERT_EQ(old.Groups.size(), 1u);
    EXPECT_EQ(old.Groups[0].Name, "Old");
    old.Groups[0].Text = "\"p=1\"";
    WriteWatchGroups(Store, old);
    EXPECT_EQ(ReadBack().find("{\"watch\""), std::string::npos);
    EXPECT_EQ(Store.ReadString("/debug/watch/tabs/Old", ""), "\"p=1\"");
    EXPECT_FALSE(Store.TryOpenKey("/watch", false));
    Store.CloseKey();
    // The user's change is what loads, not the old key.
    EXPECT_EQ(ReadWatchGroups(Store).Groups[0].Text, "\"p=1\"");
}

TEST_F(WatchGroupsStoreTest, ActiveOutOfRangeOpensTheFirstGroup) {
    for (const char* active : {"2", "-1", "7"}) {
        Open(std::string(R"({"debug":{"watch":{"active":)") + active + R"(,"tabs":{"A":"","B":""}}}})");
        EXPECT_EQ(ReadWatchGroups(Store).Active, 0) << active;
    }
    Open(R"({"debug":{"watch":{"active":1,"tabs":{"A":"","B":""}}}})");
    EXPECT_EQ(ReadWatchGroups(Store).Active, 1);
}

TEST(WatchGroupNames, WhatTheStoreCanHold) {
    EXPECT_TRUE(IsValidWatchGroupName("Default"));
    EXPECT_TRUE(IsValidWatchGroupName("a=b"));
    EXPECT_FALSE(IsValidWatchGroupName(""));
    EXPECT_FALSE(IsValidWatchGroupName("a/b"));
}

}  // namespace
}  // namespace orvik
