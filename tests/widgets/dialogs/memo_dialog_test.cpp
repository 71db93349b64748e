/*
 * Runs the modal memo dialog without a user, for editing a file and for editing a string. Each
 * test queues its reply first, because the dialog call returns only after a button closes the
 * memo. The reply then works on the memo's widgets from inside the modal loop, and the test checks
 * the returned flag, the string or the file's bytes.
 */
#include "widgets/dialogs/text_file_dialog.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/stat.h>

#include "foundation/core/helpers.h"
#include "support/modal_helpers.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

struct Memo : ::testing::Test {
    TIsolatedUser User;
    // Initialised from User, so it must stay declared after it.
    std::string Dir = User.Tmp.Path();
    // Answers the memo: sets its text (unless null), then presses OK or Cancel.
    static void Answer(const char* text, bool ok, std::string* shown = nullptr) {
        // Copies the pointers and not what they point to, because the callback runs after Answer
        // has returned. The text and the shown string must therefore live until the dialog call
        // ends.
        WhenModal([=](QWidget* w) {
            auto* memo = static_cast<TfrmMemo*>(w);
            // Read before the text is replaced, so it holds what the dialog itself loaded.
            if (shown) *shown = memo->Memo1->toPlainText().toStdString();
            if (text) memo->Memo1->setPlainText(QString::fromUtf8(text));
            (ok ? memo->btnOK : memo->btnCancel)->click();
        });
    }
};

TEST_F(Memo, CancelLeavesTextAndFileAlone) {
    const std::string file = Dir + "/list.txt";
    TIsolatedUser::WriteFile(file, "one\n");
    Answer("changed", false);
    EXPECT_FALSE(EditTextFileDialog(file, "List"));
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "one\n");
    std::string text = "keep";
    Answer("changed", false);
    EXPECT_FALSE(MemoDialog(text, TMemoOptions()));
    EXPECT_EQ(text, "keep");
}

TEST_F(Memo, SortedLinesInTheMemoAndTheFile) {
    const std::string file = Dir + "/list.txt";
    TIsolatedUser::WriteFile(file, "b\r\na\r\n");
    std::string shown;
    Answer(nullptr, true, &shown);
    EXPECT_TRUE(EditTextFileDialog(file, "List"));
    // b still stands before a in the memo, so the sorting happens after OK, on the way to the
    // file.
    EXPECT_EQ(shown, "b\na\n");
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "a\r\nb\r\n") << "the file's own line breaks are kept";
}

TEST_F(Memo, AFileInAnotherEncodingKeepsIt) {
    const std::string file = Dir + "/latin.txt";
    // The single bytes e9 and ef are not valid UTF-8 here. The memo must show them as the two-byte
    // forms c3 a9 and c3 af, and the save must turn them back.
    TIsolatedUser::WriteFile(file, "caf\xe9\nna\xefve\n");
    std::string shown;
    Answer(nullptr, true, &shown);
    EXPECT_TRUE(EditTextFileDialog(file, "List"));
    EXPECT_EQ(shown, "caf\xc3\xa9\nna\xc3\xafve\n");
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "caf\xe9\nna\xefve\n");
}

TEST_F(Memo, AMissingFileIsCreatedWhenTheMemoHoldsText) {
    // Neither new nor sub exists, so the save has to make the folders as well.
    const std::string file = Dir + "/new/sub/list.txt";
    Answer("z\ny", true);
    EXPECT_TRUE(EditTextFileDialog(file, "List"));
    // The lines are sorted, and no line break is added at the end.
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "y\nz");
    const std::string empty = Dir + "/none.txt";
    Answer("", true);
    EXPECT_TRUE(EditTextFileDialog(empty, "List"));
    // OK on an empty memo counts as success but makes no file.
    EXPECT_FALSE(std::filesystem::exists(empty));
}

TEST_F(Memo, AFailedSaveIsReportedAndKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string dir = Dir + "/ro";
    const std::string file = dir + "/list.txt";
    // Written while the folder still accepts files. The chmod below changes the folder alone and
    // not list.txt, so what fails is a save that needs to write into the folder.
    TIsolatedUser::WriteFile(file, "old\n");
    ::chmod(dir.c_str(), 0555);
    std::string reported;
    SetErrorBoxHook([&](const std::string& m, const std::string&) { reported = m; });
    Answer("new\n", true);
    EXPECT_FALSE(EditTextFileDialog(file, "List"));
    // The hook refers to the local string, so it is cleared while that string still exists.
    SetErrorBoxHook(nullptr);
    ::chmod(dir.c_str(), 0755);
    EXPECT_FALSE(reported.empty());
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "old\n");
}

TEST_F(Memo, TextResultsAndTheAddButton) {
    std::string text = "first";
    Answer("\n\n  a\nb  \n\n", true);
    EXPECT_TRUE(MemoDialog(text, TMemoOptions()));
    // Blank lines and spaces are trimmed at both ends of the whole text.
    EXPECT_EQ(text, "a\nb");

    TMemoOptions options;
    options.ShowAdd = true;
    options.Caption = "Names";
    std::string seen;
    // The callback edits the memo's text through the reference, and returning true puts the result
    // back into the memo.
    options.OnAdd = [&](std::string& t) {
        seen = t;
        t += "\nadded";
        return true;
    };
    std::string caption, result;
    bool addVisible = false;
    // Answer cannot press Add, so this callback does it, and reads the caption and the button's
    // visibility while the dialog is up.
    WhenModal([&](QWidget* w) {
        auto* memo = static_cast<TfrmMemo*>(w);
        caption = memo->windowTitle().toStdString();
        addVisible = memo->btnAdd->isVisible();
        memo->btnAdd->click();
        result = memo->Memo1->toPlainText().toStdString();
        memo->btnOK->click();
    });
    text = "x";
    EXPECT_TRUE(MemoDialog(text, options));
    EXPECT_EQ(caption, "Names");
    EXPECT_TRUE(addVisible);
    EXPECT_EQ(seen, "x");
    EXPECT_EQ(result, "x\nadded");
    // x stays before added, so a memo on a string is not sorted here as a file's lines are.
    EXPECT_EQ(text, "x\nadded");
}

}  // namespace
}  // namespace orvik::test
