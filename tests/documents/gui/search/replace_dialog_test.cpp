// The Find/Replace dialog, repeated searches, the replace prompt and the not-found notices on a
// real editor.
#include <gtest/gtest.h>

#include <fstream>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "documents/gui/search/editor_search.h"
#include "documents/gui/search/replace_dialog.h"
#include "documents/gui/search/replace_dialog_testing.h"
#include "documents/search/search_settings.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "support/modal_helpers.h"
#include "widgets/controls/history_combo.h"
#include "widgets/dialogs/confirm_replace_dialog.h"
#include "widgets/dialogs/dialog_hooks.h"

using namespace orvik;

namespace {

// Drives searches and replacements on a real editor through the dialog, the repeat command and the
// confirmation prompt, and checks the selection, the text and the notices. Search settings and
// notice hooks are global and carry over from one call to the next, so the fixture resets them on
// both sides of a test. The dialog call blocks, so the code that fills in and closes the dialog is
// queued with WhenModal beforehand. Further tests store the settings in ini files and show a
// failed search in a main window.
class SearchDialog : public testing::Test {
protected:
    void SetUp() override {
        ResetSearchSettings();
        SetNotFoundNoticeMode(0);
        SearchNoticeHooks() = TSearchNoticeHooks();
        // Each notice is recorded with a prefix naming its channel, so a test can check both the
        // text and the way it was shown.
        SearchNoticeHooks().Beep = [this] { ++Beeps; };
        SearchNoticeHooks().MessageBox = [this](const std::string& t) { Notices.push_back("box:" + t); };
        SearchNoticeHooks().PopupNotice = [this](const std::string& t) { Notices.push_back("tray:" + t); };
        SearchNoticeHooks().CaretHint = [this](const std::string& t, const QPoint& p, int ms) {
            Notices.push_back("hint:" + t + ":" + std::to_string(ms));
            HintPoint = p;
        };
        Ed = std::make_unique<TqxSynEdit>();
        Ed->resize(600, 400);
    }
    void TearDown() override {
        // These hooks hold a pointer to the fixture and must be gone before it is destroyed.
        SearchNoticeHooks() = TSearchNoticeHooks();
        DialogHooks().ConfirmReplace = nullptr;
        ResetSearchSettings();
    }
    // The ordered ends of the selection are read instead of anchor and caret, so the result does
    // not depend on the direction in which a match was selected.
    size_t SelStart() const { return size_t(Ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART)); }
    size_t SelEnd() const { return size_t(Ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)); }
    void Select(long a, long b) { Ed->SendScintilla(QsciScintillaBase::SCI_SETSEL, (unsigned long)a, b); }

    // Members are destroyed in reverse order, so the editor goes before the user environment
    // declared above it.
    TIsolatedUser User;
    TScopedTestUser Short;
    std::unique_ptr<TqxSynEdit> Ed;
    int Beeps = 0;
    std::vector<std::string> Notices;
    QPoint HintPoint;
};

// A copy of what the dialog shows, taken while it is open, so that the checks can run after the
// modal call has returned.
struct TDialogState {
    bool ReplaceMode = false, ReplaceEnabled = false, Selected = false;
    std::string Title, SearchText;
};

// The cast is unchecked, so this may be called only when the modal window is the replace dialog.
// The values are listed in the order of the struct's fields.
TDialogState Inspect(QWidget* w) {
    auto* d = static_cast<TTextReplaceDialog*>(w);
    return {d->ReplaceMode, d->chkReplaceWith->isEnabled(), d->chkSelected->isChecked(),
            d->windowTitle().toStdString(), d->cmbSearchText->Text()};
}

