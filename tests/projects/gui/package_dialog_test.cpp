// The package dialog on the real name/value list dialog: favourites marked by the manifest, the
// entries returned as command lines, and the favourites file written back when nothing is checked.
#include <QPushButton>

#include "projects/plugins/plugin_fixture.h"
#include "projects/gui/plugins/plugin_menus.h"
#include "projects/plugins/package_managers.h"
#include "support/modal_helpers.h"
#include "foundation/system/runner.h"
#include "widgets/core/qt_text.h"
#include "widgets/trees/value_editor.h"

namespace orvik {

// Each test answers the list dialog from a queued callback and compares the rows it showed with
// the command lines that BuildCommands gives back. SetUp writes a favourites file and a
// package.json that share only lodash, so rows from one source, from the other and from both can
// be told apart. WhenModal has to be set before BuildCommands, since that call doesn't return
// until the dialog is closed. The callback copies the rows out as strings while the dialog is
// open, and the checks run afterwards.
class PackageDialogTest : public PluginFixture {
protected:
    std::unique_ptr<TNPMPlugin> Npm;
    void SetUp() override {
        PluginFixture::SetUp();
        // The window's dialog over the recording menus.
        auto shift = PluginUiHooks().ShiftPressed;
        InstallPluginGuiHooks();
        SetPluginMenuHost(&Host);
        // The hook was read before InstallPluginGuiHooks and goes back after it, so the answer for
        // the Shift key stays the earlier one whatever the install sets.
        PluginUiHooks().ShiftPressed = shift;
        Npm = std::make_unique<TNPMPlugin>("Npm", nullptr, false, true);
        WriteTemplate("NpmPackages.txt", "express=--save\nlodash=--save\nmocha=--save-dev\n");
        Write("package.json", R"({"dependencies":{"lodash":"^4"},"devDependencies":{"jest":"^29"}})");
        OpenProject();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to
        // BuildCommands when the tool check says no.
        ASSERT_TRUE(Npm->CheckTool(false));
    }
    void TearDown() override {
        // The project and the plugin go while the GUI hooks are still installed; the base fixture,
        // set up first, is torn down last.
        FreeActiveProject();
        Npm.reset();
        RemovePluginGuiHooks();
        PluginFixture::TearDown();
    }
    // The cast is unchecked: w must be the modal form WhenModal hands over, and its class must
    // derive from TCustomConfirmForm.
    static QPushButton* Button(QWidget* w, TMsgDlgBtn kind) {
        return static_cast<TCustomConfirmForm*>(w)->ButtonsPanel->FindButton(kind);
    }
    // The rows as "*name=value" (pinned) or "-name=value" (hidden), in grid order.
    static std::vector<std::string> Rows(TqxValueEditForm* form) {
        std::vector<std::string> rows;
        // Hidden rows are listed too, so a test can tell a row that is filtered out from one that
        // is missing. A row both pinned and hidden would read "*-name=value".
        for (auto& child : form->Editor->Root()->Children) {
            const TValueEditRec& r = TVTValueEditor::Rec(child.get());
            rows.push_back(std::string(r.Pinned ? "*" : "") + (child->Visible ? "" : "-") + r.Name + "=" + r.Value);
        }
        return rows;
    }
};

// package.json lists lodash and jest, so they are pinned; express and mocha come from the
// favourites alone. jest is no favourite, so its --save-dev follows from the devDependencies
// section.
TEST_F(PackageDialogTest, InstallPinsDependenciesAndRunsTheCheckedRows) {
    std::vector<std::string> rows;
    std::string caption;
    WhenModal([&](QWidget* w) {
        auto* form = static_cast<TqxValueEditForm*>(w);
        rows = Rows(form);
        caption = ToStdString(w->windowTitle());
        for (auto& child : form->Editor->Root()->Children)
            if (TVTValueEditor::Rec(child.get()).Name == "express")
                form->Editor->SetCheckState(child.get(), Qt::Checked, true);
        Button(w, mbOK)->click();
    });
    std::vector<std::string> lines;
    bool redirect = true;
    ASSERT_TRUE(Npm->BuildCommands("install", pmInstall, lines, redirect));
    EXPECT_EQ(caption, "install");
    // Sorted with the pinned rows first.
    EXPECT_EQ(rows, (std::vector<std::string>{"*jest=--save-dev", "*lodash=--save", "express=--save", "mocha=--save-dev"}));
    // The pinned rows are not in the command, so pinning a row does not check it. Each argument is
    // quoted by itself: the row express=--save becomes 'express' '--save'.
    EXPECT_EQ(lines, std::vector<std::string>{ShellQuote(Npm->ToolPath) + " 'install' 'express' '--save'"});
}

TEST_F(PackageDialogTest, UninstallHidesTheOthersAndNoCheckedRowRunsNothing) {
    std::vector<std::string> rows;
    WhenModal([&](QWidget* w) {
        rows = Rows(static_cast<TqxValueEditForm*>(w));
        Button(w, mbOK)->click();
    });
    std::vector<std::string> lines;
    bool redirect = true;
    EXPECT_FALSE(Npm->BuildCommands("uninstall", pmUninstall, lines, redirect));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(rows, (std::vector<std::string>{"-express=--save", "jest=--save-dev", "lodash=--save", "-mocha=--save-dev"}));
    // The favourites file is written back all the same, with the rows the dialog added.
    const std::string fav = Read(GetVendorCommonFolder() + "NpmPackages.txt");
    EXPECT_NE(fav.find("express=--save"), std::string::npos) << fav;
    EXPECT_NE(fav.find("jest=--save-dev"), std::string::npos) << fav;
}

// Options holding "=" stay whole through the favourites file, use after use.
TEST_F(PackageDialogTest, FavouritesWithEqualSignsSurviveTwoUses) {
    // Replaces the favourites SetUp wrote, so lodash now shows only because package.json lists it.
    WriteTemplate("NpmPackages.txt", "left-pad=--save --tag=beta\nreg=--save --registry=https://r.example/?a=b\n");
    std::vector<std::vector<std::string>> seen;
    std::vector<std::string> lines;
    for (int use = 0; use < 2; ++use) {
        SCOPED_TRACE(use);
        WhenModal([&](QWidget* w) {
            auto* form = static_cast<TqxValueEditForm*>(w);
            // Copied before AddItem, so new-pkg is missing from seen[0] and reaches seen[1]
            // through the favourites saved by the first use.
            seen.push_back(Rows(form));
            // The first time the user adds a favourite of their own.
            if (use == 0) form->Editor->AddItem("new-pkg", "--save --tag=next");
            for (auto& child : form->Editor->Root()->Children)
                if (TVTValueEditor::Rec(child.get()).Name == "left-pad")
                    form->Editor->SetCheckState(child.get(), Qt::Checked, true);
            Button(w, mbOK)->click();
        });
        lines.clear();
        bool redirect = true;
        ASSERT_TRUE(Npm->BuildCommands("install", pmInstall, lines, redirect));
        // The name ends at the first "=" and the rest is split at the space: left-pad=--save
        // --tag=beta gives '--save' and '--tag=beta', the second with its own "=" kept.
        EXPECT_EQ(lines, std::vector<std::string>{ShellQuote(Npm->ToolPath) +
                                                  " 'install' 'left-pad' '--save' '--tag=beta'"});
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"*jest=--save-dev", "*lodash=--save", "left-pad=--save --tag=beta",
                                                 "reg=--save --registry=https://r.example/?a=b"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"*jest=--save-dev", "*lodash=--save", "left-pad=--save --tag=beta",
                                                 "new-pkg=--save --tag=next",
                                                 "reg=--save --registry=https://r.example/?a=b"}));
}

}  // namespace orvik
