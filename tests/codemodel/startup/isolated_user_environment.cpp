// Every code-model test runs as a user of its own: the language options read and write their
// settings in the user's settings file, which must never be the developer's own.
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TIsolatedUserEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        FUser = std::make_unique<TIsolatedUser>();
        orvik::ResetUserDataFolderCache();
    }
    void TearDown() override {
        orvik::ClearIniCache();
        FUser.reset();
        orvik::ResetUserDataFolderCache();
    }

private:
    std::unique_ptr<TIsolatedUser> FUser;
};

[[maybe_unused]] ::testing::Environment* const IsolatedUser =
    ::testing::AddGlobalTestEnvironment(new TIsolatedUserEnvironment);

}  // namespace
