// The layout files over recording components: when files are read and written, the keys kept,
// band positions, disabled bands and components freed while registered.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "foundation/settings/ini_files.h"
#include "shell/layouts/layout_manager.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// One list shared by the fakes of a test, so that the order of calls across different components
// can be compared and not just the calls of one.
struct TLog {
    std::vector<std::string> Calls;
};

// A form with a fixed size whose docking and visibility a test sets directly. The manager shows a
// docked form through ShowDockable and an undocked one through SetVisible, so the logged name
// tells which way was taken. Both store the new state, which the next save then writes.
class TFakeForm : public ILayoutComponent {
public:
    TFakeForm(std::string name, TLog& log) : FName(std::move(name)), FLog(log) {}
    std::string Name() const override { return FName; }
    TLayoutKind Kind() const override { return TLayoutKind::Form; }
    bool IsDocked() const override { return Docked; }
    bool IsShown() const override { return Shown; }
    void ShowDockable(bool show) override {
        Shown = show;
        FLog.Calls.push_back(FName + ".ShowDockable(" + std::to_string(show) + ")");
    }
    void SetVisible(bool v) override {
        Shown = v;
        FLog.Calls.push_back(FName + ".SetVisible(" + std::to_string(v) + ")");
    }
    int Width() const override { return 120; }
    int Height() const override { return 80; }
    bool Docked = true;
    bool Shown = true;

private:
    std::string FName;
    TLog& FLog;
};

// Moving or showing a band is only logged and FBands stays as the test set it, so a later save
// reads the same positions again.
class TFakeBar : public ILayoutComponent {
public:
    explicit TFakeBar(TLog& log) : FLog(log) {}
    std::string Name() const override { return "ControlBar1"; }
    TLayoutKind Kind() const override { return TLayoutKind::ControlBar; }
    std::vector<TLayoutBand> Bands() const override { return FBands; }
    void BeginAlign() override { FLog.Calls.push_back("BeginAlign"); }
    void EndAlign() override { FLog.Calls.push_back("EndAlign"); }
    void SetBandVisible(const std::string& band, bool visible) override {
        FLog.Calls.push_back(band + ".Visible(" + std::to_string(visible) + ")");
    }
    void MoveBand(const std::string& band, int left, int top) override {
        FLog.Calls.push_back(band + ".MoveBand(" + std::to_string(left) + "," + std::to_string(top) + ")");
    }
    std::vector<TLayoutBand> FBands;

private:
    TLog& FLog;
};

// Stores what it is given as well as logging it, so a value restored from one layout is what the
// next save writes. Its name is the section it gets in the layout file.
class TFakePanel : public ILayoutComponent {
public:
    TFakePanel(TPanelAlign align, TLog& log) : FAlign(align), FLog(log) {}
    std::string Name() const override { return "BottomDockPanel"; }
    TLayoutKind Kind() const override { return TLayoutKind::DockPanel; }
    TPanelAlign Align() const override { return FAlign; }
    bool Collapsed() const override { return IsCollapsed; }
    void SetCollapsed(bool c) override {
        IsCollapsed = c;
        FLog.Calls.push_back("Panel.Collapsed(" + std::to_string(c) + ")");
    }
    int Size() const override { return PanelSize; }
    void SetSize(int s) override {
        PanelSize = s;
        FLog.Calls.push_back("Panel.Size(" + std::to_string(s) + ")");
    }
    bool IsCollapsed = false;
    int PanelSize = 150;

private:
    TPanelAlign FAlign;
    TLog& FLog;
};

// The window's docking as a whole: an opaque state.
class TFakeSite : public ILayoutComponent {
public:
    explicit TFakeSite(TLog& log) : FLog(log) {}
    std::string Name() const override { return "DockMaster"; }
    TLayoutKind Kind() const override { return TLayoutKind::DockSite; }
    std::string State() const override { return Current; }
    // Keeps the text unchanged, so a test can see both that it was applied and which layout it
    // came from.
    void SetState(const std::string& state) override {
        Current = state;
        FLog.Calls.push_back("Site.State(" + state + ")");
    }
    std::string Current = "AAAA";

private:
    TLog& FLog;
};