TEST_F(SearchDialog, OpensWithTheFormAndTextTheEditorGives) {
    struct TCase {
        const char* Name;
        bool ReadOnly, Replace;
        long SelA, SelB;
        bool ExpReplaceMode, ExpSelected;
        std::string ExpText;
    } cases[] = {
        {"read-only gets Find", true, true, 4, 4, false, false, "beta"},
        {"replace form", false, true, 4, 4, true, false, "beta"},
        {"one-line selection", false, false, 4, 7, false, false, "eta"},
        {"two-line selection", false, false, 2, 14, false, true, ""},
        {"caret off a word", false, false, 8, 8, false, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Ed->SetText("xx beta  \ngamma delta");
        Ed->setReadOnly(c.ReadOnly);
        Select(c.SelA, c.SelB);
        TDialogState st;
        WhenModal([&](QWidget* w) {
            st = Inspect(w);
            // A result of 2 is not an acceptance, so the call below has to return false.
            static_cast<QDialog*>(w)->done(2);
        });
        EXPECT_FALSE(ShowSearchDialog(c.Replace, Ed.get()));
        EXPECT_EQ(st.ReplaceMode, c.ExpReplaceMode);
        // The replace box depends on the editor being writable and not on the form: it is enabled
        // in the Find form too.
        EXPECT_EQ(st.ReplaceEnabled, !c.ReadOnly);
        EXPECT_EQ(st.Title, c.ExpReplaceMode ? "Replace" : "Find");
        EXPECT_EQ(st.Selected, c.ExpSelected);
        EXPECT_EQ(st.SearchText, c.ExpText);
    }
}

TEST_F(SearchDialog, EmptySearchTextClosesWithoutSearching) {
    Ed->SetText("  abc");
    Select(1, 1);
    WhenModal([](QWidget* w) {
        auto* d = static_cast<TTextReplaceDialog*>(w);
        d->cmbSearchText->SetText("");
        d->btnOK->click();
    });
    // True means that the dialog was accepted, not that something was found. With no text there is
    // neither a search nor a notice, and the caret stays at 1.
    EXPECT_TRUE(ShowSearchDialog(false, Ed.get()));
    EXPECT_TRUE(Notices.empty());
    EXPECT_EQ(Beeps, 0);
    EXPECT_EQ(SelStart(), 1u);
}

TEST_F(SearchDialog, EntireScopeThenFindNextFromTheCaret) {
    Ed->SetText("foo one foo two foo");
    Select(9, 9);
    // Set before the dialog opens, because its scope buttons are filled from the settings.
    SearchSettings().FromCursor = false;
    WhenModal([](QWidget* w) {
        auto* d = static_cast<TTextReplaceDialog*>(w);
        EXPECT_TRUE(d->optEntireScope->isChecked());
        d->cmbSearchText->SetText("foo");
        d->btnOK->click();
    });
    ASSERT_TRUE(ShowSearchDialog(false, Ed.get()));
    EXPECT_EQ(SelStart(), 0u);
    EXPECT_EQ(SelEnd(), 3u);
    EXPECT_TRUE(SearchSettings().Continue);
    Select(9, 9);
    // The matches are at 0, 8 and 16. The caret at 9 is already inside the second one, so the next
    // match forward is the one at 16.
    EXPECT_EQ(SearchAgain(Ed.get(), false, false), 1);
    EXPECT_EQ(SelStart(), 16u);

    // Backwards with the caret mid-text: the first search starts at the end.
    SearchSettings().Backwards = true;
    Select(9, 9);
    // No text is typed here: the caret stands in "foo", and the dialog offers that word. A
    // backward search from the caret would find 0, so the expected 16 proves that the whole text
    // is searched from its end.
    WhenModal([](QWidget* w) { static_cast<TTextReplaceDialog*>(w)->btnOK->click(); });
    ASSERT_TRUE(ShowSearchDialog(false, Ed.get()));
    EXPECT_EQ(SelStart(), 16u);
}

TEST_F(SearchDialog, SelectedTextOnlyServesOneSearch) {
    Ed->SetText("foo\nbar foo\nbaz\nfoo");
    // The range 4 to 15 holds only the "foo" at 8. The first one, at 0, lies before it and the
    // last one, at 16, behind it.
    Select(4, 15);  // "bar foo\nbaz"
    WhenModal([](QWidget* w) {
        auto* d = static_cast<TTextReplaceDialog*>(w);
        EXPECT_TRUE(d->chkSelected->isChecked());
        d->cmbSearchText->SetText("foo");
        d->btnOK->click();
    });
    ASSERT_TRUE(ShowSearchDialog(false, Ed.get()));
    EXPECT_EQ(SelStart(), 8u);
    // The limit is dropped after the first hit. If it stayed on, the repeated search could not
    // leave the old range.
    EXPECT_FALSE(SearchSettings().SelectedOnly);
    EXPECT_EQ(SearchAgain(Ed.get(), false, false), 1);
    EXPECT_EQ(SelStart(), 16u);  // outside the old selection
}

TEST_F(SearchDialog, FindPreviousKeepsTheStoredDirection) {
    Ed->SetText("ab ab ab");
    Select(0, 0);
    WhenModal([](QWidget* w) {
        auto* d = static_cast<TTextReplaceDialog*>(w);
        d->cmbSearchText->SetText("ab");
        d->btnOK->click();
    });
    ASSERT_TRUE(ShowSearchDialog(false, Ed.get()));
    SearchAgain(Ed.get(), false, false);
    EXPECT_EQ(SelStart(), 3u);
    // The second argument reverses this one call. The matches are at 0, 3 and 6, so going back
    // from 3 gives 0, and the next plain repeat goes forward to 3 again because the stored
    // direction has not changed.
    EXPECT_EQ(SearchAgain(Ed.get(), true, false), 1);
    EXPECT_EQ(SelStart(), 0u);
    EXPECT_FALSE(SearchSettings().Backwards);
    SearchAgain(Ed.get(), false, false);
    EXPECT_EQ(SelStart(), 3u);
}

TEST_F(SearchDialog, HistoriesAfterOkAndCancel) {
    Ed->SetText("text");
    // With 55 entries the list is over its limit of 50, and "s7" is already in it. Accepting the
    // dialog must move that entry to the front without a duplicate and cut the end of the list.
    for (int i = 0; i < 55; ++i) SearchSettings().SearchHistory.push_back("s" + std::to_string(i));
    SearchSettings().ReplaceHistory = {"r1", "r2"};
    WhenModal([](QWidget* w) {
        auto* d = static_cast<TTextReplaceDialog*>(w);
        d->cmbSearchText->SetText("s7");
        d->cmbReplaceText->SetText("r2");
        d->btnOK->click();
    });
    ShowSearchDialog(true, Ed.get());
    const auto& h = SearchSettings().SearchHistory;
    ASSERT_EQ(h.size(), 50u);
    EXPECT_EQ(h[0], "s7");
    EXPECT_EQ(std::count(h.begin(), h.end(), "s7"), 1);
    EXPECT_EQ(SearchSettings().ReplaceHistory, (std::vector<std::string>{"r2", "r1"}));

    WhenModal([](QWidget* w) {
        auto* d = static_cast<TTextReplaceDialog*>(w);
        d->cmbSearchText->SetText("new search");
        d->cmbReplaceText->SetText("new replace");
        d->cmbReplaceText->AddTextToHistory();
        d->btnCancel->click();
    });
    EXPECT_FALSE(ShowSearchDialog(true, Ed.get()));
    // After Cancel the typed replacement is still in the settings, while the search text and its
    // history keep their values from the accepted dialog.
    EXPECT_EQ(SearchSettings().ReplaceText, "new replace");
    // Ctrl+Enter's way: the typed text joins the list at its end.
    EXPECT_EQ(SearchSettings().ReplaceHistory.back(), "new replace");
    EXPECT_EQ(SearchSettings().SearchHistory.front(), "s7");
    EXPECT_EQ(SearchSettings().SearchText, "s7");
}

TEST_F(SearchDialog, NotFoundReachesTheHookOfEachMode) {
    Ed->SetText("abc");
    SearchSettings().SearchText = "x";
    const std::string msg = "Search string \"x\" not found!";
    // The index is the notice mode: message box, tray notice, hint at the caret, and for mode 3
    // the beep alone.
    const char* expected[] = {"box:", "tray:", "hint:", nullptr};
    for (int mode = 0; mode < 4; ++mode) {
        // Notices and beeps add up over calls, so both are cleared before each mode is counted.
        Notices.clear();
        Beeps = 0;
        SetNotFoundNoticeMode(uint8_t(mode));
        EXPECT_EQ(SearchAgain(Ed.get(), false, false), 0);
        EXPECT_EQ(Beeps, 1);
        if (!expected[mode]) {
            EXPECT_TRUE(Notices.empty());
            continue;
        }
        ASSERT_EQ(Notices.size(), 1u);
        // The hint also records how long it is shown, hence the extra ":3000" in mode 2.
        EXPECT_EQ(Notices[0], expected[mode] + msg + (mode == 2 ? ":3000" : ""));
        EXPECT_FALSE(IsSearchInProgress());
    }
    // The hint stands at the caret's screen point.
    const long pos = Ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const QPoint caret = Ed->viewport()->mapToGlobal(
        QPoint(int(Ed->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)),
               int(Ed->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos))));
    // The point is the one left by mode 2, since mode 3 gives no hint. Only the column must match
    // exactly; the hint may stand lower than the top of the caret's line.
    EXPECT_EQ(HintPoint.x(), caret.x());
    EXPECT_GE(HintPoint.y(), caret.y());
}

