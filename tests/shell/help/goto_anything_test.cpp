#include "shell/gotoany/goto_anything.h"

#include <gtest/gtest.h>

#include <map>

namespace orvik {
namespace {

struct TFakeWindow : IGotoAnyWindow {
    std::map<std::string, int> Ids{{"file", 0}, {"project", 1}, {"action", 2}};
    int CategoryIndex(const std::string& name) override { return Ids.at(name); }
};

constexpr int kShift = 0x01000020;
constexpr int kA = 0x41;

TEST(GotoAnythingTest, TheFourSources) {
    TFakeWindow window;
    TGotoAnySources s;
    s.ActiveProjectFolder = "/p/proj";
    s.RecentFiles = {"/p/proj/in.js", "/q/out.js"};
    s.ProjectFiles = {"/projects/one/one.prj"};
    s.DefaultProjectFile = "/projects/default.prj";
    for (int i = 0; i < 3000; ++i) s.ActiveProjectFileList.push_back("/p/proj/f" + std::to_string(i) + ".js");
    s.ActiveProjectFileList[0] = "/p/proj/in.js";

    int runs = 0;
    auto upper = std::make_shared<TGotoAnyAction>();
    upper->Caption = "Make &Uppercase";
    upper->Hint = "Upper|hint";
    upper->ShortcutText = "Ctrl+Shift+U";
    upper->Execute = [&] { ++runs; };
    auto disabled = std::make_shared<TGotoAnyAction>();
    disabled->Caption = "Paste";
    disabled->Update = [](TGotoAnyAction& a) { a.Enabled = false; };
    auto group = std::make_shared<TGotoAnyAction>();
    group->Caption = "Group";
    group->Generic = true;
    auto top = std::make_shared<TGotoAnyAction>();
    top->Caption = "&About";
    TGotoAnyMenuNode menu;
    TGotoAnyMenuNode edit{"&Edit", nullptr, {{"", upper, {}}, {"", disabled, {}}, {"", group, {}}}};
    menu.Children = {edit, {"", top, {}}};
    s.MainMenu = &menu;

    std::vector<TGotoAnyEntry> entries;
    FillGotoAnyEntries(window, s, entries, [](const TGotoAnyEntry&) {});
    int inCount = 0, projectFiles = 0;
    for (const auto& e : entries) {
        if (e.Name == "in.js") ++inCount;
        if (e.Command == gacOpenFile && e.Detail == "/p/proj") ++projectFiles;
    }
    EXPECT_EQ(inCount, 1);
    EXPECT_EQ(projectFiles, 2000);
    EXPECT_EQ(entries[0].Name, "out.js");
    EXPECT_EQ(entries[0].Detail, "/q");
    EXPECT_EQ(entries[1].Name, "one");
    EXPECT_EQ(entries[1].Category, 1);
    EXPECT_EQ(entries[2].Name, "default");
    const auto& actions = std::vector<TGotoAnyEntry>(entries.end() - 3, entries.end());
    EXPECT_EQ(actions[0].Name, "Edit.Make Uppercase");
    EXPECT_EQ(actions[0].Detail, "hint   Ctrl+Shift+U");
    EXPECT_FALSE(actions[0].Disabled);
    EXPECT_EQ(actions[1].Name, "Edit.Paste");
    EXPECT_TRUE(actions[1].Disabled);
    EXPECT_EQ(actions[2].Name, "About");
    EXPECT_EQ(actions[2].Category, 2);

    std::vector<std::string> opened;
    TGotoAnyOpenHooks hooks;
    hooks.OpenFile = [&](const std::string& f, bool recent, bool deferred, bool activate, bool noQuestion) {
        opened.push_back(f + (recent ? " r" : "") + (deferred ? " d" : "") + (activate ? " a" : "") + (noQuestion ? " n" : ""));
    };
    GotoAnyEntryChosen(entries[0], hooks);
    GotoAnyEntryChosen(entries[1], hooks);
    GotoAnyEntryChosen(actions[0], hooks);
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
            if (s.Down) opened += g.KeyDown(s.Key, s.Other);
            else g.KeyUp(s.Key);
        }
        return opened;
    };
    EXPECT_EQ(run({{true, kShift, false}, {false, kShift, false}, {true, kShift, false}}), 1);
    EXPECT_EQ(run({{true, kShift, false}, {true, kShift, false}, {true, kShift, false}, {false, kShift, false},
                   {true, kShift, false}}), 0);
    EXPECT_EQ(run({{true, kShift, false}, {false, kShift, false}, {true, kA, false}, {false, kA, false},
                   {true, kShift, false}}), 0);
    EXPECT_EQ(run({{true, kShift, true}, {false, kShift, true}, {true, kShift, true}}), 0);
}

}  // namespace
}  // namespace orvik