class LayoutManagerTest : public ::testing::Test {
protected:
    // The folder must exist before the first switch, since the manager is given a ready folder to
    // write into.
    void SetUp() override {
        Manager.LayoutFolder = User.Tmp.Path() + "/layouts";
        std::filesystem::create_directories(Manager.LayoutFolder);
    }
    // The layout "debug" is kept in layouts/debug.lyt; the layout chosen with "" goes by the name
    // "default".
    std::string File(const std::string& name) const { return Manager.LayoutFolder + "/" + name + ".lyt"; }
    IPtr<IFPIniFileUTF8> Ini(const std::string& name) const { return NewIniFile(File(name)); }

    TIsolatedUser User;
    TLayoutManager Manager;
    // The fakes hold a reference to this log and belong to Manager, which is declared earlier and
    // so destroyed later. A fake must therefore not log from its destructor.
    TLog Log;
};

TEST_F(LayoutManagerTest, SwitchesWriteTheOutgoingLayoutAndReadTheIncomingOne) {
    // The manager takes ownership; the returned pointer lets the test change the form while it
    // stays registered.
    auto* form = static_cast<TFakeForm*>(Manager.RegisterComponent(std::make_unique<TFakeForm>("Output", Log)));
    // The first switch to the default layout only names it.
    Manager.SetLayout("");
    EXPECT_EQ(Manager.LayoutName(), "default");
    EXPECT_FALSE(std::filesystem::exists(File("default")));
    EXPECT_TRUE(Log.Calls.empty());

    // A switch first writes the layout being left, then reads the new one. Here that creates
    // default.lyt from the form's current state.
    Manager.SetLayout("debug");
    ASSERT_TRUE(std::filesystem::exists(File("default")));
    // Only a hidden window gets the key, so a reader has to take a missing Visible as true.
    EXPECT_FALSE(Ini("default")->ValueExists("Output", "Visible")) << "a shown window leaves no key";
    EXPECT_EQ(Ini("default")->ReadInteger("Output", "Width", 0), 120);
    EXPECT_TRUE(Log.Calls.empty()) << "no debug layout yet: nothing read";

    // Changed while "debug" is current, so the hidden state belongs to debug.lyt and default.lyt
    // is not touched by it.
    form->Shown = false;
    Manager.SetLayout("");
    ASSERT_TRUE(std::filesystem::exists(File("debug")));
    EXPECT_FALSE(Ini("debug")->ReadBool("Output", "Visible", true));
    // The missing key in default.lyt is read as shown, hence the 1.
    EXPECT_EQ(Log.Calls, std::vector<std::string>{"Output.ShowDockable(1)"}) << "default read back";

    Log.Calls.clear();
    Manager.SetLayout("debug");
    EXPECT_EQ(Log.Calls, std::vector<std::string>{"Output.ShowDockable(0)"}) << "debug read back";
    Log.Calls.clear();
    // Names are compared without regard to case, and the name already in use keeps its spelling.
    Manager.SetLayout("DEBUG");
    EXPECT_TRUE(Log.Calls.empty()) << "the current layout in another case does nothing";
    EXPECT_EQ(Manager.LayoutName(), "debug");
}

TEST_F(LayoutManagerTest, AFirstSwitchToANamedLayoutSavesTheDefaultFirst) {
    Manager.RegisterComponent(std::make_unique<TFakeForm>("Output", Log));
    // No SetLayout("") comes before this, yet the state at the start is still saved as the
    // default, so there is something to return to.
    Manager.SetLayout("debug");
    EXPECT_TRUE(std::filesystem::exists(File("default")));
    EXPECT_EQ(Manager.LayoutName(), "debug");
}