TEST_F(SearchDialog, MalformedPatternShowsPcreMessage) {
    Ed->SetText("abc");
    SearchSettings().SearchText = "a(";
    SearchSettings().RegExpr = true;
    // The three results are distinct: 1 for a match, 0 for none and -1 for a pattern that does not
    // compile.
    EXPECT_EQ(SearchAgain(Ed.get(), false, false), -1);
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_NE(Notices[0].find("missing closing parenthesis"), std::string::npos) << Notices[0];
    EXPECT_FALSE(IsSearchInProgress());
    // The expression option is still on. A valid pattern must work right after the failed one,
    // which shows that no state was left behind.
    SearchSettings().SearchText = "b";
    EXPECT_EQ(SearchAgain(Ed.get(), false, false), 1);
    EXPECT_FALSE(IsSearchInProgress());
}

TEST_F(SearchDialog, ReplaceAllWithPromptAsksAtEveryMatch) {
    Ed->SetText("a x\nx b x\nend x\nmarked\n");
    // Scintilla returns a handle that stays with the marked line, so the line number can be asked
    // for again after the text above it has grown.
    const int handle = int(Ed->SendScintilla(QsciScintillaBase::SCI_MARKERADD, 3UL, 1L));
    TSearchSettings& s = SearchSettings();
    s.SearchText = "x";
    s.ReplaceText = "yy\nyy";  // replacements add lines above the mark
    s.ReplaceMode = true;
    s.PromptOnReplace = true;
    s.Continue = false;
    std::vector<std::pair<int, int>> asked;
    std::vector<int> answers = {raReplace, raSkip, raReplaceAll};
    Ed->OnReplaceText = [&](const std::string& search, const std::string&, int line, int column) {
        EXPECT_EQ(search, "x");
        asked.push_back({line, column});
        // The number of questions so far selects the answer, so clearing the list also starts the
        // answers from the first one again.
        return answers[asked.size() - 1];
    };
    SearchAgain(Ed.get(), false, true);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 3}, {3, 1}, {3, 5}}));
    EXPECT_EQ(Ed->GetText(), "a yy\nyy\nx b yy\nyy\nend yy\nyy\nmarked\n");
    EXPECT_EQ(Ed->SendScintilla(QsciScintillaBase::SCI_MARKERLINEFROMHANDLE, (unsigned long)handle), 6);
    // One Undo has to take back the complete run, including the replacements made without a
    // question.
    Ed->undo();
    EXPECT_EQ(Ed->GetText(), "a x\nx b x\nend x\nmarked\n");

    // Cancel stops at once.
    asked.clear();
    answers = {raReplace, raCancel};
    SearchAgain(Ed.get(), false, true);
    EXPECT_EQ(asked.size(), 2u);
    // The replacement accepted before Cancel stays, and the later matches are untouched.
    EXPECT_EQ(Ed->GetText(), "a yy\nyy\nx b x\nend x\nmarked\n");
}

