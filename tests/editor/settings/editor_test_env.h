// A fixture for the editor's widget tests: a user of their own (HOME and XDG folders in a fresh
// temporary folder), an empty ini cache and no remembered editor colours before and after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor/settings/highlighter_colors.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "platform/synedit/text_lines.h"
#include "support/user_env_fixture.h"

class TEditorEnv : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        orvik::ClearIniCache();
        orvik::FinalizeHighlighterColors();
        orvik::ResetUserDataFolderCache();
    }
    // The common settings file with Text as its content (written before anything caches it).
    std::string WriteCommonIni(const std::string& text) {
        const std::string name = orvik::GetVendorCommonIniFileName();
        TIsolatedUser::WriteFile(name, text);
        return name;
    }
    std::string WriteHlIni(const std::string& text) {
        const std::string name = orvik::GetHighlighterIniFileName();
        TIsolatedUser::WriteFile(name, text);
        return name;
    }

    TIsolatedUser User;
};
