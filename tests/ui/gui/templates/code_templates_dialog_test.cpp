/*
 * Drives the code template dialog through its widgets and compares the template files on disk with
 * the expected text. Each test first queues its clicks with WhenModal and then calls
 * ShowCodeTemplates, which blocks while the dialog is open, so file checks come after that call
 * returns. In a file, a template is a "name|comment" line followed by body lines that each start
 * with "=". The fixture answers message boxes itself and keeps their texts for the tests to read.
 */
#include "ui/gui/templates/code_templates_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "editor/gui/snippets/auto_complete.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/highlighters/javascript.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "support/modal_helpers.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "foundation/files/atomic_file_testing.h"

namespace orvik::test {
namespace {

class CodeTemplatesTest : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Short;
    std::vector<std::string> Messages;

    void SetUp() override {
        // Answering mrOk at once keeps a message box from waiting for a user. The lambda captures
        // this, so TearDown has to drop it before the fixture is destroyed.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            return mrOk;
        };
    }
    void TearDown() override {
        DialogHooks().MessageDlg = nullptr;
        // Puts back the default file hooks, so a CanRead replaced by one test cannot reach the
        // next, even when a failed ASSERT left the test body early.
        GetAtomicFileHooks() = AtomicFileHooks();
    }
    static std::string Js() { return GetUserTemplateFolder() + "jscript.tm"; }
    static std::string Py() { return GetUserTemplateFolder() + "python.tm"; }
    // The match is on the start of the entry's text. Setting the index from code does not emit the
    // combo box's activated signal, so cmbHLSelect is called directly afterwards. A failed ASSERT
    // leaves just this helper, not the calling test.
    static void SelectLanguage(TfrmTemp* d, const std::string& name) {
        const int i = d->cmbHL->findText(QString::fromStdString(name), Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << name;
        d->cmbHL->setCurrentIndex(i);
        d->cmbHLSelect();
    }
    static std::vector<std::string> Items(TfrmTemp* d) {
        std::vector<std::string> r;
        for (int i = 0; i < d->lstTemplates->count(); ++i) r.push_back(d->lstTemplates->item(i)->text().toStdString());
        return r;
    }
    // Selecting all first makes the keystrokes replace the old text; an empty text would therefore
    // leave the field as it was. Key events also make QLineEdit emit textEdited, which setText
    // does not.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(CodeTemplatesTest, NewTemplateGetsItsIndexAsKeyAndTheFileItsFolder) {
    // With the folder gone, Apply has to create it before it can write the file.
    std::filesystem::remove_all(GetUserTemplateFolder());
    bool seen = false;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmTemp*>(w);
        ASSERT_TRUE(d);
        seen = true;
        EXPECT_EQ(d->windowTitle().toStdString(), "Code Templates");
        EXPECT_FALSE(d->btnInsert->isVisible()) << "no target editor";
        EXPECT_EQ(d->cmbHL->count(), 13);
        SelectLanguage(d, "Javascript");
        EXPECT_TRUE(Items(d).empty());
        QTest::mouseClick(d->btnAdd, Qt::LeftButton);
        EXPECT_EQ(Items(d), (std::vector<std::string>{"new  -  "}));
        Type(d->edName, "fx");
        Type(d->edComment, "a function");
        // The "|" marks where the caret goes after an insertion; it is stored in the file like any
        // other character of the body.
        d->TemplateEditor->SetText("function |() {\n}");
        QTest::mouseClick(d->btnApply, Qt::LeftButton);
        EXPECT_EQ(d->Templates()->Names[0], "0") << "the key is the index";
    });
    ShowCodeTemplates(nullptr, true);
    // Without this flag the test would pass over the dialog checks unnoticed if the callback had
    // not run.
    ASSERT_TRUE(seen);
    EXPECT_EQ(TIsolatedUser::ReadFile(Js()), "fx|a function\n=function |() {\n=}\n");
}