TEST_F(SearchDialog, ReplaceAllKeepsMarkedLinesInPlace) {
    Ed->SetText("x\nx x\nmarked x\nx\nx\n");
    const int handle = int(Ed->SendScintilla(QsciScintillaBase::SCI_MARKERADD, 2UL, 1L));
    TSearchReplaceResult r;
    SearchReplace(*Ed, "x", "yy\nyy", ssoReplaceAll | ssoEntireScope | ssoMatchCase, &r);
    // The matches per line are 1, 2, 1, 1 and 1. The one on the marked line adds its new line
    // below the mark, so only the three above it move the mark, from 2 to 5.
    EXPECT_EQ(r.Replaced, 6);
    EXPECT_EQ(Ed->GetText(), "yy\nyy\nyy\nyy yy\nyy\nmarked yy\nyy\nyy\nyy\nyy\nyy\n");
    // Three replacements above the mark added three lines.
    EXPECT_EQ(Ed->SendScintilla(QsciScintillaBase::SCI_MARKERLINEFROMHANDLE, (unsigned long)handle), 5);
    Ed->undo();
    EXPECT_EQ(Ed->GetText(), "x\nx x\nmarked x\nx\nx\n");
    EXPECT_EQ(Ed->SendScintilla(QsciScintillaBase::SCI_MARKERLINEFROMHANDLE, (unsigned long)handle), 2);
}

