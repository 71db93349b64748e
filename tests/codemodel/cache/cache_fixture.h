// A parsed-file cache installed for one test, in a user folder of its own (so "FilesInfo.ini" is
// fresh), with a count of the library checks it was asked for.
#pragma once

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/code_model_fixture.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>

namespace orvik::test {

class TCountingCache : public TLangsFilesList {
public:
    std::atomic<int> Checks{0};
    void CheckFileLibraries(const IPtr<ILangsFile>& file, bool force) override { ++Checks; }
};

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        CaseOpts();
        auto cache = std::make_unique<TCountingCache>();
        Cache = cache.get();
        InstallLangsFilesList(std::move(cache));
        Folder = User.Tmp.Path() + "/src/";
    }
    void TearDown() override {
        FreeLangsFilesList();
        WaitForPostedEvents();
    }
    // A real file in the test's source folder; its full name.
    std::string Write(const std::string& name, const std::string& text) {
        TIsolatedUser::WriteFile(Folder + name, text);
        return Folder + name;
    }
    IPtr<ILangsFile> Get(const std::string& name, int32_t flags = 0) {
        IPtr<ILangsFile> f;
        Cache->GetFile(name, flags, f);
        return f;
    }
    static IPtr<ILangsFileItems> Items(const IPtr<ILangsFile>& f) {
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        return items;
    }
    // Posted events hold their files until they are delivered.
    static void WaitForPostedEvents() {
        while (detail::AppEventDeliveryThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    TIsolatedUser User;
    TCountingCache* Cache = nullptr;
    std::string Folder;
    TScopedTestUser TestUser;
};

}  // namespace orvik::test
