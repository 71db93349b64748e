// A fresh user for the shell's tests: HOME, the XDG folders, PATH and the registry store in a
// temporary folder, the program's identity, and a program folder of its own ("prog/").
#pragma once

#include <string>

#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "shell/startup/app_identity.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

class TShellUser {
public:
    TShellUser() {
        User.Env.Set("XDG_RUNTIME_DIR", User.Tmp.Path());
        orvik::InitOrvikIdentity();
        orvik::ResetUserDataFolderCache();
        orvik::ClearIniCache();
        Prog = User.Tmp.Path() + "/prog/";
        orvik::SetProgramFolder(Prog);
        orvik::DeleteTempFilesAtExit = true;
        orvik::AppState &= static_cast<uint16_t>(~orvik::asCommandLineMode);
    }
    ~TShellUser() {
        orvik::SetProgramFolder("");
        orvik::DeleteTempFilesAtExit = true;
        orvik::AppState &= static_cast<uint16_t>(~orvik::asCommandLineMode);
    }
    TShellUser(const TShellUser&) = delete;
    TShellUser& operator=(const TShellUser&) = delete;

    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::string Prog;
};
