// The Find/Replace dialog and the search commands.
#include "documents/gui/search/replace_dialog.h"

#include <algorithm>

#include <QPointer>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

#include "documents/frames/main_form.h"
#include "documents/gui/search/editor_search.h"
#include "widgets/core/form_placement.h"
#include "documents/search/search_settings.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "widgets/controls/history_combo.h"
#include "widgets/dialogs/confirm_replace_dialog.h"
#include "documents/gui/search/replace_dialog_testing.h"

namespace orvik {

namespace {

// Runs the Find/Replace dialog and the searches started from it, with SearchSettings() as the
// state shared between them. ShowSearchDialog fills the dialog from the settings, runs it modally,
// stores the choices and calls SearchAgain. SearchAgain turns the settings into option bits and
// runs SearchReplace on the editor; it can also be called alone to repeat the last search. Prompts
// come back through ConfirmReplace, and a search with no result or an error ends in ShowNotFound.
// The dialog closes with 1 for OK, 10 for Replace All and 2 for Cancel.
const char* const rsCaptionReplace = "Replace";
const char* const rsCaptionFind = "Find";
const char* const rsNotFoundSearch = "Search string \"%s\" not found!";
const char* const rsNotFound = "Not Found";

// The confirmation dialog of the search that runs (made on first use, freed when it ends).
// Owned by the editor's window, so it goes before the application does.
QPointer<TConfirmReplaceDialog> gConfirmDialog;

IPtr<IFPThreadIniFileUTF8> UserIni() { return GetCachedIniFile(GetUserIniFileName(), 300); }

// Puts the text in by position instead of through a format call, so percent signs in the search
// text stay as typed. The message must keep its "%s": without it, replace would throw for a
// position out of range.
std::string FormatNotFound(const std::string& search) {
    std::string s = rsNotFoundSearch;
    const size_t at = s.find("%s");
    return s.replace(at, 2, search);
}

// An installed hook takes the place of the real beep, as the other hooks do for their notices in
// ShowNotFound.
void Beep() {
    if (SearchNoticeHooks().Beep)
        SearchNoticeHooks().Beep();
    else
        QApplication::beep();
}

QPoint CaretScreenPoint(TSourceEditor& editor) {
    const long pos = editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int x = int(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    const int h = int(editor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    // Adding the line height gives the point just under the caret's line, so a hint shown there
    // does not cover the match: y 40 with height 16 gives 56.
    return editor.viewport()->mapToGlobal(QPoint(x, y + h));
}

void ShowNotFound(TSourceEditor& editor, const std::string& text) {
    // Mode 0 shows a message box, 1 a popup, 2 a hint at the caret, and any other value only
    // beeps. In each mode a hook from SearchNoticeHooks is tried before the real display. With
    // neither present, mode 0 still writes to the log, while modes 1 and 2 leave just the beep.
    switch (GetNotFoundNoticeMode()) {
        case 0:
            Beep();
            if (SearchNoticeHooks().MessageBox)
                SearchNoticeHooks().MessageBox(text);
            else if (auto info = GetInfoBoxHook())
                info(text);
            else
                LogError(std::string(rsNotFound) + ": " + text);
            break;
        case 1:
            Beep();
            if (SearchNoticeHooks().PopupNotice)
                SearchNoticeHooks().PopupNotice(text);
            else if (IMainForm* form = MainForm())
                form->ShowPopupNotice(text, rsNotFound, 5000, -1, -1);
            break;
        case 2: {
            Beep();
            const QPoint p = CaretScreenPoint(editor);
            if (SearchNoticeHooks().CaretHint)
                SearchNoticeHooks().CaretHint(text, p, 3000);
            else if (IMainForm* form = MainForm())
                form->ShowHintAt(text, p.x(), p.y(), 3000);
            break;
        }
        default:
            Beep();
            break;
    }
}

// Puts the caret at the start of the word it stands in (same line).
void CaretToWordStart(TSourceEditor& editor) {
    const std::string delims = editor.WordDelimiters();
    // The cast matters where char is signed: bytes from 128 up would be negative and fail the
    // test, and words with UTF-8 letters would be cut apart.
    auto isWord = [&](char c) { return static_cast<unsigned char>(c) > 32 && delims.find(c) == std::string::npos; };
    const int line = editor.CaretLine();
    const std::string s = editor.GetLineText(line);
    const int lineStart = int(editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line));
    // A byte offset within the line. With "foo bar" starting at 100 and the caret at 106, col is
    // 6, the loop walks back to 4 and the caret goes to 104.
    int col = editor.CaretPos() - lineStart;
    // Keeps the loop's index inside s if the caret lies beyond the text returned for the line.
    if (col > int(s.size())) col = int(s.size());
    while (col > 0 && isWord(s[size_t(col) - 1])) --col;
    editor.SetCaretPos(lineStart + col);
}

}  // namespace

TSearchNoticeHooks& SearchNoticeHooks() {
    // One instance for the whole process, made on the first call. A hook stays in force until it
    // is cleared.
    static TSearchNoticeHooks h;
    return h;
}

// ---- the dialog ----

TTextReplaceDialog::TTextReplaceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("TextReplaceDialog");
    setWindowTitle(tr(rsCaptionFind));