TEST_F(CodeTemplatesTest, DeleteSwitchLanguagesApplyAndCancel) {
    TIsolatedUser::WriteFile(Js(), "a|one\n=A\nb|two\n=B\nc|three\n=C\n");
    TIsolatedUser::WriteFile(Py(), "d|four\n=D\n");
    const std::string js = TIsolatedUser::ReadFile(Js()), py = TIsolatedUser::ReadFile(Py());

    // Edits in two languages, then Cancel: nothing written.
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmTemp*>(w);
        SelectLanguage(d, "Javascript");
        // Edits go to the selected row, so the row is chosen before typing. They stay in memory
        // per language, which is why the first list still shows "changed" after the trip to
        // Python.
        d->lstTemplates->setCurrentRow(0);
        Type(d->edComment, "changed");
        SelectLanguage(d, "Python");
        EXPECT_EQ(Items(d), (std::vector<std::string>{"d  -  four"}));
        Type(d->edComment, "changed too");
        SelectLanguage(d, "Javascript");
        EXPECT_EQ(Items(d)[0], "a  -  changed") << "kept while switching";
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    ShowCodeTemplates(nullptr, true);
    EXPECT_EQ(TIsolatedUser::ReadFile(Js()), js);
    EXPECT_EQ(TIsolatedUser::ReadFile(Py()), py);

    // Delete b; c stays itself when edited afterwards; both languages are saved by Apply.
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmTemp*>(w);
        SelectLanguage(d, "Javascript");
        d->lstTemplates->setCurrentRow(1);
        QTest::mouseClick(d->btnDelete, Qt::LeftButton);
        EXPECT_EQ(Items(d), (std::vector<std::string>{"a  -  one", "c  -  three"}));
        // Deleting row 1 of three moves c from row 2 to row 1 and selects it. The comment typed
        // next must land in c, not in the slot b had.
        EXPECT_EQ(d->lstTemplates->currentRow(), 1);
        EXPECT_EQ(d->edName->text().toStdString(), "c");
        Type(d->edComment, "third");
        SelectLanguage(d, "Python");
        Type(d->edName, "dd");
        QTest::mouseClick(d->btnApply, Qt::LeftButton);
    });
    ShowCodeTemplates(nullptr, true);
    // Python was the language on display when Apply was clicked, yet the Javascript edits are
    // written as well.
    EXPECT_EQ(TIsolatedUser::ReadFile(Js()), "a|one\n=A\nc|third\n=C\n");
    EXPECT_EQ(TIsolatedUser::ReadFile(Py()), "dd|four\n=D\n");
}

TEST_F(CodeTemplatesTest, InsertWritesIntoTheTargetAsTypingTheNameDoes) {
    TIsolatedUser::WriteFile(Js(), "log|console.log\n=console.log(|);\nif|if\n=if (|) {\n=\tx;\n=}\n");
    std::unique_ptr<TqxSynEdit> target(CreateEditorControl(nullptr, alNone, true));
    target->SetUseTabs(false);
    target->SetIndentSize(2);
    target->SetText("  ");
    // Puts the caret behind the two spaces, where the template is inserted and whose indentation
    // its later lines take over.
    target->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmTemp*>(w);
        EXPECT_FALSE(d->btnInsert->isHidden()) << "shown with a target";
        SelectLanguage(d, "Javascript");
        d->lstTemplates->setCurrentRow(1);
        QTest::mouseClick(d->btnInsert, Qt::LeftButton);
    });
    ShowCodeTemplates(target.get(), true);
    // The first body line follows the two existing spaces. The second gets those two plus two for
    // its tab, making four before "x;", and the closing brace gets two.
    EXPECT_EQ(target->GetText(), "  if () {\n    x;\n  }");
    // The caret lands where "|" stood: two spaces plus the four characters of "if (" make 6.
    EXPECT_EQ(target->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 6);

    // The same as the name typed and the template key pressed.
    std::unique_ptr<TqxSynEdit> typed(CreateEditorControl(nullptr, alNone, true));
    typed->SetUseTabs(false);
    typed->SetIndentSize(2);
    typed->SetText("  if");
    typed->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    TqxAutoComplete store;
    store.LoadFromFile(Js());
    store.OnPrepareBody = [](TqxAutoComplete&, std::string& body) {
        // Expands each tab to two spaces to match the indent size of 2. The loop ends because the
        // replacement holds no tab.
        for (size_t p; (p = body.find('\t')) != std::string::npos;) body.replace(p, 1, "  ");
    };
    // Here the name "if" is already in the text and is replaced by the body, so both routes must
    // end in the same text.
    store.ExecuteCompletion("if", typed.get());
    EXPECT_EQ(typed->GetText(), target->GetText());
}

TEST_F(CodeTemplatesTest, UnreadableOrForeignFilesAreReportedAndKept) {
    TIsolatedUser::WriteFile(Js(), "a|one\n=A\n");
    TIsolatedUser::WriteFile(Py(), "[d]\nbody\n");
    const std::string js = TIsolatedUser::ReadFile(Js()), py = TIsolatedUser::ReadFile(Py());
    // Simulates a read failure for one file by name, without depending on file permissions.
    GetAtomicFileHooks().CanRead = [](const std::string& f) { return GetFileName(f) != "jscript.tm"; };
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmTemp*>(w);
        SelectLanguage(d, "Javascript");
        EXPECT_TRUE(Items(d).empty());
        // With Add disabled, no new list can be started in place of contents that could not be
        // read.
        EXPECT_FALSE(d->btnAdd->isEnabled());
        SelectLanguage(d, "Python");
        QTest::mouseClick(d->btnApply, Qt::LeftButton);
    });
    ShowCodeTemplates(nullptr, true);
    GetAtomicFileHooks() = AtomicFileHooks();
    EXPECT_EQ(TIsolatedUser::ReadFile(Js()), js);
    EXPECT_EQ(TIsolatedUser::ReadFile(Py()), py);
    // One message per file, in the order the languages were selected. ASSERT guards the indexing
    // below.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_NE(Messages[0].find("jscript.tm"), std::string::npos);
    EXPECT_NE(Messages[1].find("python.tm"), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
