// The encoding dialog on real files: the preview through another encoding, conversion to the
// Unicode forms, and a write that fails.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <filesystem>

#include "documents/gui/encoding/encoding_dialog.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/helpers.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "support/modal_helpers.h"

using namespace orvik;

namespace {

// The tests run the modal encoding dialog on files in a temporary folder. ShowEncodingDialog does
// not return until the dialog closes, so each test first hands WhenModal a callback that works the
// controls and ends with Cancel or OK. The outcome is then read from the return value, the
// encoding name passed by reference and the file itself. Convert only changes the dialog's
// encoding; the file is written on OK.
class EncodingDialog : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string f = User.Tmp.Path() + "/" + name;
        TIsolatedUser::WriteFile(f, bytes);
        return f;
    }
    // The cast is unchecked: it holds only while the modal widget is the encoding dialog.
    static TfrmEncoding* Dlg(QWidget* w) { return static_cast<TfrmEncoding*>(w); }
    static std::vector<std::string> Targets(TfrmEncoding* d) {
        std::vector<std::string> out;
        for (int i = 0; i < d->lst2->count(); ++i) out.push_back(d->lst2->item(i)->text().toStdString());
        return out;
    }
    // TargetNames holds internal names such as "ucs2le" while lst2 shows captions, and the same
    // index serves both. A name not on offer leaves the selection as it was.
    static void SelectTarget(TfrmEncoding* d, const std::string& name) {
        for (size_t i = 0; i < d->TargetNames.size(); ++i)
            if (d->TargetNames[i] == name) d->lst2->setCurrentRow(int(i));
    }

    TIsolatedUser User;
    TScopedTestUser Short;
};

TEST_F(EncodingDialog, Utf8FileOffersTheOtherThreeForms) {
    const std::string f = Write("a.txt", "abc\n");
    std::string enc = "utf8";
    std::string current;
    std::vector<std::string> targets;
    // The callback copies what it sees into locals, which are compared after the dialog has
    // closed.
    WhenModal([&](QWidget* w) {
        current = Dlg(w)->lst1->currentItem()->text().toStdString();
        targets = Targets(Dlg(w));
        Dlg(w)->btnCancel->click();
    });
    EXPECT_FALSE(ShowEncodingDialog(enc, f, 0));
    EXPECT_EQ(current, "UTF-8");
    // The file's present form, UTF-8, is left out of the targets.
    EXPECT_EQ(targets, (std::vector<std::string>{"UTF-8 With BOM", "Unicode Little Endian", "Unicode Big Endian"}));
    EXPECT_EQ(enc, "utf8");
}

TEST_F(EncodingDialog, CodePageChangesOnlyThePreviewAndKeepsTheTopLine) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += "caf\xE9 " + std::to_string(i) + "\n";
    const std::string f = Write("b.txt", bytes);
    std::string enc = "utf8";
    long topAfter = -1;
    std::string line;
    WhenModal([&](QWidget* w) {
        TfrmEncoding* d = Dlg(w);
        d->Preview->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 50UL);
        d->SelectEncoding("cp1252");
        topAfter = d->Preview->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        line = d->Preview->GetLineText(3);
        EXPECT_EQ(d->Encoding, "cp1252");
        EXPECT_EQ(TIsolatedUser::ReadFile(f), bytes);
        d->btnCancel->click();
    });
    EXPECT_FALSE(ShowEncodingDialog(enc, f, 0));
    EXPECT_EQ(topAfter, 50);
    // The preview hands its text back as UTF-8, so the one byte E9 has become C3 A9.
    EXPECT_EQ(line, "caf\xC3\xA9 3");
    EXPECT_EQ(TIsolatedUser::ReadFile(f), bytes);
    EXPECT_EQ(enc, "utf8");
}

TEST_F(EncodingDialog, ConvertToUnicodeFormsAndOk) {
    // The expected UTF-16 strings give their length, 6, because they contain zero bytes that would
    // otherwise end them: a two-byte mark, then two bytes each for "a" and "é". The last two rows
    // start with a mark already present: it is not doubled for "utf8bom" and is removed for
    // "utf8".
    struct TCase {
        std::string Start, StartEncoding, Target, Expected;
    } cases[] = {
        {"a\xC3\xA9", "utf8", "ucs2le", std::string("\xFF\xFE" "a\0\xE9\0", 6)},
        {"a\xC3\xA9", "utf8", "ucs2be", std::string("\xFE\xFF\0a\0\xE9", 6)},
        {"ab", "utf8", "utf8bom", "\xEF\xBB\xBF" "ab"},
        {"\xEF\xBB\xBF" "ab", "utf8", "utf8bom", "\xEF\xBB\xBF" "ab"},
        {"\xEF\xBB\xBF" "ab", "utf8bom", "utf8", "ab"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Target + " from " + c.StartEncoding);
        const std::string f = Write("c.txt", c.Start);
        std::string enc = c.StartEncoding;
        WhenModal([&](QWidget* w) {
            SelectTarget(Dlg(w), c.Target);
            Dlg(w)->btnConvert->click();
            EXPECT_EQ(Dlg(w)->Encoding, c.Target);
            // Checked between Convert and OK: the bytes on disk are still the starting ones.
            EXPECT_EQ(TIsolatedUser::ReadFile(f), c.Start);
            Dlg(w)->btnOK->click();
        });
        EXPECT_TRUE(ShowEncodingDialog(enc, f, 0));
        EXPECT_EQ(enc, c.Target);
        EXPECT_EQ(TIsolatedUser::ReadFile(f), c.Expected);
    }
}

TEST_F(EncodingDialog, UnknownNameLeavesUtf8AndNoSelection) {
    const std::string f = Write("d.txt", "x");
    std::string enc = "no-such-encoding";
    WhenModal([&](QWidget* w) {
        // An unknown name falls back to utf8 inside the dialog with no row selected, yet Cancel
        // leaves the caller's string untouched.
        EXPECT_EQ(Dlg(w)->Encoding, "utf8");
        EXPECT_EQ(Dlg(w)->lst1->currentRow(), -1);
        Dlg(w)->btnCancel->click();
    });
    EXPECT_FALSE(ShowEncodingDialog(enc, f, 0));
    EXPECT_EQ(enc, "no-such-encoding");
}

TEST_F(EncodingDialog, FailedWriteShowsTheErrorAndDoesNotAnswerTrue) {
    // A folder where the file should be: nothing can be written in its place.
    const std::string f = User.Tmp.Path() + "/e.txt";
    std::filesystem::create_directories(f);
    std::vector<std::string> errors;
    // The hook collects messages for counting; it is cleared after the dialog because it refers to
    // a local vector.
    SetErrorBoxHook([&](const std::string& m, const std::string&) { errors.push_back(m); });
    std::string enc = "utf8";
    bool stillOpen = false;
    WhenModal([&](QWidget* w) {
        SelectTarget(Dlg(w), "ucs2le");
        Dlg(w)->btnConvert->click();
        Dlg(w)->btnOK->click();
        // Read straight after OK: the failed write keeps the dialog open, so Cancel is needed to
        // end the modal call.
        stillOpen = w->isVisible();
        Dlg(w)->btnCancel->click();
    });
    EXPECT_FALSE(ShowEncodingDialog(enc, f, 0));
    SetErrorBoxHook(nullptr);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(enc, "utf8");
    EXPECT_TRUE(std::filesystem::is_directory(f));
}

}  // namespace
