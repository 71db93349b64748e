// A code tool's messages frame checks its shown file again when the tool's configuration file
// changes, listens only to the configuration it was last given, and stops listening when it goes.
#include "widgets/messages/code_tool_frame.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <chrono>
#include <filesystem>
#include <memory>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"
#include "foundation/tools/tool_config_files.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

const char* kRc = ".orvikRecheckrc";
const char* kOtherRc = ".orvikOtherrc";

// The application timer's tick on a thread of its own; the main thread serves the synchronised calls.
class TTickThread : public TThread {
protected:
    void Execute() override { FireAppEvent(AppEventTimerTick, this); }
};

void Tick() {
    TTickThread t;
    t.Start();
    t.WaitFor();
    while (CheckSynchronize()) {}
}

class CodeToolFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        CodeModelStartUp();
        CreateLangsFilesList();
        Root = User.Tmp.Path() + "/w";
        fs::create_directories(Root + "/a");
        Script = Root + "/a/app.js";
        TIsolatedUser::WriteFile(Script, "var a = 1;\n");
    }
    void TearDown() override {
        FreeLangsFilesList();
        FreeFileTypes();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // A project file whose libraries may be checked again (the cache queues only those).
    IPtr<ILangsFile> Model() {
        IPtr<ILangsFile> file;
        GetLangsFilesList()->GetFile(Script, 0, file);
        EXPECT_TRUE(file);
        if (file) file->SetFlag(4, true);
        return file;
    }
    // Rewrites the configuration and moves its time on, so that the change shows whatever the clock's grain.
    static void Edit(const std::string& name, const std::string& text) {
        auto before = fs::exists(name) ? fs::last_write_time(name) : fs::file_time_type::clock::now();
        TIsolatedUser::WriteFile(name, text);
        fs::last_write_time(name, before + std::chrono::seconds(2));
    }
    static bool Queued(const IPtr<ILangsFile>& file) {
        TLangsFilesList* cache = GetLangsFilesList();
        return file->HasFlag(1) && cache->HasRecheckFiles();
    }
    static void Unqueue(const IPtr<ILangsFile>& file) {
        GetLangsFilesList()->ClearRecheckQueue();
        file->SetFlag(1, false);
    }

    TIsolatedUser User;
    std::string Root, Script;
};

TEST_F(CodeToolFrameTest, AChangedConfigurationChecksTheShownFileAgain) {
    IPtr<ILangsFile> file = Model();
    ASSERT_TRUE(file);
    const std::string rc = Root + "/a/" + kRc;
    TIsolatedUser::WriteFile(rc, "one");
    TCustomConfigFile config("tool", kRc);
    const std::string otherRc = Root + "/a/" + kOtherRc;
    TIsolatedUser::WriteFile(otherRc, "x");
    TCustomConfigFile other("other", kOtherRc);
    EXPECT_EQ(config.GetConfigTextFor(Script), "one");
    EXPECT_EQ(other.GetConfigTextFor(Script), "x");
    auto frame = std::make_unique<TCodeToolMsgFrame>();
    frame->SetTool(&config);

    // Nothing shown: a change checks nothing.
    Tick();
    Edit(rc, "two");
    Tick();
    Tick();
    EXPECT_FALSE(Queued(file)) << "no shown file";

    frame->AddFileMessages("msg", Script, 0, true, true);
    ASSERT_EQ(frame->CurrentFile, Script);
    Edit(rc, "three");
    Tick();
    Tick();
    EXPECT_TRUE(Queued(file)) << "the shown file waits for its check";
    IPtr<ILangsFile> popped;
    ASSERT_TRUE(GetLangsFilesList()->PopRecheckFile(popped));
    EXPECT_EQ(popped.get(), file.get()) << "at the front of the queue";
    Unqueue(file);

    // Given another configuration, the frame no longer hears the first.
    frame->SetTool(&other);
    Edit(rc, "four");
    Tick();
    Tick();
    EXPECT_FALSE(Queued(file)) << "the first configuration is not heard any more";
    Edit(otherRc, "y");
    Tick();
    Tick();
    EXPECT_TRUE(Queued(file)) << "the new one is";
    Unqueue(file);
    frame->SetTool(nullptr);
    Edit(otherRc, "z");
    Tick();
    Tick();
    EXPECT_FALSE(Queued(file)) << "no configuration, no check";

    // A frame that went hears nothing.
    frame->SetTool(&config);
    frame.reset();
    Edit(rc, "six");
    Tick();
    Tick();
    EXPECT_FALSE(Queued(file));
}

// The program may free its code tools before the window's frames: the frame then forgets the tool
// instead of reaching into it (its menu, its going).
TEST_F(CodeToolFrameTest, AFrameOutlivingItsToolForgetsIt) {
    auto config = std::make_unique<TCustomConfigFile>("tool", kRc);
    auto frame = std::make_unique<TCodeToolMsgFrame>();
    frame->SetTool(config.get());
    EXPECT_EQ(frame->LiveConfigFile(), config.get());
    frame->PopupMenu1Popup();
    EXPECT_FALSE(frame->PopupMenu1->actions().isEmpty());
    config.reset();
    EXPECT_EQ(frame->LiveConfigFile(), nullptr);
    frame->PopupMenu1Popup();
    EXPECT_TRUE(frame->PopupMenu1->actions().isEmpty());
    EXPECT_EQ(frame->EditConfigIn(Root), "");
    frame.reset();  // without the tool to stop listening to
}

}  // namespace
}  // namespace orvik::test
