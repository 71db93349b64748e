// A fresh user and project folder for the tool plug-ins, with node and npm on PATH (npm offline,
// its cache and prefix in the temporary folder), the recording menu host, the window hooks
// recorded, and the Output window's lines collected.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codemodel/cache/parsed_file_cache.h"
#include "debug/framework/debugger_manager.h"
#include "documents/services/services_state.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"
#include "projects/plugins/plugin_menu.h"
#include "projects/support/project_fixture.h"
#include "projects/support/recording_menus.h"

namespace orvik {

// Puts recorders in place of the plug-ins' outside contacts: menu entries go to Host, opened files
// and shell targets to vectors, and lines from the node environment and the debugger manager to
// the one Output list. SetUp prepares the environment first and then installs hooks that capture
// this, so TearDown has to take them out before the object goes. A test writes its configuration
// file, opens the project, uses Tick where the timer matters, and then reads the recorders.
class PluginFixture : public ProjectFixture {
protected:
    TRecordingMenuHost Host;
    std::vector<std::string> Opened;
    std::vector<std::string> ShellOpened;
    std::vector<std::string> Output;
    bool Shift = false;
    int IgnoreDepth = 0;
    // True only while the list of files made by this SetUp is still to be freed here. A derived
    // fixture that frees the list itself must clear the flag, or TearDown frees it a second time.
    bool FOwnFiles = false;

    void SetUp() override {
        ProjectFixture::SetUp();
        User.Env.Set("PATH", User.Bin + ":/usr/bin:/bin");
        User.Env.Set("npm_config_cache", User.Tmp.Path() + "/npm-cache");
        User.Env.Set("npm_config_prefix", User.Tmp.Path() + "/npm-prefix");
        User.Env.Set("npm_config_offline", "true");
        User.Env.Set("npm_config_audit", "false");
        User.Env.Set("npm_config_fund", "false");
        User.Env.Set("npm_config_update_notifier", "false");
        User.Env.Set("CI", "true");
        ForceDirs(User.Tmp.Path() + "/npm-prefix/bin");
        ResetNodeEnvironment();
        InitEditorServicesUnit();
        SetPluginMenuHost(&Host);
        TPluginUiHooks& h = PluginUiHooks();
        h.ShiftPressed = [this] { return Shift; };
        h.OpenFile = [this](const std::string& f) {
            Opened.push_back(f);
            return true;
        };
        h.ShellOpen = [this](const std::string& f) {
            ShellOpened.push_back(f);
            return true;
        };
        // The data pointer is read as a std::string, so a test may pass nothing else; null gives
        // an empty name.
        h.CheckedFileName = [](void* data) { return data ? *static_cast<std::string*>(data) : std::string(); };
        h.BeginIgnoreDiskChanges = [this] { ++IgnoreDepth; };
        h.EndIgnoreDiskChanges = [this] { --IgnoreDepth; };
        NodeEnvironmentHooks().AddOutputLine = [this](const std::string& line) { Output.push_back(line); };
        if (!GetLangsFilesList()) {
            CreateLangsFilesList();
            FOwnFiles = true;
        }
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            Output.push_back(line);
            return 0;
        });
    }
    void TearDown() override {
        // Closed while the menu host and hooks are still set, because closing takes the plug-ins'
        // menu entries away again.
        FreeActiveProject();
        DebuggerManager().SetOnAddLine(nullptr);
        NodeEnvironmentHooks().AddOutputLine = nullptr;
        if (FOwnFiles) FreeLangsFilesList();
        PluginUiHooks() = TPluginUiHooks();
        SetPluginMenuHost(nullptr);
        ResetNodeEnvironment();
        ProjectFixture::TearDown();
    }
    // A project whose file lies in the project folder (its working folder).
    void OpenProject() {
        // Each call writes the project file anew as an empty object, so settings saved earlier are
        // lost. Tests of kept settings reopen with OpenProjectFile instead.
        const std::string file = Write("p.prj", "{}");
        // A failure here ends only this helper, and the calling test goes on.
        ASSERT_TRUE(OpenProjectFile(file));
    }
    void Tick() {
        FireAppEvent(AppEventTimerTick);
        CheckSynchronize();
    }
    // A template in the shared "Common" folder.
    static void WriteTemplate(const std::string& name, const std::string& text) {
        TIsolatedUser::WriteFile(GetVendorCommonFolder(true) + name, text);
    }
    // Looks within single lines, so a text that spans two lines is not found.
    bool OutputHas(const std::string& text) const {
        for (const std::string& l : Output)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string OutputText() const {
        std::string r;
        for (const std::string& l : Output) r += l + "\n";
        return r;
    }
};

}  // namespace orvik
