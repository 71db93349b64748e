// A user of their own whose "FileTypes.xml" the test writes; the registry is loaded afresh for it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/filetypes/run_commands.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/shared_state.h"
#include "support/user_env_fixture.h"

// SetUp points folders and program names at a temporary user and drops state cached before, and
// TearDown undoes this. A test calls Load and then reads what the loaded event left in Events,
// Loaded and LoadedRoot.
class FileTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string prog = User.Tmp.Path() + "/prog/";
        std::filesystem::create_directories(prog);
        orvik::SetProgramFolder(prog);
        FOldShort = orvik::AppShortName;
        FOldVendor = orvik::VendorName;
        orvik::AppShortName = "orvik";
        orvik::VendorName = "Pelmora";
        // Cleared after the names are set, because cached values may have been worked out from the
        // old ones.
        orvik::ClearIniCache();
        orvik::ResetUserDataFolderCache();
        orvik::SetSharedStateObject(nullptr);
        // Collects messages in Errors, so that a test can check them.
        orvik::SetErrorBoxHook([this](const std::string& message, const std::string&) { Errors.push_back(message); });
        orvik::RegisterAppEvent(orvik::FileTypesLoadedEvent(),
                                orvik::AppEventProc(this, "loaded", [this](void* data, bool&, int&) {
                                    auto* d = static_cast<orvik::TCommandsLoadData*>(data);
                                    ++Events;
                                    // Runs before the copies below, so changes it makes to the
                                    // data show up in Loaded and LoadedRoot.
                                    if (OnLoaded) OnLoaded(*d);
                                    Loaded = d->Commands;
                                    LoadedRoot = d->Root.name();
                                }));
        // Depends on the folder and names set above, so it is worked out only now.
        XmlPath = orvik::GetFileTypesXmlPath();
        orvik::FreeFileTypes();
    }
    void TearDown() override {
        // The handler and the error hook capture this object, so both are removed before it goes
        // away.
        orvik::UnregisterAppEventObject(this);
        orvik::SetErrorBoxHook(nullptr);
        orvik::FreeFileTypes();
        orvik::SetSharedStateObject(nullptr);
        orvik::ClearIniCache();
        orvik::ResetUserDataFolderCache();
        orvik::SetProgramFolder("");
        orvik::AppShortName = FOldShort;
        orvik::VendorName = FOldVendor;
    }
    // Writes "FileTypes.xml" and loads the registry from it; Modified as the load reports it.
    bool Load(const std::string& xml, bool reportErrors = true) {
        TIsolatedUser::WriteFile(XmlPath, xml);
        bool modified = false;
        orvik::ReloadFileTypes(modified, reportErrors);
        return modified;
    }
    // Reads the file back from disk, so a test sees what was really written.
    std::string Saved() const { return TIsolatedUser::ReadFile(XmlPath); }

    TIsolatedUser User;
    std::string XmlPath;
    std::vector<std::string> Errors;
    int Events = 0;
    orvik::TCommandInfoArray Loaded;
    std::string LoadedRoot;
    std::function<void(orvik::TCommandsLoadData&)> OnLoaded;

private:
    std::string FOldShort, FOldVendor;
};
