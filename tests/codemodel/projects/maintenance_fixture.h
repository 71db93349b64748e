// The parsed-file cache with its own library checks and project handlers, a project in a fresh
// folder, an idle list and a clock that the test runs by hand.
#pragma once

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/projects/maintenance_hooks.h"
#include "codemodel/projects/project_events.h"
#include "foundation/core/active_project.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "support/code_model_fixture.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace orvik::test {

// Gives each test a new file cache, one project and an idle list and clock that move only when the
// test moves them. SetUp redirects the program folder into the temporary directory before it
// builds the cache, then installs the hooks. OpenProject, CloseProject and Tick reach the cache
// through application events, and work that the cache defers runs only when a test calls RunIdle
// or CheckSynchronize. TearDown frees the cache first, then removes the hooks and drains what is
// still queued before the old program folder returns.
class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        CaseOpts();
        FOldProgramFolder = GetProgramFolder();
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        CreateLangsFilesList();
        Cache = GetLangsFilesList();
        Root = User.Tmp.Path() + "/proj/";
        Project = std::make_shared<TProjectBase>();
        Project->SetFileName(Root + "site.prj");
        Project->SetRootDir(Root);
        // Both hooks capture this fixture, so TearDown must replace them before it is destroyed.
        // Handlers are stored by key, so adding one twice under the same key leaves a single
        // entry.
        SetIdleHook({[this](const void* key, TIdleProc proc) { Idle[key] = std::move(proc); },
                     [this](const void* key) { Idle.erase(key); }});
        SetTickHook([this] { return Now; });
    }
    void TearDown() override {
        SetActiveProject(nullptr);
        SetActiveProjectDir("");
        FreeLangsFilesList();
        SetIdleHook({});
        SetTickHook(nullptr);
        while (CheckSynchronize()) {
        }
        while (detail::AppEventDeliveryThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SetProgramFolder(FOldProgramFolder);
    }
    // Opens the project as the project model does: active, root recorded, events 18 and 20.
    void OpenProject() {
        SetActiveProject(Project);
        SetActiveProjectDir(Root);
        FireAppEvent(AppEventProjectOpening, Project.get());
        FireAppEvent(AppEventProjectOpened, Project.get());
    }
    void CloseProject() {
        // The event goes out while the project is still the active one. The recorded root folder
        // stays set until TearDown.
        FireAppEvent(AppEventProjectClosing, Project.get());
        SetActiveProject(nullptr);
    }
    void Tick() { FireAppEvent(AppEventTimerTick, nullptr); }
    // One idle pass: every handler on the list runs once.
    int RunIdle() {
        // A handler may take itself off Idle while it runs, which would invalidate an iterator
        // over the live map, so the pass walks a copy. The result counts that copy: a handler that
        // leaves during the pass still counts as one.
        std::map<const void*, TIdleProc> handlers = Idle;
        for (auto& [key, proc] : handlers) proc();
        return int(handlers.size());
    }
    IPtr<ILangsFile> Get(const std::string& name, int32_t flags = 0) {
        IPtr<ILangsFile> f;
        Cache->GetFile(name, flags, f);
        return f;
    }
    // A real file with one item in its items, up to date.
    IPtr<ILangsFile> Filled(const std::string& name) {
        TIsolatedUser::WriteFile(name, "var x;");
        IPtr<ILangsFile> f = Get(name);
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        items->GetObject()->ReadOnly = false;
        items->AddItem("x", -1, nullptr, ikVar);
        // Clearing both flags after the hand-made item means that a flag found set later was set
        // by the code under test.
        f->SetModified(false);
        f->SetChanged(false);
        return f;
    }
    static int ItemCount(const IPtr<ILangsFile>& f) {
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        // -1 keeps a missing store apart from an empty one.
        return items ? items->Count() : -1;
    }

    TIsolatedUser User;
    TLangsFilesList* Cache = nullptr;
    std::string Root;
    std::shared_ptr<TProjectBase> Project;
    std::map<const void*, TIdleProc> Idle;
    uint64_t Now = 1000000;
    TScopedTestUser TestUser;
    std::string FOldProgramFolder;
};

}  // namespace orvik::test