TEST_F(SearchDialog, ReadOnlyEditorOnlyFinds) {
    Ed->SetText("x x");
    Ed->setReadOnly(true);
    TSearchSettings& s = SearchSettings();
    s.SearchText = "x";
    s.ReplaceText = "y";
    s.ReplaceMode = true;
    s.PromptOnReplace = false;
    // The match is still found and reported as 1, even though a replacement was asked for and the
    // prompt is off.
    EXPECT_EQ(SearchAgain(Ed.get(), false, true), 1);
    EXPECT_EQ(Ed->GetText(), "x x");
    TSearchReplaceResult r;
    SearchReplace(*Ed, "x", "y", ssoReplaceAll | ssoEntireScope, &r);
    EXPECT_EQ(r.Replaced, 0);
    EXPECT_EQ(Ed->GetText(), "x x");
}

TEST_F(SearchDialog, ConfirmationDialogAnswersMapToActions) {
    Ed->SetText("x x x x");
    // The editor is shown so that the match has a place on screen, as the hook expects a rectangle
    // that is not empty.
    Ed->show();
    std::vector<int> answers = {mrYes, mrNo, mrYesToAll};
    int calls = 0;
    DialogHooks().ConfirmReplace = ([&](const std::string& text, const QRect& rect, int lineHeight) {
        EXPECT_EQ(text, "x");
        EXPECT_GT(lineHeight, 0);
        EXPECT_FALSE(rect.isEmpty());
        return answers[size_t(calls++)];
    });
    TSearchSettings& s = SearchSettings();
    s.SearchText = "x";
    s.ReplaceText = "y";
    s.ReplaceMode = true;
    s.Continue = false;
    SearchAgain(Ed.get(), false, true);
    // Four matches need only three questions: yes, no, and yes to all, which covers the last two.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(Ed->GetText(), "y x y y");
    // The prompt must not leave its handler on the editor once the search is over.
    EXPECT_FALSE(Ed->OnReplaceText);
}