TEST_F(LayoutManagerTest, BandsAreWrittenRelativeAndMovedBackWhenDisabledOnesStayHidden) {
    auto bar = std::make_unique<TFakeBar>(Log);
    // Both bands are at top 4. They differ in the second flag, which is false for ToolBarEdit and
    // comes back below as Visible(0).
    bar->FBands = {{"ToolBarFile", true, true, 30, 4}, {"ToolBarEdit", true, false, 60, 4}};
    Manager.RegisterComponent(std::move(bar));
    Manager.SetLayout("");
    Manager.SetLayout("debug");
    // Positions are stored with a fixed offset taken off, 11 from the left and 2 from the top: 30
    // becomes 19 and 4 becomes 2. ToolBarEdit's 60 becomes 49 in the same way.
    EXPECT_EQ(Ini("default")->ReadInteger("ToolBarFile", "Left", 0), 19);
    EXPECT_EQ(Ini("default")->ReadInteger("ToolBarFile", "Top", 0), 2);
    EXPECT_FALSE(Ini("default")->ValueExists("ToolBarFile", "Visible"));
    Log.Calls.clear();
    Manager.SetLayout("");
    // The stored numbers go to MoveBand as they are, each band's visibility is set before its
    // move, and the whole is enclosed in one BeginAlign and EndAlign pair.
    EXPECT_EQ(Log.Calls, (std::vector<std::string>{"BeginAlign", "ToolBarFile.Visible(1)", "ToolBarFile.MoveBand(19,2)",
                                                   "ToolBarEdit.Visible(0)", "ToolBarEdit.MoveBand(49,2)", "EndAlign"}));
}

// A toolbar that a layout file does not name (added since it was written) stays where it is.
TEST_F(LayoutManagerTest, ABandTheFileDoesNotNameStaysWhereItIs) {
    auto bar = std::make_unique<TFakeBar>(Log);
    // Ownership moves to the manager below; this pointer lets the test add a band afterwards.
    TFakeBar* raw = bar.get();
    bar->FBands = {{"ToolBarFile", true, true, 30, 4}};
    Manager.RegisterComponent(std::move(bar));
    Manager.SetLayout("");
    Manager.SetLayout("debug");
    // Added after default.lyt was written, so that file has no section for it. Its current place
    // is used with the same offset, 120 - 11 = 109 and 37 - 2 = 35, which leaves it where it is.
    raw->FBands.push_back({"ToolBarNew", true, true, 120, 37});
    Log.Calls.clear();
    Manager.SetLayout("");
    EXPECT_EQ(Log.Calls, (std::vector<std::string>{"BeginAlign", "ToolBarFile.Visible(1)", "ToolBarFile.MoveBand(19,2)",
                                                   "ToolBarNew.Visible(1)", "ToolBarNew.MoveBand(109,35)", "EndAlign"}));
}

TEST_F(LayoutManagerTest, PanelsComeLastWithTheirSizeAndUndockedFormsGetTheirVisibility) {
    // Registered before the form but applied after it, so the order of restoring follows the kind
    // of component and not the registration.
    auto* panel = static_cast<TFakePanel*>(
        Manager.RegisterComponent(std::make_unique<TFakePanel>(TPanelAlign::Bottom, Log)));
    auto* form = static_cast<TFakeForm*>(Manager.RegisterComponent(std::make_unique<TFakeForm>("Watch", Log)));
    form->Docked = false;
    Manager.SetLayout("");
    // Set while the default layout is current, so these values are written by the switch to
    // "debug" below.
    panel->IsCollapsed = true;
    panel->PanelSize = 210;
    form->Shown = false;
    Manager.SetLayout("debug");
    // A folded panel is stored as Visible=false, and its size of 210 is kept all the same for when
    // it unfolds.
    EXPECT_FALSE(Ini("default")->ReadBool("BottomDockPanel", "Visible", true));
    EXPECT_EQ(Ini("default")->ReadInteger("BottomDockPanel", "Size", 0), 210);
    Log.Calls.clear();
    Manager.SetLayout("");
    // The form is undocked, so SetVisible is used; the panel folds first and gets its size
    // afterwards.
    EXPECT_EQ(Log.Calls, (std::vector<std::string>{"Watch.SetVisible(0)", "Panel.Collapsed(1)", "Panel.Size(210)"}));
}

