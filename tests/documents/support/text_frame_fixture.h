// The set-up of the text frame tests: a user of their own (HOME and XDG_* in a fresh folder), the
// code model started, the test main window, and helpers for files and the frames' editors.
#pragma once

#include <gtest/gtest.h>

#include <Qsci/qsciscintillabase.h>

#include <string>

#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "documents/gui/frames/status_panels.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "support/scoped_test_user.h"
#include "documents/support/test_main_form.h"
#include "support/user_env_fixture.h"
#include "foundation/files/atomic_file_testing.h"

namespace orvik::test {

class TextFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        CodeModelStartUp();
        ResolverStartUp();
        SetErrorBoxHook([this](const std::string& message, const std::string&) { Errors.push_back(message); });
        Form = std::make_unique<TTestMainForm>();
        Folder = User.Tmp.Path() + "/files";
    }
    void TearDown() override {
        Form.reset();
        SetErrorBoxHook(nullptr);
        GetAtomicFileHooks() = AtomicFileHooks();
        TextFrameHooks() = TTextFrameHooks();
        ResolverShutDown();
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Folder + "/" + name;
        TIsolatedUser::WriteFile(path, bytes);
        return path;
    }
    std::string Path(const std::string& name) const { return Folder + "/" + name; }
    static std::string Read(const std::string& path) { return TIsolatedUser::ReadFile(path); }

    static std::string Panel(TfmeChild* f, int i) { return f->StatusBar()->PanelText(i); }
    static long Sci(TfmeChild* f, unsigned msg, unsigned long w = 0, long l = 0) { return f->Editor()->Sci(msg, w, l); }
    // Types Text at the caret as the user does (one undo step per character run).
    static void Type(TfmeChild* f, const std::string& text) {
        f->Editor()->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, text.c_str());
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TTestMainForm> Form;
    std::string Folder;
    std::vector<std::string> Errors;
};

}  // namespace orvik::test