TEST(SearchSettingsFile, DefaultsAndRoundTrip) {
    TempDir dir;
    ResetSearchSettings();
    {
        // The file does not exist, so loading must leave the defaults in place.
        IPtr<TIniFileUTF8> ini(new TIniFileUTF8(dir.Path() + "/a.ini"));
        LoadSearchSettings(*ini);
    }
    TSearchSettings& s = SearchSettings();
    EXPECT_FALSE(s.MatchCase);
    EXPECT_TRUE(s.FromCursor);
    EXPECT_TRUE(s.PromptOnReplace);
    EXPECT_TRUE(s.Continue);
    EXPECT_TRUE(s.SearchHistory.empty());

    // Each switch checked here is set to the opposite of its default, so a value that was not
    // saved or loaded shows up.
    s.MatchCase = s.WholeWord = s.Backwards = s.RegExpr = true;
    s.FromCursor = s.PromptOnReplace = false;
    // These entries contain what a comma list or an ini line could confuse: commas, quotes, an
    // equals sign, outer blanks and an empty string.
    s.SearchHistory = {"a,b", "say \"hi\"", "k=v", " two words ", "", "plain"};
    s.ReplaceHistory = {"x y", "'q'"};
    s.SearchText = "last = \"one\"";
    s.ReplaceText = "  r  ";
    // This has to be a copy, because s refers to the global settings, which are reset and loaded
    // again below.
    const TSearchSettings saved = s;
    {
        IPtr<TIniFileUTF8> ini(new TIniFileUTF8(dir.Path() + "/b.ini"));
        SaveSearchSettings(*ini);
        // The values must reach the disk here, as the next block reads them through a new ini
        // object.
        ini->UpdateFile();
    }
    ResetSearchSettings();
    {
        IPtr<TIniFileUTF8> ini(new TIniFileUTF8(dir.Path() + "/b.ini"));
        LoadSearchSettings(*ini);
    }
    EXPECT_TRUE(s.MatchCase && s.WholeWord && s.Backwards && s.RegExpr);
    EXPECT_FALSE(s.FromCursor || s.PromptOnReplace);
    EXPECT_EQ(s.SearchHistory, saved.SearchHistory);
    EXPECT_EQ(s.ReplaceHistory, saved.ReplaceHistory);
    EXPECT_EQ(s.SearchText, saved.SearchText);
    EXPECT_EQ(s.ReplaceText, saved.ReplaceText);
    EXPECT_TRUE(s.Continue);
    ResetSearchSettings();
}

TEST(SearchSettingsFile, HistoriesWithQuotedEntriesRoundTrip) {
    TempDir dir;
    const std::vector<std::vector<std::string>> histories = {
        {"two words", "\"quoted\"", "a,b"},
        {"\"q\""},
        {"'single'", "x", "'"},
        {"a,b", "two words"},
    };
    for (const auto& history : histories) {
        SCOPED_TRACE(testing::PrintToString(history));
        ResetSearchSettings();
        SearchSettings().SearchHistory = history;
        SearchSettings().ReplaceHistory = history;
        // The histories share one file, so a saved list must also fully replace the longer one
        // stored before it.
        const std::string file = dir.Path() + "/h.ini";
        // Each round saves what the previous one loaded. Quoting that gained or lost a layer on
        // each pass would therefore show by the third round at the latest.
        for (int restart = 0; restart < 3; ++restart) {
            {
                IPtr<TIniFileUTF8> ini(new TIniFileUTF8(file));
                SaveSearchSettings(*ini);
                ini->UpdateFile();
            }
            ResetSearchSettings();
            IPtr<TIniFileUTF8> ini(new TIniFileUTF8(file));
            LoadSearchSettings(*ini);
            EXPECT_EQ(SearchSettings().SearchHistory, history) << restart;
            EXPECT_EQ(SearchSettings().ReplaceHistory, history) << restart;
        }
    }
    // A file written before reads as it always did.
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before it is opened for reading.
        std::ofstream(dir.Path() + "/old.ini") << "[SearchRep]\nSearchText=one,\"two words\",three\nRepText=x\n";
        ResetSearchSettings();
        IPtr<TIniFileUTF8> ini(new TIniFileUTF8(dir.Path() + "/old.ini"));
        LoadSearchSettings(*ini);
        EXPECT_EQ(SearchSettings().SearchHistory, (std::vector<std::string>{"one", "two words", "three"}));
        EXPECT_EQ(SearchSettings().ReplaceHistory, (std::vector<std::string>{"x"}));
    }
    ResetSearchSettings();
}