// The docking's state goes with its layout and is applied after the windows, before the panels
// fold or take their sizes; a layout written without it leaves the docking alone.
TEST_F(LayoutManagerTest, TheDockSiteStateComesBackBetweenTheWindowsAndThePanels) {
    auto* panel = static_cast<TFakePanel*>(
        Manager.RegisterComponent(std::make_unique<TFakePanel>(TPanelAlign::Bottom, Log)));
    auto* site = static_cast<TFakeSite*>(Manager.RegisterComponent(std::make_unique<TFakeSite>(Log)));
    Manager.RegisterComponent(std::make_unique<TFakeForm>("Output", Log));
    Manager.SetLayout("");
    // Each layout gets its own state text: this one is written when the default is left, and the
    // one set after the switch belongs to "debug".
    site->Current = "ZGVmYXVsdA==";
    Manager.SetLayout("debug");
    EXPECT_EQ(Ini("default")->ReadString("DockMaster", "State", ""), "ZGVmYXVsdA==");
    site->Current = "ZGVidWc=";
    panel->PanelSize = 230;
    Log.Calls.clear();
    Manager.SetLayout("");
    // The panel returns to 150, the size it had when the default layout was left; the 230 went to
    // debug.lyt.
    EXPECT_EQ(Log.Calls, (std::vector<std::string>{"Output.ShowDockable(1)", "Site.State(ZGVmYXVsdA==)",
                                                   "Panel.Collapsed(0)", "Panel.Size(150)"}));
    EXPECT_EQ(site->Current, "ZGVmYXVsdA==");
    IPtr<IFPIniFileUTF8> debug = Ini("debug");
    EXPECT_EQ(debug->ReadString("DockMaster", "State", ""), "ZGVidWc=");
    // Turns debug.lyt into a file without a docking state. UpdateFile puts the change on disk
    // before the manager reads the file again.
    debug->DeleteKey("DockMaster", "State");
    debug->UpdateFile();
    Log.Calls.clear();
    Manager.SetLayout("debug");
    for (const std::string& call : Log.Calls) EXPECT_EQ(call.find("Site"), std::string::npos) << call;
    // The state from the default layout remains, since a missing key must not be applied as an
    // empty state.
    EXPECT_EQ(site->Current, "ZGVmYXVsdA==");
}

TEST_F(LayoutManagerTest, AFreedComponentIsNeverTouchedAgain) {
    Manager.RegisterComponent(std::make_unique<TFakeForm>("Output", Log));
    ILayoutComponent* gone = Manager.RegisterComponent(std::make_unique<TFakeForm>("Watch", Log));
    Manager.SetLayout("");
    // From here on the manager must not call this component, neither to save nor to restore it,
    // and the test does not use the pointer again either.
    Manager.ComponentFreed(gone);
    Manager.SetLayout("debug");
    // The component was gone before the first save, so the file has no section for it.
    EXPECT_FALSE(Ini("default")->SectionExists("Watch"));
    Manager.SetLayout("");
    for (const std::string& call : Log.Calls) EXPECT_EQ(call.find("Watch"), std::string::npos) << call;
}

TEST_F(LayoutManagerTest, AMissingLayoutFileLeavesTheWindowsAsTheyAre) {
    Manager.RegisterComponent(std::make_unique<TFakeForm>("Output", Log));
    Manager.SetLayout("");
    Manager.SetLayout("debug");
    // Removed after the switch wrote it, so the return to the default finds no file to read.
    std::filesystem::remove(File("default"));
    Manager.SetLayout("");
    EXPECT_TRUE(Log.Calls.empty());
    // The switch itself still takes place: the name changes although nothing was applied to the
    // form.
    EXPECT_EQ(Manager.LayoutName(), "default");
}

}  // namespace
}  // namespace orvik::test