    btnReplaceAll = new QPushButton(tr("Replace All"), this);
    chkPromptOnRep = new QCheckBox(tr("Prompt On Replace"), this);
    chkPromptOnRep->setChecked(true);
    chkReplaceWith = new QCheckBox(tr("Replace With"), this);
    cmbReplaceText = CreateHistoryCombo(this);
    grbOptions = new QGroupBox(tr("Options"), this);
    chkCase = new QCheckBox(tr("C&ase Sensitivity"), grbOptions);
    chkWholeWord = new QCheckBox(tr("Whole Words Only"), grbOptions);
    chkSelected = new QCheckBox(tr("Selected Text Only"), grbOptions);
    gbOrigin = new QGroupBox(tr("Origin"), this);
    Label1 = new QLabel(tr("Search For"), this);
    // Qt makes radio buttons exclusive among those with the same parent, so the two pairs need
    // their own group boxes; under one parent, choosing a direction would clear the origin.
    optFromCursor = new QRadioButton(tr("From Cursor"), gbOrigin);
    optFromCursor->setChecked(true);
    optEntireScope = new QRadioButton(tr("Entire Scope"), gbOrigin);
    rgrDirection = new QGroupBox(tr("Direction"), this);
    opt1 = new QRadioButton(tr("&Forward"), rgrDirection);
    opt1->setChecked(true);
    opt2 = new QRadioButton(tr("&Backward"), rgrDirection);
    cmbSearchText = CreateHistoryCombo(this);
    btnOK = new QPushButton(tr("&OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    chkRegExpr = new QCheckBox(tr("Regular Expression"), grbOptions);

    btnReplaceAll->setObjectName("btnReplaceAll");
    chkPromptOnRep->setObjectName("chkPromptOnRep");
    chkReplaceWith->setObjectName("chkReplaceWith");
    cmbReplaceText->setObjectName("cmbReplaceText");
    chkCase->setObjectName("chkCase");
    chkWholeWord->setObjectName("chkWholeWord");
    chkSelected->setObjectName("chkSelected");
    optFromCursor->setObjectName("optFromCursor");
    optEntireScope->setObjectName("optEntireScope");
    opt1->setObjectName("opt1");
    opt2->setObjectName("opt2");
    cmbSearchText->setObjectName("cmbSearchText");
    btnOK->setObjectName("btnOK");
    btnCancel->setObjectName("btnCancel");
    chkRegExpr->setObjectName("chkRegExpr");

    auto* texts = new QGridLayout;
    texts->addWidget(Label1, 0, 0);
    texts->addWidget(cmbSearchText, 0, 1);
    texts->addWidget(chkReplaceWith, 1, 0);
    texts->addWidget(cmbReplaceText, 1, 1);
    texts->setColumnStretch(1, 1);

    auto* options = new QVBoxLayout(grbOptions);
    options->addWidget(chkCase);
    options->addWidget(chkWholeWord);
    options->addWidget(chkSelected);
    options->addWidget(chkRegExpr);
    auto* origin = new QVBoxLayout(gbOrigin);
    origin->addWidget(optFromCursor);
    origin->addWidget(optEntireScope);
    auto* direction = new QVBoxLayout(rgrDirection);
    direction->addWidget(opt1);
    direction->addWidget(opt2);
    auto* right = new QVBoxLayout;
    right->addWidget(gbOrigin);
    right->addWidget(rgrDirection);
    auto* groups = new QHBoxLayout;
    groups->addWidget(grbOptions);
    groups->addLayout(right);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkPromptOnRep);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnReplaceAll);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(texts);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    // These codes are tested in FormCloseQuery and ShowSearchDialog, so they must change together.
    // Escape ends with QDialog's 0, which both treat like Cancel.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnReplaceAll, &QPushButton::clicked, this, [this] { done(10); });
    // Uses clicked, which only the user triggers. The setChecked call inside SetReplaceMode
    // therefore does not come back here.
    connect(chkReplaceWith, &QCheckBox::clicked, this, [this](bool on) { SetReplaceMode(on); });