TEST(SearchSettingsFile, EventsLoadAndSave) {
    TempDir dir;
    ResetSearchSettings();
    InitSearchSettings();
    IPtr<TIniFileUTF8> ini(new TIniFileUTF8(dir.Path() + "/c.ini"));
    ini->WriteBool("SearchRep", "Case", true);
    FireAppEvent(AppEventSettingsLoaded, static_cast<IFPIniFileUTF8*>(ini.get()));
    EXPECT_TRUE(SearchSettings().MatchCase);
    SearchSettings().WholeWord = true;
    FireAppEvent(AppEventSettingsSaved, static_cast<IFPIniFileUTF8*>(ini.get()));
    EXPECT_TRUE(ini->ReadBool("SearchRep", "WholeWord", false));
    DoneSearchSettings();
    SearchSettings().WholeWord = false;
    FireAppEvent(AppEventSettingsSaved, static_cast<IFPIniFileUTF8*>(ini.get()));
    // The flag was switched off after the settings were disconnected, so the value true from the
    // earlier save must still be there.
    EXPECT_TRUE(ini->ReadBool("SearchRep", "WholeWord", false));
    ResetSearchSettings();
}

}  // namespace

#include "documents/gui/services/editor_services_install.h"
#include "tests/documents/support/test_main_form.h"

namespace {

// A main form that records the hint's text and time instead of showing it. The position is
// ignored.
struct THintingMainForm : orvik::test::TTestMainForm {
    std::vector<std::string> Hints;
    int HintTimeout = 0;
    void ShowHintAt(const std::string& text, int, int, int timeoutMs) override {
        Hints.push_back(text);
        HintTimeout = timeoutMs;
    }
};

TEST(SearchInTheWindow, FailedSearchShowsTheHintAtTheCaret) {
    ResetSearchSettings();
    SearchNoticeHooks() = TSearchNoticeHooks();
    SearchNoticeHooks().Beep = [] {};
    std::vector<std::string> boxes;
    // The message box is caught as well, so that a notice sent the wrong way is noticed and no
    // real box can block the test.
    SetInfoBoxHook([&](const std::string& m) { boxes.push_back(m); });
    SetNotFoundNoticeMode(0);
    THintingMainForm form;
    // The form has to exist by now. Starting the main window changes the notice mode from 0 to 2,
    // so a failed search goes to the form's hint and not to a box.
    SearchMainWindowStarted();
    EXPECT_EQ(GetNotFoundNoticeMode(), 2);
    TqxSynEdit ed;
    ed.SetText("abc");
    SearchSettings().SearchText = "zz";
    EXPECT_EQ(SearchAgain(&ed, false, false), 0);
    EXPECT_EQ(form.Hints, (std::vector<std::string>{"Search string \"zz\" not found!"}));
    EXPECT_EQ(form.HintTimeout, 3000);
    EXPECT_TRUE(boxes.empty());
    // The hook refers to the local list of boxes, so it is removed before that list goes out of
    // scope.
    SetInfoBoxHook(nullptr);
    SetNotFoundNoticeMode(0);
    SearchNoticeHooks() = TSearchNoticeHooks();
    ResetSearchSettings();
}

}  // namespace
