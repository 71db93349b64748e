// The program's short name "orvik" for one test, with the ini cache and the user-folder cache
// emptied on the way in and on the way out, and the old name put back. Declare it after the
// test's TIsolatedUser, so that the folders it resets are that user's.
#pragma once

#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"

#include <string>

class TScopedTestUser {
public:
    TScopedTestUser() : FOldShort(orvik::AppShortName) {
        orvik::AppShortName = "orvik";
        orvik::ClearIniCache();
        orvik::ResetUserDataFolderCache();
    }
    ~TScopedTestUser() {
        orvik::ClearIniCache();
        orvik::ResetUserDataFolderCache();
        orvik::AppShortName = FOldShort;
    }
    TScopedTestUser(const TScopedTestUser&) = delete;
    TScopedTestUser& operator=(const TScopedTestUser&) = delete;

private:
    std::string FOldShort;
};