    // Until a form is chosen, the Find form.
    ReplaceMode = true;
    // ReplaceMode was set to the opposite value just above because SetReplaceMode returns at once
    // when nothing changes, and the captions and enabled states would never be set up.
    SetReplaceMode(false);

    try {
        // The placement is a convenience: a missing or failing ini file is passed over or logged,
        // and the dialog still opens.
        if (auto ini = UserIni()) {
            auto locked = ini->LockIni();
            LoadFormPlacement(locked.get(), this);
            ini->UnlockIni();
        }
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    cmbReplaceText->SetText(SearchSettings().ReplaceText);
}

TTextReplaceDialog::~TTextReplaceDialog() = default;

// Keeps the check box, caption, OK button and replace controls in step with ReplaceMode. A caller
// that needs them all set regardless must first store the opposite value in ReplaceMode.
void TTextReplaceDialog::SetReplaceMode(bool value) {
    if (value == ReplaceMode) return;
    ReplaceMode = value;
    chkReplaceWith->setChecked(value);
    const QString caption = value ? tr(rsCaptionReplace) : tr(rsCaptionFind);
    setWindowTitle(caption);
    btnOK->setText(caption);
    btnReplaceAll->setVisible(value);
    cmbReplaceText->setEnabled(value);
    chkPromptOnRep->setEnabled(value);
}

void TTextReplaceDialog::done(int result) {
    // QDialog's accept and reject also end in done, so this runs for the buttons and for Escape
    // alike, and before the base class hides the window.
    FormCloseQuery(result);
    QDialog::done(result);
}

// Saves the placement and the histories for every result, but adds the current texts to the
// histories only for 1 and 10. The replace text is stored even after Cancel.
void TTextReplaceDialog::FormCloseQuery(int result) {
    try {
        if (auto ini = UserIni()) {
            auto locked = ini->LockIni();
            SaveFormPlacement(locked.get(), this);
            ini->UnlockIni();
        }
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    TSearchSettings& s = SearchSettings();
    if (result == 1 || result == 10) {
        for (TqxComboBox* box : {cmbSearchText, cmbReplaceText}) {
            if (box->Text().empty()) continue;
            // The find dialog's histories run newest first.
            const std::string text = box->Text();
            std::vector<std::string> items = box->HistoryItems();
            // Removing the text before inserting it keeps the list free of a second copy: with a,
            // b, c and the text b, the list becomes b, a, c.
            items.erase(std::remove(items.begin(), items.end(), text), items.end());
            items.insert(items.begin(), text);
            box->SetHistoryItems(items);
            box->Modified = true;
            // Sets the text again from the copy taken above, so the box still shows it after its
            // list has been replaced.
            box->SetText(text);
        }
    }
    s.SearchHistory = cmbSearchText->HistoryItems();
    s.ReplaceHistory = cmbReplaceText->HistoryItems();
    s.ReplaceText = cmbReplaceText->Text();
}

// ---- the commands ----

bool ShowSearchDialog(bool replace, TSourceEditor* editor) {
    // The result tells whether the dialog was accepted, not whether anything was found.
    if (!editor) return false;
    TSearchSettings& s = SearchSettings();
    auto dlg = std::make_unique<TTextReplaceDialog>(editor->window());
    const bool canReplace = !editor->isReadOnly();
    dlg->chkReplaceWith->setEnabled(canReplace);
    // A read-only document gets the Find form even when Replace was asked for.
    if (!canReplace) replace = false;
    // Forces SetReplaceMode past its early return, as in the constructor.
    dlg->ReplaceMode = !replace;
    dlg->SetReplaceMode(replace);

    dlg->opt2->setChecked(s.Backwards);
    dlg->opt1->setChecked(!s.Backwards);
    dlg->chkCase->setChecked(s.MatchCase);
    dlg->optEntireScope->setChecked(!s.FromCursor);
    dlg->optFromCursor->setChecked(s.FromCursor);
    dlg->cmbSearchText->SetText(s.SearchText);

    // Worked out anew from the selection each time. A selection within one line becomes the search
    // text; one over several lines ticks Selected Text Only and leaves the last search text in the
    // box. Without a selection the word at the caret is offered.
    s.SelectedOnly = false;
    const long selStart = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long selEnd = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    if (selStart != selEnd) {
        const long l1 = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)selStart);
        const long l2 = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)selEnd);
        if (l1 == l2)
            dlg->cmbSearchText->SetText(editor->GetTextRange(int(selStart), int(selEnd)));
        else
            s.SelectedOnly = true;
    } else {
        const std::string delims = editor->WordDelimiters();
        const int line = editor->CaretLine();
        const std::string text = editor->GetLineText(line);
        const long pos = editor->CaretPos() - editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line);
        auto isWord = [&](long p) {
            const char c = text[size_t(p)];
            // The same word test as in CaretToWordStart; the two should stay alike.
            return static_cast<unsigned char>(c) > 32 && delims.find(c) == std::string::npos;
        };
        // Both ends start at the caret and spread outwards. In "int count = 0" with the caret at
        // 6, b goes to 4 and e to 9, giving "count"; a caret at 9, just behind the word, gives the
        // same. Between two blanks the result is empty, and the box is emptied too.
        long b = std::min<long>(pos, long(text.size())), e = b;
        while (b > 0 && isWord(b - 1)) --b;
        while (e < long(text.size()) && isWord(e)) ++e;
        dlg->cmbSearchText->SetText(text.substr(size_t(b), size_t(e - b)));
    }

    dlg->chkSelected->setChecked(s.SelectedOnly);
    dlg->cmbSearchText->SetHistoryItems(s.SearchHistory);
    dlg->cmbReplaceText->SetText(s.ReplaceText);
    dlg->cmbReplaceText->SetHistoryItems(s.ReplaceHistory);
    dlg->chkWholeWord->setChecked(s.WholeWord);
    dlg->chkRegExpr->setChecked(s.RegExpr);
    dlg->chkPromptOnRep->setChecked(s.PromptOnReplace);
    dlg->cmbSearchText->setFocus();
    // The suggested text is selected so that typing replaces it.
    dlg->cmbSearchText->lineEdit()->selectAll();

    // When exec returns, done has already run FormCloseQuery, so the histories read below have the
    // new texts at the top.
    const int r = dlg->exec();
    const bool accepted = r == 1 || r == 10;
    if (accepted) {
        s.ReplaceMode = dlg->ReplaceMode;
        s.Backwards = dlg->opt2->isChecked();
        s.MatchCase = dlg->chkCase->isChecked();
        s.FromCursor = dlg->optFromCursor->isChecked();
        s.SelectedOnly = dlg->chkSelected->isChecked();
        s.WholeWord = dlg->chkWholeWord->isChecked();
        s.RegExpr = dlg->chkRegExpr->isChecked();
        s.SearchText = dlg->cmbSearchText->Text();
        s.SearchHistory = dlg->cmbSearchText->HistoryItems();
        SetStringsLength(s.SearchHistory, kSearchHistoryMax);
        s.ReplaceText = dlg->cmbReplaceText->Text();
        s.ReplaceHistory = dlg->cmbReplaceText->HistoryItems();
        SetStringsLength(s.ReplaceHistory, kSearchHistoryMax);
        s.PromptOnReplace = dlg->chkPromptOnRep->isChecked();
        // The first run continues only if From Cursor was chosen. After it Continue is set to true
        // for the repeats that follow.
        s.Continue = s.FromCursor;
        // The dialog must be gone before the search starts, or it would still exist while the
        // confirmation dialog and the notices appear.
        dlg.reset();
        if (!s.SearchText.empty()) {
            // An empty search text never gets here, so accepting the dialog with an empty box
            // stores the settings and searches for nothing.
            SearchAgain(editor, false, r == 10);
            s.Continue = true;
        }
    }
    // Does nothing after an accepted dialog, which is already freed; after Cancel it frees the
    // dialog before the editor takes the focus.
    dlg.reset();
    editor->setFocus();
    return accepted;
}

