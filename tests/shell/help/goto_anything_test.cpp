/*
 * Fills the go-to-anything list from recent files, projects, the active project's files and the
 * main menu, then runs some of the items. The order of the entries, their kinds, names and hints,
 * and the limit on project files are all checked on one large fill. Running an item goes either
 * through the open-file hook or through the action table that the fill built. A separate test
 * feeds key sequences to the double Shift gesture.
 */
#include "shell/gotoany/goto_anything.h"

#include <gtest/gtest.h>

#include <map>

namespace orvik {
namespace {

constexpr int kShift = 0x01000020;
constexpr int kA = 0x41;

TEST(GotoAnythingTest, TheFourSources) {
    TGotoAnySources s;
    s.ActiveProjectFolder = "/p/proj";
    s.RecentFiles = {"/p/proj/in.js", "/q/out.js"};
    s.ProjectFiles = {"/projects/one/one.prj"};
    s.DefaultProjectFile = "/projects/default.prj";
    for (int i = 0; i < 3000; ++i) s.ActiveProjectFileList.push_back("/p/proj/f" + std::to_string(i) + ".js");
    // in.js is now both a recent file and a project file. It must be listed once, and not among
    // the recent files, since out.js comes first.
    s.ActiveProjectFileList[0] = "/p/proj/in.js";

    int runs = 0;
    auto upper = std::make_shared<TGotoAnyAction>();
    upper->Caption = "Make &Uppercase";
    // Only the part after the bar reaches the item's hint.
    upper->Hint = "Upper|hint";
    upper->ShortcutText = "Ctrl+Shift+U";
    upper->Execute = [&] { ++runs; };
    auto disabled = std::make_shared<TGotoAnyAction>();
    disabled->Caption = "Paste";
    // The fill calls Update before it reads the state, so Paste ends up disabled in the list.
    disabled->Update = [](TGotoAnyAction& a) { a.Enabled = false; };
    auto group = std::make_shared<TGotoAnyAction>();
    group->Caption = "Group";
    group->Generic = true;
    auto top = std::make_shared<TGotoAnyAction>();
    top->Caption = "&About";
    TGotoAnyMenuNode menu;
    // A node with a caption and no action is a submenu. Its caption without the ampersand is put
    // before its commands, giving "Edit.Make Uppercase", while About at the top level has no
    // prefix.
    TGotoAnyMenuNode edit{"&Edit", nullptr, {{"", upper, {}}, {"", disabled, {}}, {"", group, {}}}};
    menu.Children = {edit, {"", top, {}}};
    s.MainMenu = &menu;

    TGotoAnyItemArray entries;
    std::vector<std::string> kinds{"other"};  // a kind of an earlier provider keeps its index
    TGotoAnyActions actions;
    FillGotoAnyItems(s, entries, kinds, actions, [](TGotoAnyItem&) {});
    EXPECT_EQ(kinds, (std::vector<std::string>{"other", "file", "project", "action"}));
    int inCount = 0, projectFiles = 0;
    for (const auto& e : entries) {
        if (e.Name == "in.js") ++inCount;
        if (e.Code == gacOpenFile && e.Hint == "/p/proj") ++projectFiles;
        EXPECT_EQ(kinds[std::size_t(e.KindIndex)], e.Kind);
        EXPECT_TRUE(e.OnRun);
    }
    EXPECT_EQ(inCount, 1);
    // 3000 files are offered and 2000 kept, in.js among them.
    EXPECT_EQ(projectFiles, 2000);
    EXPECT_EQ(entries[0].Name, "out.js");
    EXPECT_EQ(entries[0].Hint, "/q");
    EXPECT_EQ(entries[0].Kind, "file");
    EXPECT_EQ(entries[1].Name, "one");
    EXPECT_EQ(entries[1].Kind, "project");
    EXPECT_EQ(entries[1].Code, gacOpenProject);
    EXPECT_EQ(entries[2].Name, "default");
    // Menu actions come last. The generic Group is left out, so there are three and not four.
    const auto& acts = std::vector<TGotoAnyItem>(entries.end() - 3, entries.end());
    EXPECT_EQ(acts[0].Name, "Edit.Make Uppercase");
    EXPECT_EQ(acts[0].Hint, "hint   Ctrl+Shift+U");
    EXPECT_EQ(acts[0].Code, gacExecute);
    EXPECT_FALSE(acts[0].Disabled);
    EXPECT_EQ(acts[1].Name, "Edit.Paste");
    EXPECT_TRUE(acts[1].Disabled);
    EXPECT_EQ(acts[2].Name, "About");
    // "other" holds 0, so file, project and action follow as 1, 2 and 3.
    EXPECT_EQ(acts[2].KindIndex, 3);
    ASSERT_EQ(actions.size(), 3u);
    // An action item's Data is its index in this table.
    EXPECT_EQ(actions[std::size_t(acts[2].Data)], top);

    std::vector<std::string> opened;
    TGotoAnyOpenHooks hooks;
    hooks.OpenFile = [&](const std::string& f, bool recent, bool deferred, bool activate, bool noQuestion) {
        opened.push_back(f + (recent ? " r" : "") + (deferred ? " d" : "") + (activate ? " a" : "") + (noQuestion ? " n" : ""));
    };
    GotoAnyItemRun(entries[0], hooks, actions);
    GotoAnyItemRun(entries[1], hooks, actions);
    GotoAnyItemRun(acts[0], hooks, actions);
    TGotoAnyItem stale = acts[0];
    stale.Data = 99;  // an index the fill never gave: nothing runs
    GotoAnyItemRun(stale, hooks, actions);
    // A recent file is opened with all four flags, a project without the deferred and activate
    // flags.
    EXPECT_EQ(opened, (std::vector<std::string>{"/q/out.js r d a n", "/projects/one/one.prj r n"}));
    EXPECT_EQ(runs, 1);
}

TEST(GotoAnythingTest, ShiftShift) {
    struct Step {
        bool Down;
        int Key;
        bool Other;
    };
    auto run = [](const std::vector<Step>& steps) {
        TShiftShiftGesture g;
        int opened = 0;
        for (const Step& s : steps) {
            // KeyDown yields 1 only for the press that completes the gesture.
            if (s.Down) opened += g.KeyDown(s.Key, s.Other);
            else g.KeyUp(s.Key);
        }
        return opened;
    };
    EXPECT_EQ(run({{true, kShift, false}, {false, kShift, false}, {true, kShift, false}}), 1);
    // The same held Shift as on a keyboard: down, down, down, up, down opens nothing.
    EXPECT_EQ(run({{true, kShift, false}, {true, kShift, false}, {true, kShift, false}, {false, kShift, false},
                   {true, kShift, false}}), 0);
    EXPECT_EQ(run({{true, kShift, false}, {false, kShift, false}, {true, kA, false}, {false, kA, false},
                   {true, kShift, false}}), 0);
    EXPECT_EQ(run({{true, kShift, true}, {false, kShift, true}, {true, kShift, true}}), 0);
}

}  // namespace
}  // namespace orvik