// Searches with the stored settings; reverse turns the stored direction round for this call only.
// Returns the number of matches found, 0 without an editor and -1 when the search threw.
int SearchAgain(TSourceEditor* editor, bool reverse, bool replaceAll) {
    if (!editor) return 0;
    TSearchSettings& s = SearchSettings();
    // Tied to the scope so that the progress flag is cleared and the confirmation dialog freed on
    // every way out, exceptions included. Deleting is fine when no dialog was made, and the
    // QPointer resets itself.
    struct TProgress {
        TProgress() { SetSearchInProgress(true); }
        ~TProgress() {
            SetSearchInProgress(false);
            delete gConfirmDialog.data();
        }
    } progress;

    TSynSearchOptions options = BuildSearchOptions() | ssoFindContinue;
    if (s.ReplaceMode) options |= ssoReplace;
    if (replaceAll) options |= ssoReplaceAll;
    if (s.PromptOnReplace) options |= ssoPrompt;
    // The two flags cancel out: stored backwards with reverse set searches forwards. The bit is
    // cleared explicitly in the other case because BuildSearchOptions may have set it.
    if (s.Backwards != reverse)
        options |= ssoBackwards;
    else
        options &= ~ssoBackwards;
    // The stored replace mode may come from another document: a read-only one only finds.
    if (editor->isReadOnly()) options &= ~(ssoReplace | ssoReplaceAll | ssoPrompt);
    // Cleared only after the options are built, so a search limited to the selection holds for one
    // run and not for its repeats.
    s.SelectedOnly = false;

    // An editor without its own prompt asks through the confirmation dialog.
    const bool ownPrompt = static_cast<bool>(editor->OnReplaceText);
    // The search target replaces without asking when OnReplaceText is empty, so a handler must be
    // in place before SearchReplace runs.
    if (!ownPrompt)
        editor->OnReplaceText = [editor](const std::string& search, const std::string& replace, int line, int column) {
            return ConfirmReplace(editor, search, replace, line, column);
        };
    int result = 0;
    std::string notice;
    try {
        // A malformed pattern arrives here as an exception. Its message is then shown in place of
        // the not-found text.
        result = SearchReplace(*editor, s.SearchText, s.ReplaceText, options);
    } catch (const std::exception& e) {
        result = -1;
        notice = e.what();
    }
    // Past the catch block, so it also runs after a failed search. Only the handler installed
    // above is removed; the editor's own stays.
    if (!ownPrompt) editor->OnReplaceText = nullptr;
    // Covers both 0 for no match and -1 for an error.
    if (result < 1) {
        if (notice.empty()) notice = FormatNotFound(s.SearchText);
        ShowNotFound(*editor, notice);
    } else if ((options & ssoBackwards) && !editor->hasSelectedText()) {
        // Reached when a backward search found something but left no selection, as a replacement
        // can.
        CaretToWordStart(*editor);
    }
    return result;
}

// Asks about one match and returns 2 for Yes, 1 for No, 3 for Yes to All and 0 for any other
// answer, closing the dialog included. Line and column count from 1, as the editor's event passes
// them.
int ConfirmReplace(TSourceEditor* editor, const std::string& searchText, const std::string& replaceText, int line,
                   int column) {
    if (!editor) return 0;
    const long lineStart = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)(line - 1));
    const long pos = lineStart + column - 1;
    const int x = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    const int lineHeight = int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, (unsigned long)(line - 1)));
    const QPoint topLeft = editor->viewport()->mapToGlobal(QPoint(x, y));
    // The width is an estimate of 8 pixels per byte of search text, so 5 bytes give 40; the
    // minimum of 1 keeps the rectangle from being empty.
    QRect rect(topLeft, QSize(std::max(1, int(searchText.size()) * 8), lineHeight));
    // Moves the rectangle below the match: a top of 100 with a line height of 16 becomes 120.
    rect.moveTop(rect.top() + lineHeight + 4);
    // The dialog is reused for all prompts of a run, but only within one window. Deleting it
    // empties the QPointer, so the next line makes a new one for this editor's window.
    if (gConfirmDialog && gConfirmDialog->parentWidget() != editor->window()) delete gConfirmDialog.data();
    if (!gConfirmDialog) gConfirmDialog = new TConfirmReplaceDialog(editor->window());
    const int answer = gConfirmDialog->Ask(rect, lineHeight, searchText);
    int action = 0;
    if (answer == mrYes)
        action = 2;
    else if (answer == mrNo)
        action = 1;
    else if (answer == mrYesToAll)
        action = 3;
    // The dialog took the focus; it is given back only if the editor can receive it.
    if (editor->isVisible() && editor->isEnabled()) editor->setFocus();
    (void)replaceText;
    return action;
}

}  // namespace orvik
