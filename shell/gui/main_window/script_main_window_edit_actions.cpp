// TfrmMain: the commands on the active document's editor (editor commands, case and tab
// conversion, comments, extra carets, completion and templates, search, go to, navigation, the ten
// global bookmarks, folding, encoding), the clipboard commands that follow the focused control,
// and their places in the Edit, Search, Go to, View and Source menus, the popups and toolbars.
#include "shell/gui/main_window/script_main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>

#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/startup/resolver_startup.h"
#include "documents/gui/encoding/encoding_dialog.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/search/editor_search.h"
#include "documents/gui/search/replace_dialog.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/goto_definition.h"
#include "documents/hooks/window_command_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "documents/search/search_engine.h"
#include "documents/search/search_settings.h"
#include "editor/gui/carets/multi_caret.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/snippets/auto_complete.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "projects/gui/global_bookmark_editors.h"
#include "shell/commands/command_inputs.h"
#include "shell/commands/update_rules.h"
#include "shell/gui/main_window/script_main_window_edit_actions_testing.h"
#include "documents/gui/design/design_view.h"
#include "documents/gui/html/html_actions.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/input_box.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

// Creates the editing commands as actions and puts them into menus, popups and toolbars.
// CreateEditActions has to run first, since the placing methods look the actions up by name.
// Update handlers mostly judge a fresh TEditCommandState, while the editor commands fetch the
// active editor again when they run and do nothing without one. Clipboard, select-all and find
// commands go by the focused control through FocusTarget, so they also reach tool windows, edit
// boxes and web views. Global bookmark slots report changes through a callback that renews
// captions and check marks. The hooks object returned here can replace the encoding dialog.
TEditActionHooks& EditActionHooks() {
    static TEditActionHooks hooks;
    return hooks;
}

namespace {

using Sci = QsciScintillaBase;

// The control that has the keyboard focus, seen as the kinds the clipboard commands know.
struct TFocusTarget {
    // Null when no control has the focus. Browser and Editor exclude each other, and when one of
    // them is set the fields below it stay null; Combo and Edit can be set together.
    QWidget* Widget = nullptr;
    QWidget* Browser = nullptr;  // a web page view
    TSourceEditor* Editor = nullptr;
    QLineEdit* Edit = nullptr;  // an edit box, or the line edit of an editable combo box
    QComboBox* Combo = nullptr;
    QTextEdit* Memo = nullptr;
    QPlainTextEdit* PlainMemo = nullptr;
};

TFocusTarget FocusTarget() {
    TFocusTarget t;
    t.Widget = QApplication::focusWidget();
    // Checks the focused widget and then its direct parent, no further, because the focus may sit
    // on an inner widget of the view or editor.
    for (QWidget* w = t.Widget; w; w = w->parentWidget()) {
        if (IsWebView(w)) {
            t.Browser = w;
            return t;
        }
        if (auto* ed = qobject_cast<TSourceEditor*>(w)) {
            t.Editor = ed;
            return t;
        }
        if (w != t.Widget) break;  // the focus widget itself, or the view that hosts it
    }
    if (!t.Widget) return t;
    // The focus may be on the combo box itself or on the line edit inside it; both cases set
    // Combo.
    if (auto* combo = qobject_cast<QComboBox*>(t.Widget)) t.Combo = combo;
    else if (auto* combo2 = qobject_cast<QComboBox*>(t.Widget->parentWidget()); combo2 && qobject_cast<QLineEdit*>(t.Widget))
        t.Combo = combo2;
    // lineEdit() is null for a combo box that is not editable, so Combo can be set while Edit is
    // not.
    if (t.Combo) t.Edit = t.Combo->lineEdit();
    else t.Edit = qobject_cast<QLineEdit*>(t.Widget);
    t.Memo = qobject_cast<QTextEdit*>(t.Widget);
    t.PlainMemo = qobject_cast<QPlainTextEdit*>(t.Widget);
    return t;
}

// sendEvent delivers at once, so the events can live on the stack. Both press and release go out,
// as with a real key; a null widget gets nothing.
void SendKeyTo(QWidget* w, int key, Qt::KeyboardModifiers mods) {
    if (!w) return;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// A clipboard that holds only an image, or an empty text, counts as having nothing to paste.
bool ClipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

// The selection as byte offsets.
void SelectionRange(TSourceEditor& ed, int& start, int& end) {
    // Scintilla gives the smaller offset as the start, whichever end the caret is on. Without a
    // selection both values are equal.
    start = int(ed.Sci(Sci::SCI_GETSELECTIONSTART));
    end = int(ed.Sci(Sci::SCI_GETSELECTIONEND));
}

// Marks every occurrence of the last search in an editor of a tool window until the next click there.
class TSearchMarkRemover : public QObject {
public:
    // The editor is the parent and so deletes this object with itself, which keeps FEditor valid.
    // Both widgets are watched because clicks on the text arrive at the viewport.
    explicit TSearchMarkRemover(TSourceEditor* editor) : QObject(editor), FEditor(editor) {
        editor->viewport()->installEventFilter(this);
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            // SCI_INDICATORCLEARRANGE works on the current indicator, so it has to be chosen
            // first, or another indicator's marks would go.
            FEditor->Sci(Sci::SCI_SETINDICATORCURRENT, kIndicatorHighlightAll);
            FEditor->Sci(Sci::SCI_INDICATORCLEARRANGE, 0, FEditor->Sci(Sci::SCI_GETLENGTH));
            // The object is still handling an event, so its deletion must wait. The filters are
            // taken off right away, so a second click before the deletion does not come here
            // again.
            deleteLater();
            FEditor->viewport()->removeEventFilter(this);
            FEditor->removeEventFilter(this);
        }
        // The click is passed on, so it still moves the caret or starts a selection.
        return false;
    }

private:
    TSourceEditor* FEditor;
};

void HighlightSearchMatches(TSourceEditor& ed) {
    // Replaces the marks of an earlier search with those of the current search text. With an empty
    // search text the earlier marks stay.
    const std::string text = SearchSettings().SearchText;
    if (text.empty()) return;
    ed.Sci(Sci::SCI_SETINDICATORCURRENT, kIndicatorHighlightAll);
    ed.Sci(Sci::SCI_INDICATORCLEARRANGE, 0, ed.Sci(Sci::SCI_GETLENGTH));
    try {
        FindAll(ed, text, BuildSearchOptions(), 0, size_t(ed.Sci(Sci::SCI_GETLENGTH)), [&ed](const TSearchMatch& m) {
            // Scintilla wants a start and a length here, so a match from 10 to 14 fills 4 bytes
            // from 10.
            ed.Sci(Sci::SCI_INDICATORFILLRANGE, m.Start, long(m.End - m.Start));
            return true;
        });
    } catch (const std::exception&) {
        return;  // a malformed pattern marks nothing
    }
    // Only the newest remover should stay. deleteLater is needed because deleting a child at once
    // would change the list this loop is walking.
    for (QObject* child : ed.children())
        if (auto* old = dynamic_cast<TSearchMarkRemover*>(child)) old->deleteLater();
    new TSearchMarkRemover(&ed);
}

// The case and tab conversions that SelectionOrWordCommand runs, by the Tag of their actions (a
// number space of their own: the editor's command numbers never go into this field).
enum TTextConversion : int {
    tcUpperCase = 100,
    tcLowerCase = 101,
    tcLowerCaseTags = 200,
    tcTabsToSpaces = 220,
    tcSpacesToTabs = 221,
};

// Index 0 is level 2, so level n sits at n - 2 and level 9 at index 7. CreateEditActions and
// PlaceFoldingItems both rely on this array for the names.
const char* const kFoldLevelNames[] = {"actFoldLevel2", "actFoldLevel3", "actFoldLevel4", "actFoldLevel5",
                                       "actFoldLevel6", "actFoldLevel7", "actFoldLevel8", "actFoldLevel9"};

}  // namespace

// ---- state of the active document ------------------------------------------------------------------

TEditCommandState TfrmMain::EditCommandState() {
    // The state is filled step by step: no document gives the defaults, a frame of another kind
    // only the general fields, and a text frame the view mode, language and editor fields as well.
    TEditCommandState s;
    TCustomChildFrame* frame = ActiveChild();
    if (!frame) return s;
    s.DocumentActive = true;
    s.ReadOnly = frame->ReadOnly();
    s.ContextHelpAvailable = FContextHelpAvailable;
    s.CompletionShown = CompletionPopup && CompletionPopup->IsActive();
    auto* text = dynamic_cast<TfmeChild*>(frame);
    if (!text) return s;
    // View mode 1 is the source and 0 the design; in any other mode both flags are false.
    s.SourceView = text->GetViewMode() == 1;
    s.DesignView = text->GetViewMode() == 0;
    s.Language = text->GetLanguage();
    if (TqxSynEdit* ed = text->Editor()) {
        s.EditorFocused = ed->hasFocus();
        s.HasSelection = ed->hasSelectedText();
    }
    return s;
}

// Null outside the source view even if the frame has an editor, so commands that start here cannot
// change the text while another view is shown.
TqxSynEdit* TfrmMain::ActiveEditor() {
    auto* text = dynamic_cast<TfmeChild*>(ActiveChild());
    return text && text->GetViewMode() == 1 ? text->Editor() : nullptr;
}

// ---- conversions ---------------------------------------------------------------------------------

void TfrmMain::SelectionOrWordCommand(TAction* action) {
    TqxSynEdit* ed = ActiveEditor();
    if (!ed || !action) return;
    // Without a selection the word at the caret is converted. If there is no word either, the next
    // check ends the command.
    if (!ed->hasSelectedText()) SelectWordAtCaret(*ed);
    if (!ed->hasSelectedText()) return;
    int start, end;
    SelectionRange(*ed, start, end);
    const std::string text = ed->GetTextRange(start, end);
    std::string converted = text;
    // Offers the editor's present tab width as the answer. False means that the input was
    // cancelled or that ParseTabWidth refused it, and then no width may be used.
    auto askTabWidth = [&](int& width) {
        std::string answer = std::to_string(int(ed->Sci(Sci::SCI_GETTABWIDTH)));
        return InputQuery(action->Caption(), "TabWidth", answer) && ParseTabWidth(answer, width);
    };
    switch (action->Tag) {
        case tcUpperCase: converted = UpperCaseUTF8(text); break;
        case tcLowerCase: converted = LowerCaseUTF8(text); break;
        case tcLowerCaseTags: LowerCaseTagNames(converted); break;
        case tcTabsToSpaces: {
            int width = 0;
            if (askTabWidth(width)) {
                // The editor takes over the width too, so its tab stops agree with the one the
                // text is converted with. The option below makes new tabs follow the same choice.
                ed->Sci(Sci::SCI_SETTABWIDTH, width);
                ed->SetOption(eoTabsToSpaces, true);
                converted = TabsToSpaces(text, width);
            }
            // After a cancelled question converted still equals text, so the code below replaces
            // nothing and only sets the selection again.
            break;
        }
        case tcSpacesToTabs: {
            int width = 0;
            if (!askTabWidth(width)) return;
            ed->Sci(Sci::SCI_SETTABWIDTH, width);
            ed->SetOption(eoTabsToSpaces, false);
            converted = SpacesToTabs(text, width);
            break;
        }
        default: return;
    }
    // An unchanged text is not put back: no undo step for nothing.
    if (converted != text) ReplaceEditorSelection(*ed, converted, true);
    // The end is computed from the new byte length: one tab turned into 4 spaces makes the
    // selection 3 bytes longer. A word picked at the caret stays selected too.
    ed->Sci(Sci::SCI_SETSEL, start, start + long(converted.size()));
}

void TfrmMain::SelectionOrAllCommand(TAction* action) {
    TqxSynEdit* ed = ActiveEditor();
    // With a selection only that part is converted. Otherwise the whole text is selected for
    // SelectionOrWordCommand, and the caret and scroll position are put back afterwards.
    if (!ed) return;
    if (ed->hasSelectedText()) {
        SelectionOrWordCommand(action);
        return;
    }
    const int caret = ed->CaretPos();
    const long firstLine = ed->Sci(Sci::SCI_GETFIRSTVISIBLELINE);
    ed->Sci(Sci::SCI_SELECTALL);
    SelectionOrWordCommand(action);
    // The conversion may shorten the text, so the old offset is capped: a caret at 500 in a text
    // that is now 420 bytes long goes to 420. It is a byte offset and does not follow the
    // characters it stood between.
    ed->Sci(Sci::SCI_SETEMPTYSELECTION, std::min<long>(caret, ed->Sci(Sci::SCI_GETLENGTH)));
    // Comes last, so that nothing after it can scroll the view again.
    ed->Sci(Sci::SCI_SETFIRSTVISIBLELINE, firstLine);
}

// ---- clipboard and focus ---------------------------------------------------------------------------

void TfrmMain::ClipboardUpdate(TAction* action, int kind) {
    // The kinds are 0 copy, 1 cut and 2 paste, the same numbers that ClipboardExecute takes.
    const TFocusTarget t = FocusTarget();
    // This is the state of the active document, and it blocks cut and paste whichever control has
    // the focus.
    const bool readOnly = ActiveChild() && ActiveChild()->ReadOnly();
    bool enabled = false;
    if (kind == 2) {  // paste
        // A plain edit box can take a paste, but a combo box only if it is editable.
        if (!ClipboardHasText() || readOnly) enabled = false;
        else enabled = t.Browser || t.Editor || (t.Edit && !t.Combo) || (t.Combo && t.Combo->isEditable());
    } else {
        if (kind == 1 && readOnly) enabled = false;
        else if (t.Browser) enabled = WebViewHasSelection(t.Browser);
        else if (t.Editor) enabled = true;  // without a selection the word at the caret goes
        else if (t.Edit) enabled = t.Edit->hasSelectedText();
        else enabled = false;
    }
    action->setEnabled(enabled);
}

// Follows the same order of targets as ClipboardUpdate: web view, editor, edit box. An action
// enabled for one kind of control therefore acts on that same kind.
void TfrmMain::ClipboardExecute(int kind) {
    const TFocusTarget t = FocusTarget();
    if (t.Browser) {
        RunWebEditCommand(t.Browser, kind == 0   ? TWebEditCommand::Copy
                                     : kind == 1 ? TWebEditCommand::Cut
                                                 : TWebEditCommand::Paste);
        return;
    }
    if (t.Editor) {
        if (kind == 2) {
            t.Editor->CommandProcessor(ecPaste);
            return;
        }
        // Selecting the word at the caret is what lets ClipboardUpdate leave copy enabled for an
        // editor without a selection.
        if (!t.Editor->hasSelectedText()) SelectWordAtCaret(*t.Editor);
        t.Editor->CommandProcessor(kind == 0 ? ecCopy : ecCut);
        return;
    }
    if (t.Edit) {
        if (kind == 0) t.Edit->copy();
        else if (kind == 1) t.Edit->cut();
        else t.Edit->paste();
        return;
    }
    // Any other control gets the platform's key for it.
    SendKeyTo(t.Widget, kind == 0 ? Qt::Key_C : kind == 1 ? Qt::Key_X : Qt::Key_V, Qt::ControlModifier);
}

// Memos have branches of their own here, whereas ClipboardExecute sends them the platform key. A
// control of no known kind gets Ctrl+A.
void TfrmMain::SelectAll() {
    const TFocusTarget t = FocusTarget();
    if (t.Browser) RunWebEditCommand(t.Browser, TWebEditCommand::SelectAll);
    else if (t.Editor) t.Editor->Sci(Sci::SCI_SELECTALL);
    else if (t.Edit) t.Edit->selectAll();
    else if (t.Memo) t.Memo->selectAll();
    else if (t.PlainMemo) t.PlainMemo->selectAll();
    else SendKeyTo(t.Widget, Qt::Key_A, Qt::ControlModifier);
}

// While an edit box or combo box has the focus, the base is not asked, so its undo is not offered
// for typing done in that box. CanRedo keeps the same rule.
bool TfrmMain::CanUndo() {
    const TFocusTarget t = FocusTarget();
    if (t.Edit || t.Combo) return false;
    return TCustomMainForm::CanUndo();
}

bool TfrmMain::CanRedo() {
    const TFocusTarget t = FocusTarget();
    if (t.Edit || t.Combo) return false;
    return TCustomMainForm::CanRedo();
}

// ---- search and go to ------------------------------------------------------------------------------

TSourceEditor* TfrmMain::FocusedToolEditor() {
    // Gives the focused editor only if it is not the active document's own; null tells the callers
    // to work on the document.
    const TFocusTarget t = FocusTarget();
    if (!t.Editor) return nullptr;
    auto* text = dynamic_cast<TfmeChild*>(ActiveChild());
    return text && text->Editor() == t.Editor ? nullptr : t.Editor;
}

// Replace skips the tool editors and goes to the active document. The other kinds work on a
// focused tool editor first.
void TfrmMain::SearchCommand(int kind) {
    // 0 find, 1 replace, 2 next, 3 previous.
    if (kind != 1)
        if (TSourceEditor* other = FocusedToolEditor()) {
            if (kind == 0) {
                // Marks are drawn only if the dialog returned true, so a cancelled dialog leaves
                // the editor as it was.
                if (ShowSearchDialog(false, other)) HighlightSearchMatches(*other);
            } else {
                SearchAgain(other, kind == 3, false);
            }
            return;
        }
    auto* text = dynamic_cast<TfmeChild*>(ActiveChild());
    if (!text) return;
    // Only find and replace pass true as the last argument; next and previous pass false, and the
    // second argument is true just for previous.
    if (kind <= 1) text->DoSearch(kind == 1, false, true);
    else text->DoSearch(false, kind == 3, false);
}

void TfrmMain::FindInFilesCommand(bool replace) {
    // The hook must be set for the command to work; the actions' update handlers test the same
    // hook to enable themselves.
    if (!WindowCommandHooks().FindInFiles) return;
    std::string text;
    // The text offered is the selection, else the word at the caret. It stays empty without a
    // source editor, and the search can still start.
    if (TqxSynEdit* ed = ActiveEditor()) {
        if (ed->hasSelectedText()) {
            int start, end;
            SelectionRange(*ed, start, end);
            text = ed->GetTextRange(start, end);
        } else {
            int startX = 0, endX = 0;
            GetWordAtPoint(*ed, CaretXY(*ed), startX, endX, text);
        }
    }
    WindowCommandHooks().FindInFiles(text, replace);
}

void TfrmMain::GotoLineCommand() {
    auto* text = dynamic_cast<TfmeChild*>(ActiveChild());
    TqxSynEdit* ed = ActiveEditor();
    if (!text || !ed) return;
    std::string answer;
    if (!InputQuery("Goto Line", "Goto Line:", answer)) return;
    int line = 0;
    // The line count goes along so that the answer can be checked against the text; a refused
    // answer leaves the caret alone.
    if (!ParseGotoLine(answer, ed->LineCount(), line)) return;
    const int pos = CaretXYToCharPos(*ed, TPoint{1, line});
    // The first argument is the position of column 1 in the chosen line, not the line number.
    JumpToFileLine(pos, text->GetFileName(), true);
}

// ---- encoding, reload, templates -----------------------------------------------------------------------

void TfrmMain::EncodingCommand() {
    auto* text = dynamic_cast<TfmeChild*>(ActiveChild());
    if (!text) return;
    // The file is loaded again from disk below, which would drop unsaved changes, so a modified
    // document is turned away first.
    if (text->GetModified()) {
        ShowMessageDlg("Document is modified. Save changes.", mtWarning, MsgDlgBtn(mbOK));
        return;
    }
    // Goes in as the document's present encoding and comes back as the chosen one, which is then
    // used both for loading and for the stored entry.
    std::string encoding = text->Encoding();
    const std::string file = text->GetFileName();
    const int top = text->Editor() ? TopLine(*text->Editor()) : 1;
    const bool ok = EditActionHooks().EncodingDialog ? EditActionHooks().EncodingDialog(encoding, file, top)
                                                     : ShowEncodingDialog(encoding, file, top);
    if (!ok) return;
    text->LoadFromFile(file, encoding, nullptr);
    // Stored under the file's own name, so the choice belongs to this one file.
    IniWriteString(GetFilesInfoIniName(), file, "Encoding", encoding);
}

void TfrmMain::ReloadCommand() {
    TCustomChildFrame* frame = ActiveChild();
    if (!frame) return;
    auto* text = dynamic_cast<TfmeChild*>(frame);
    TqxSynEdit* ed = text && text->GetViewMode() == 1 ? text->Editor() : nullptr;
    // A reload can move the view, so the first visible line is noted before it. In other views
    // there is nothing to restore.
    const long top = ed ? ed->Sci(Sci::SCI_GETFIRSTVISIBLELINE) : 0;
    ReloadChildAndNotify(frame);
    // ed belongs to the frame, so it may be touched only if the frame is still open after the
    // reload.
    if (ed && IsOpenFrame(frame)) ed->Sci(Sci::SCI_SETFIRSTVISIBLELINE, top);
}

// ---- global bookmarks --------------------------------------------------------------------------------

void TfrmMain::InstallBookmarkHooks() {
    // The callback captures this window, so it must not be called once the window is gone.
    // CreateEditActions installs it only after the bookmark actions exist.
    InstallGlobalBookmarkEditors();
    SetOnGlobalBookmarkChange([this](int index) { UpdateBookmarkCaptions(index); });
}

// A negative index renews all slots; 3 touches only actGotoBM3 and actToggleBM3. A missing action
// is skipped.
void TfrmMain::UpdateBookmarkCaptions(int index) {
    for (int n = 0; n < GlobalBookmarkCount; ++n) {
        if (index >= 0 && n != index) continue;
        const bool set = GetGlobalBookmark(n).IsSet();
        // Only real changes: the actions' update handlers refresh the slots all the time.
        for (const char* kind : {"actGotoBM", "actToggleBM"}) {
            TAction* a = Action(kind + std::to_string(n));
            if (!a) continue;
            // The fourth letter tells the two names apart: 'G' in "actGotoBM", 'T' in
            // "actToggleBM".
            const std::string caption = GetBookmarkCaption(*kind == 'a' && kind[3] == 'G' ? "Bookmark" : "Toggle Bookmark", n);
            if (a->Caption() != caption) a->SetCaption(caption);
            if (!a->isCheckable()) a->setCheckable(true);
            if (a->isChecked() != set) a->setChecked(set);
        }
    }
}

// The numbers are the Tags from the marks table in CreateEditActions. 1 and 2 work on a document
// and do nothing without one; 3 to 5 act on the bookmarks as a whole.
void TfrmMain::BookmarkCommand(int command) {
    TCustomChildFrame* frame = ActiveChild();
    switch (command) {
        case 1:
            if (frame) ToggleFirstFreeGlobalBookmark(frame);
            break;
        case 2:
            if (frame) RemoveDocumentGlobalBookmarks(frame);
            break;
        case 3: ClearGlobalBookmarks(true); break;
        case 4: GotoNextGlobalBookmark(); break;
        case 5: GotoPrevGlobalBookmark(); break;
        default: break;
    }
}

// ---- the actions ---------------------------------------------------------------------------------------

void TfrmMain::CreateEditActions() {
    using TRule = bool (*)(const TEditCommandState&);
    // Turns a plain test of the state into an update handler. The state is built anew at each
    // update, so the handler follows the active document without being told of a change.
    auto rule = [this](TRule r) { return [this, r](TAction* a) { a->setEnabled(r(EditCommandState())); }; };
    // An editor command's action runs the command its table names (and carries it as its Tag).
    auto editorCommand = [this](TSynEditorCommand command) {
        // The editor is looked up when the action runs, not when it is made, so one action serves
        // whichever document is active.
        return [this, command](TAction*) {
            if (TqxSynEdit* ed = ActiveEditor()) ed->CommandProcessor(command);
        };
    };
    // Like editorCommand, but for code that needs more than a command number. The action is passed
    // along so that two actions can share one function and differ by Tag.
    auto onEditor = [this](std::function<void(TqxSynEdit&, TAction*)> run) {
        return [this, run](TAction* a) {
            if (TqxSynEdit* ed = ActiveEditor()) run(*ed, a);
        };
    };
    struct TDef {
        // One row of the table below. Tag reaches the handlers through the action, an empty Key
        // means no shortcut, and Execute and Update are stored as given.
        const char* Name;
        const char* Caption;
        const char* Key;
        int Tag;
        const char* Category;
        std::function<void(TAction*)> Execute;
        std::function<void(TAction*)> Update;
    };
    const auto seUpdate = rule(&OnlySE_Update);
    const auto seAnyUpdate = rule(&OnlySEIgnoreReadOnly_Update);
    const auto seFocused = rule(&OnlySEFocused_Update);
    const auto selection = [this](TAction* a) { a->setEnabled(OnlySE_SelAvail(EditCommandState())); };
    const auto wordCmd = [this](TAction* a) { SelectionOrWordCommand(a); };
    const auto allCmd = [this](TAction* a) { SelectionOrAllCommand(a); };
    // The Tag picks the style: 1 for the multi-line comment, 0 for the other.
    const auto comment = onEditor([](TqxSynEdit& ed, TAction* a) { CommentSelection(ed, a->Tag == 1); });
    // Tag 0 belongs to actAddCursorUp, so the argument is true for up and false for down.
    const auto addCursor = onEditor([](TqxSynEdit& ed, TAction* a) { ed.MultiCaret().AddCaretVertical(a->Tag == 0); });
    // The flag is fixed when the inner function is made. actCodeTempAll therefore builds it anew
    // at each update, so that a hook set later still enables the action.
    const auto needsHook = [this](bool set) {
        return [this, set](TAction* a) { a->setEnabled(set && OnlySE_Update(EditCommandState())); };
    };
    // Ctrl+J: sync-edit with a selection, else the code template at the caret. One key, one command:
    // the key belongs to the template action, which hands over to sync-edit.
    const auto syncroEdit = onEditor([](TqxSynEdit& ed, TAction*) {
        // Tested again here because the template action can also start this command. The focus is
        // then set before the sync-edit starts.
        if (!ed.hasSelectedText() || !ed.isEnabled()) return;
        ed.setFocus();
        ed.StartSyncroEdit();
    });
    const struct {
        const char* Name;
        const char* Caption;
        const char* Key;
        TSynEditorCommand Command;
    } editorCommands[] = {
        {"actEditIndent", "Block Indent", "", ecBlockIndent},
        {"actEditUnindent", "Block Unindent", "", ecBlockUnindent},
        {"actEditDelEOW", "Delete End Of Word", "Ctrl+T", ecDeleteWord},
        {"actEditDelLine", "Delete Line", "Ctrl+Y", ecDeleteLine},
        {"actEditDelEOL", "Delete End Of Line", "Ctrl+Shift+Y", ecDeleteEOL},
    };
    for (const auto& c : editorCommands) {
        // The command number also goes in as the Tag, so code that holds only the action can still
        // tell which editor command it runs.
        TAction* a = CreateAction(c.Name, editorCommand(c.Command), actl1, c.Command, 0, c.Caption, seUpdate);
        a->Category = "Edit";
        if (*c.Key) a->setShortcut(QKeySequence(QString::fromLatin1(c.Key)));
    }
    const TDef defs[] = {
        {"actEditMakeUpper", "Make Uppercase", "Ctrl+Shift+U", tcUpperCase, "Edit", wordCmd, seUpdate},
        {"actEditMakeLower", "Make Lowercase", "Ctrl+U", tcLowerCase, "Edit", wordCmd, seUpdate},
        {"actHtmlLowerTags", "LowerCase Tags", "", tcLowerCaseTags, "Edit", allCmd, seUpdate},
        {"actEditTabsToSpaces", "Tabs To Spaces...", "", tcTabsToSpaces, "Edit", allCmd, seUpdate},
        {"actEditSpacesToTabs", "Spaces To Tabs...", "", tcSpacesToTabs, "Edit", allCmd, seUpdate},
        {"actEditComment", "Comment", "Alt+C", 0, "Edit", comment, seUpdate},
        {"actEditCommentMultiLine", "Comment Multi Line", "Shift+Alt+C", 1, "Edit", comment, seUpdate},
        {"actEditUnComment", "Uncomment", "Alt+X", 0, "Edit",
         onEditor([](TqxSynEdit& ed, TAction*) { UncommentSelection(ed); }), seUpdate},
        {"actAddCursorUp", "Add Cursor Up", "Ctrl+Shift+Up", 0, "Edit", addCursor, seFocused},
        {"actAddCursorDown", "Add Cursor Down", "Ctrl+Shift+Down", 1, "Edit", addCursor, seFocused},
        {"actAddCursorLineEnds", "Add Cursors to Line Ends", "Shift+Alt+I", 0, "Edit",
         onEditor([](TqxSynEdit& ed, TAction*) { ed.MultiCaret().AddCaretsAtLineEnds(); }), seUpdate},
        {"actCodeCompletion", "&Code completion", "Ctrl+Space", 0, "Source", onEditor([](TqxSynEdit& ed, TAction*) {
             if (CompletionPopup) CompletionPopup->ExecuteAtCaret(&ed);
         }),
         seAnyUpdate},
        {"actCodeTemp", "Code &template", "Ctrl+J", 0, "Source", onEditor([this](TqxSynEdit& ed, TAction*) {
             // With a selection the sync-edit action takes over, and its Update runs first so that
             // its enabled state fits this moment. Without a selection the template window opens,
             // if it exists.
             if (ed.hasSelectedText()) {
                 if (TAction* sync = Action("actSyncroEdit")) {
                     sync->Update();
                     sync->Execute();
                 }
             } else if (frmCommonChild && frmCommonChild->sacTemp) {
                 frmCommonChild->sacTemp->Execute(&ed);
             }
         }),
         seUpdate},
        {"actSyncroEdit", "Start Syncro Edit (while selecting)", "", 0, "Source", syncroEdit, selection},
        {"actCodeTempAll", "Code Templates All...", "Ctrl+Shift+J", 0, "Source", onEditor([](TqxSynEdit& ed, TAction*) {
             if (WindowCommandHooks().ShowCodeTemplates) WindowCommandHooks().ShowCodeTemplates(&ed);
         }),
         [needsHook](TAction* a) { needsHook(bool(WindowCommandHooks().ShowCodeTemplates))(a); }},
        {"actViewParamsHint", "&Params Hint", "Ctrl+Shift+Space", 0, "Source",
         onEditor([](TqxSynEdit& ed, TAction*) {
             if (frmCommonChild && frmCommonChild->scpParams) frmCommonChild->scpParams->Activate(&ed);
         }),
         [this](TAction* a) {
             // The item info may be null. The hint is offered only when the item has parameters or
             // a ready hint text, so there is something to show.
             const TLangsItemInfo* info = GetSharedItemInfo(0);
             a->setEnabled(OnlySEIgnoreReadOnly_Update(EditCommandState()) && info &&
                           (info->HasParams || !info->ParamHint.empty()));
         }},
        {"actSearchFind", "&Find...", "Ctrl+F", 0, "Search", [this](TAction*) { SearchCommand(0); },
         [this](TAction* a) { a->setEnabled(FocusedToolEditor() || OnlySEIgnoreReadOnly_Update(EditCommandState())); }},
        {"actSearchReplace", "&Replace...", "Ctrl+R", 0, "Search", [this](TAction*) { SearchCommand(1); }, seUpdate},
        {"actSearchNext", "Find next", "F3", 0, "Search", [this](TAction*) { SearchCommand(2); },
         [this](TAction* a) { a->setEnabled(FocusedToolEditor() || OnlySEIgnoreReadOnly_Update(EditCommandState())); }},
        {"actSearchPrev", "Find previous", "Shift+F3", 0, "Search", [this](TAction*) { SearchCommand(3); },
         [this](TAction* a) { a->setEnabled(FocusedToolEditor() || OnlySEIgnoreReadOnly_Update(EditCommandState())); }},
        {"actSearchInc", "Incremental Find", "Ctrl+E", 0, "Search",
         [this](TAction*) {
             // Fetches the frame rather than the editor, because the incremental search is a
             // method of the text frame.
             if (auto* text = dynamic_cast<TfmeChild*>(ActiveChild())) text->StartIncrementalSearch();
         },
         seAnyUpdate},
        {"actSearchFindInFiles", "Find In Files...", "Ctrl+Shift+F", 0, "Search",
         [this](TAction*) { FindInFilesCommand(false); },
         // A search of files needs no document: the dialog offers the project or a folder.
         [](TAction* a) { a->setEnabled(bool(WindowCommandHooks().FindInFiles)); }},
        {"actSearchReplaceInFiles", "Replace In Files...", "Ctrl+Shift+R", 1, "Search",
         [this](TAction*) { FindInFilesCommand(true); },
         [](TAction* a) { a->setEnabled(bool(WindowCommandHooks().FindInFiles)); }},
        {"actGoMatchBracket", "Go to Matching Bracket", "Ctrl+Shift+B", 0, "Search",
         [this](TAction*) {
             if (auto* text = dynamic_cast<TfmeChild*>(ActiveChild())) text->FindMatchingBracket();
         },
         seAnyUpdate},
        {"actGoToLine", "Goto Line...", "Ctrl+G", 0, "Search", [this](TAction*) { GotoLineCommand(); }, seAnyUpdate},
        {"actCodeGotoDef", "Go To Definition", "Alt+Up", 0, "CodeNavigation",
         [](TAction*) {
             if (TLangsItemInfo* info = GetSharedItemInfo(0)) GotoDefinition(*info);
         },
         [this](TAction* a) {
             // The item must be known and have a definition that can be reached, and the source
             // view must be showing.
             TLangsItemInfo* info = GetSharedItemInfo(0);
             a->setEnabled(EditCommandState().SourceView && info && CanGotoDefinition(*info));
         }},
        {"actCodeGoForward", "Go Forward", "Alt+Right", 0, "CodeNavigation", [](TAction*) { NavigateForward(); },
         [this](TAction* a) { a->setEnabled(EditCommandState().SourceView && NavigationHistory().CanForward()); }},
        {"actCodeGoBack", "Go Back", "Alt+Left", 0, "CodeNavigation", [](TAction*) { NavigateBack(); },
         [this](TAction* a) { a->setEnabled(EditCommandState().SourceView && NavigationHistory().CanBack()); }},
        {"actCodeGotoTree", "Go To Code Explorer", "Alt+Down", 0, "CodeNavigation",
         [](TAction*) {
             if (TLangsItemInfo* info = GetSharedItemInfo(0)) GotoDefinitionTree(*info);
         },
         [this](TAction* a) {
             const TLangsItemInfo* info = GetSharedItemInfo(0);
             // Index 0 is a valid item, hence the test for 0 or more; the list it points into must
             // be there too.
             a->setEnabled(ActiveChild() && info && info->Locate.ItemIndex >= 0 && info->Locate.Items);
         }},
        {"actEncoding", "Encoding...", "", 0, "View", [this](TAction*) { EncodingCommand(); }, seUpdate},
    };
    // All rows go into the list actl1, where the loop near the end of this method finds them to
    // attach their shortcuts to the window.
    for (const TDef& d : defs) {
        TAction* a = CreateAction(d.Name, d.Execute, actl1, d.Tag, 0, d.Caption, d.Update);
        a->Category = d.Category;
        if (*d.Key) a->setShortcut(QKeySequence(QString::fromLatin1(d.Key)));
    }

    // Clipboard, reload, templates and context help of the base.
    for (int kind = 0; kind < 3; ++kind) {
        // These three actions must already exist, since the result is used without a check. Only
        // their handlers are replaced; captions and keys stay as they were.
        TAction* a = Action(kind == 0 ? "actEditCopy" : kind == 1 ? "actEditCut" : "actEditPaste");
        a->OnExecute = [this, kind](TAction*) { ClipboardExecute(kind); };
        a->OnUpdate = [this, kind](TAction* self) { ClipboardUpdate(self, kind); };
    }
    Action("actFileReload")->OnExecute = [this](TAction*) { ReloadCommand(); };
    Action("actFileSaveAsTemp")->OnExecute = [this](TAction*) {
        if (ActiveChild()) SaveChildAsTemplate(GetUserTemplateFolder(true), ExtractFileNameOnly(RemoveFileExt(ActiveChild()->GetFileName())));
    };
    if (TAction* help = Action("actHelpCS")) {
        // Copied before it is replaced, so the new handler can still call the old one instead of
        // itself.
        auto baseUpdate = help->OnUpdate;
        help->OnUpdate = [this, baseUpdate](TAction* a) {
            const TEditCommandState s = EditCommandState();
            // Only an open completion list, or a design view with language 1, is decided here.
            // Other states go to the earlier handler, or to ContextHelpPossible if there was none.
            if (s.CompletionShown || (s.DesignView && s.Language == 1)) {
                a->setEnabled(ContextHelpEnabled(s, false));
                return;
            }
            if (baseUpdate) baseUpdate(a);
            else a->setEnabled(ContextHelpPossible());
        };
    }

    // Global bookmarks and folding, made at run time.
    for (int n = 0; n < GlobalBookmarkCount; ++n) {
        const std::string digit = std::to_string(n);
        const auto refresh = [this, n](TAction* a) {
            // Each update also refreshes the slot, and a change found that way comes back through
            // the callback to UpdateBookmarkCaptions.
            UpdateGlobalBookmark(n);
            a->setEnabled(OnlySEIgnoreReadOnly_Update(EditCommandState()));
        };
        TAction* a = CreateAction("actGotoBM" + digit, [n](TAction*) { GotoGlobalBookmark(n); }, actl1, n, 0,
                                  GetBookmarkCaption("Bookmark", n), refresh);
        // Slot 3 gets Ctrl+3, and Ctrl+Shift+3 for its toggle. This works only while slot numbers
        // have one digit, so GlobalBookmarkCount must not exceed 10.
        a->setShortcut(QKeySequence(QString::fromStdString("Ctrl+" + digit)));
        a->Category = "Bookmarks";
        a = CreateAction("actToggleBM" + digit,
                         [this, n](TAction*) {
                             // Placing a bookmark needs a document, unlike going to one, so this
                             // handler tests for it.
                             if (ActiveChild()) ToggleGlobalBookmark(ActiveChild(), n);
                         },
                         actl1, n, 0, GetBookmarkCaption("Toggle Bookmark", n), refresh);
        a->setShortcut(QKeySequence(QString::fromStdString("Ctrl+Shift+" + digit)));
        a->Category = "Bookmarks";
    }
    const struct {
        const char* Name;
        const char* Caption;
        const char* Key;
        int Tag;
    } marks[] = {{"actSetFreeBM", "Set a Free Bookmark", "Ctrl+Alt+F2", 1},
                 {"actClearFileBM", "Clear Bookmarks for Current File", "Ctrl+Shift+F2", 2},
                 {"actClearAllBM", "Clear All Bookmarks", "", 3},
                 {"actNextBM", "Goto Next Bookmark", "F2", 4},
                 {"actPrevBM", "Goto Previous Bookmark", "Shift+F2", 5}};
    for (const auto& m : marks) {
        // The Tag is the command number for BookmarkCommand. Commands 3, 4 and 5 get no update
        // handler because they need no active document; 1 and 2 follow the editor's state.
        TAction* a = CreateAction(m.Name, [this](TAction* self) { BookmarkCommand(self->Tag); }, actl1, m.Tag, 0,
                                  m.Caption, m.Tag == 3 || m.Tag >= 4 ? std::function<void(TAction*)>() : std::function<void(TAction*)>(seAnyUpdate));
        if (*m.Key) a->setShortcut(QKeySequence(QString::fromLatin1(m.Key)));
        a->Category = "Bookmarks";
    }
    // These names are also the prefixes of the numbered actions: actGotoBM is the parent entry,
    // actGotoBM0 the first slot. A number must not be left off a lookup by mistake.
    for (const char* group : {"actGotoBM", "actToggleBM", "actCodeNav", "actFoldLevel"}) {
        const char* caption = std::string(group) == "actGotoBM"     ? "Goto Bookmark"
                              : std::string(group) == "actToggleBM" ? "Toggle Bookmark"
                              : std::string(group) == "actCodeNav"  ? "Code Navigation"
                                                                    : "Fold To Level";
        // A group runs nothing itself; the placing methods hang the real actions below the menu
        // item made from it.
        TAction* a = CreateAction(group, nullptr, actl1, 0, 0, caption);
        a->IsGroup = true;
    }
    // The comment folds are no editor commands: their own kinds, never in the editor command's field.
    enum class TCommentFold { None = 0, Fold = 1, Hide = 2, Unfold = 3 };
    // onEditor is captured by reference, which holds only because foldComments is called inside
    // this method. The function it returns keeps its own copies.
    const auto foldComments = [&onEditor](TCommentFold kind) {
        return onEditor([kind](TqxSynEdit& ed, TAction*) {
            if (kind == TCommentFold::Unfold) ed.UnfoldComments();
            else ed.FoldComments(kind == TCommentFold::Hide);
        });
    };
    const struct {
        const char* Name;
        const char* Caption;
        const char* Key;
        TSynEditorCommand Command;
        // Anything but None makes the loop ignore Command, which is why those rows carry ecNone.
        TCommentFold Comments;
    } folds[] = {{"actFoldCurr", "Fold At Cursor", "Shift+Alt+-", ecFoldCurrent, TCommentFold::None},
                 {"actUnfoldCurr", "Unfold At Cursor", "Shift+Alt+=", ecUnFoldCurrent, TCommentFold::None},
                 {"actHideComments", "Hide Comments", "Shift+Alt+H", ecNone, TCommentFold::Hide},
                 {"actFoldComments", "Fold Comments", "Shift+Alt+J", ecNone, TCommentFold::Fold},
                 {"actUnFoldComments", "Unfold Comments", "Shift+Alt+K", ecNone, TCommentFold::Unfold},
                 // Folding all is folding to level 1.
                 {"actFoldAll", "Fold All", "Shift+Alt+1", ecFoldLevel1, TCommentFold::None},
                 {"actUnfoldAll", "Unfold All", "Shift+Alt+0", ecUnfoldAll, TCommentFold::None}};
    using TExecute = std::function<void(TAction*)>;
    for (const auto& f : folds) {
        const bool comments = f.Comments != TCommentFold::None;
        // The Tag has two meanings here: actHideComments carries 2 from TCommentFold, while
        // actFoldAll carries its editor command. Code that reads the Tag must know which kind of
        // fold it has.
        TAction* a = CreateAction(f.Name, comments ? TExecute(foldComments(f.Comments)) : TExecute(editorCommand(f.Command)), actl1,
                                  comments ? int(f.Comments) : f.Command, 0, f.Caption, seUpdate);
        // Every row of the table has a key, so there is no test for an empty one; a new row
        // without a key would need it.
        a->setShortcut(QKeySequence(QString::fromLatin1(f.Key)));
        a->Category = "Folding";
    }
    for (int level = 2; level <= 9; ++level) {
        // Level 2 gives ecFoldLevel1 + 1 and level 9 gives ecFoldLevel1 + 8, so the fold commands
        // must keep consecutive numbers. Level 1 is missing because actFoldAll runs it.
        const TSynEditorCommand command = ecFoldLevel1 + level - 1;
        TAction* a = CreateAction(kFoldLevelNames[level - 2], editorCommand(command), actl1, command, 0,
                                  "Fold To Level " + std::to_string(level), seUpdate);
        a->setShortcut(QKeySequence(QString::fromStdString("Shift+Alt+" + std::to_string(level))));
        a->Category = "Folding";
    }
    // Comes after the bookmark actions are made, since the callback finds them by name.
    InstallBookmarkHooks();
    CreateCodeToolActions();
    // The window carries the shortcuts of the actions made after the base's.
    const QList<QAction*> carried = actions();
    // Qt handles a shortcut only if its action belongs to a widget, so each action not yet on the
    // window is added. Actions the window already carries are left out.
    for (TAction* a : actl1->Actions())
        if (!carried.contains(a)) addAction(a);
}

// Each menu is looked up by name and skipped when it is missing, so a window with fewer menus
// still gets the rest. An action may appear in several menus and keeps one shared state.
void TfrmMain::PlaceEditActions() {
    if (TqxMenuItem* edit = MenuItem("mnuEdit")) {
        CreateMenuSeparator(edit);
        for (const char* a : {"actEditMakeUpper", "actEditMakeLower", "actEditIndent", "actEditUnindent",
                              "actEditDelEOW", "actEditDelLine", "actEditDelEOL"})
            CreateActionMenuItem(edit, Action(a));
        CreateMenuSeparator(edit);
        CreateActionMenuItem(edit, Action("actEditSpacesToTabs"));
        CreateActionMenuItem(edit, Action("actEditTabsToSpaces"));
    }
    if (TqxMenuItem* go = MenuItem("mnuGoto")) {
        CreateMenuSeparator(go);
        CreateActionMenuItem(go, Action("actGoToLine"));
        CreateActionMenuItem(go, Action("actGoMatchBracket"));
        CreateMenuSeparator(go);
        // The group action becomes a submenu; its item is kept so the four navigation commands go
        // below it instead of into the Goto menu itself.
        TqxMenuItem* nav = CreateActionMenuItem(go, Action("actCodeNav"), -1, "mnuCodeNav");
        for (const char* a : {"actCodeGoForward", "actCodeGoBack", "actCodeGotoDef", "actCodeGotoTree"})
            CreateActionMenuItem(nav, Action(a));
    }
    if (TqxMenuItem* view = MenuItem("mnuView")) {
        // After Seach Results: the parameter hint; after the panel toggles: Encoding.
        const int at = IndexOfActionInMenu(view, Action("actViewSeachResults"));
        // With the results entry at 5, the separator goes to 6 and the hint to 7. If the entry is
        // not in the menu, neither is added.
        if (at >= 0) {
            CreateMenuSeparator(view, at + 1);
            CreateActionMenuItem(view, Action("actViewParamsHint"), at + 2);
        }
        // The index is looked up only now, because the two insertions above may have moved the
        // entry.
        CreateActionMenuItem(view, Action("actEncoding"), IndexOfActionInMenu(view, Action("actViewDefaultLayout")));
    }
    if (TqxMenuItem* source = MenuItem("mnuSource")) {
        for (const char* a : {"actCodeCompletion", "actCodeTemp", "actCodeTempAll", "-", "actSyncroEdit",
                              "actAddCursorUp", "actAddCursorDown", "actAddCursorLineEnds", "-", "actEditComment",
                              "actEditCommentMultiLine", "actEditUnComment", "-", "actJsHint", "actJsBeautifier",
                              "actHtmlTidy", "-"}) {
            // Only the first character is tested, so a "-" in these lists stands for a separator
            // and no action name may begin with one.
            if (*a == '-') CreateMenuSeparator(source);
            else CreateActionMenuItem(source, Action(a));
        }
        // The code tools and the HTML submenus come from their own modules (through the source hook).
        TqxMenuItem* html = CreateMenuItem(source, "&Html");
        html->setObjectName("mnuHtml");
        CreateActionMenuItem(html, Action("actHtmlLowerTags"));
        // Without the HTML actions the submenu still exists and holds just the lower-case command.
        if (FHtmlActions) FHtmlActions->AddMenus(html->SubMenu());
    }
    // The same action is already in the Source menu; index 0 puts this second entry at the top of
    // Tools.
    if (TqxMenuItem* tools = MenuItem("mnuTools")) CreateActionMenuItem(tools, Action("actCodeTempAll"), 0);
}

void TfrmMain::PlaceEditPopupItems() {
    // Without an editor popup nothing is placed, and that includes the bookmark submenu of the
    // Goto menu, which is built further down in this method.
    QMenu* popup = EditorPopupMenu();
    if (!popup) return;
    for (const char* a : {"actEditCut", "actEditCopy", "actEditPaste", "-", "actEncoding", "-"}) {
        if (*a == '-') CreateMenuSeparator(popup);
        else CreateActionMenuItem(popup, Action(a));
    }
    TqxMenuItem* gotoPopup = CreateActionMenuItem(popup, Action("actGotoBM"), -1, "mnuGotoBMPopup");
    // The second submenu shows the same bookmark actions, so captions and check marks agree in
    // both places. It gets an object name of its own, and stays null if there is no Goto menu.
    TqxMenuItem* gotoMenu = MenuItem("mnuGoto") ? CreateActionMenuItem(MenuItem("mnuGoto"), Action("actGotoBM"), -1, "mnuGotoBM")
                                                : nullptr;
    TqxMenuItem* toggle = CreateActionMenuItem(popup, Action("actToggleBM"), -1, "mnuToggleBM");
    for (int n = 0; n < GlobalBookmarkCount; ++n) {
        CreateActionMenuItem(gotoPopup, Action("actGotoBM" + std::to_string(n)));
        if (gotoMenu) CreateActionMenuItem(gotoMenu, Action("actGotoBM" + std::to_string(n)));
        CreateActionMenuItem(toggle, Action("actToggleBM" + std::to_string(n)));
    }
    for (const char* a : {"actNextBM", "actPrevBM", "actSetFreeBM", "actClearFileBM", "actClearAllBM"})
        CreateActionMenuItem(popup, Action(a));
    // Called without an index to renew all slots, so bookmarks that are already set show up in the
    // new menu items.
    UpdateBookmarkCaptions();
}

// folding must be a valid menu, while source may be null; each entry is then placed only once.
void TfrmMain::PlaceFoldingItems(QObject* folding, QObject* source) {
    for (const char* a : {"actFoldCurr", "actUnfoldCurr", "actHideComments", "actFoldComments", "actUnFoldComments",
                          "actFoldAll", "actUnfoldAll"}) {
        CreateActionMenuItem(folding, Action(a));
        if (source) CreateActionMenuItem(source, Action(a));
    }
    // The level commands sit one step deeper. Each menu needs a submenu item of its own, although
    // both are made from the same group action.
    TqxMenuItem* levels = CreateActionMenuItem(folding, Action("actFoldLevel"), -1, "mnuFoldLevel");
    TqxMenuItem* sourceLevels = source ? CreateActionMenuItem(source, Action("actFoldLevel"), -1, "mnuFoldLevelSource")
                                       : nullptr;
    for (const char* name : kFoldLevelNames) {
        CreateActionMenuItem(levels, Action(name));
        if (sourceLevels) CreateActionMenuItem(sourceLevels, Action(name));
    }
}

void TfrmMain::CreateEditToolBars() {
    // This bar stands apart from the HTML one below, which is made even when there are no HTML
    // actions.
    QToolBar* nav = CreateToolBar(ControlBar1, "ToolBarCodeNav", "Code Navigation", QRect(265, 2, 106, 22));
    SetupToolBar(nav);
    nav->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The system's icons, so that the buttons stay small.
    const std::pair<const char*, const char*> navIcons[] = {{"actCodeGoBack", "go-previous"},
                                                            {"actCodeGoForward", "go-next"},
                                                            {"actCodeGotoDef", "go-jump"},
                                                            {"actCodeGotoTree", "go-down"}};
    // An icon that the action already has is kept. Where the system theme lacks a name, fromTheme
    // gives an empty icon.
    for (const auto& [name, icon] : navIcons)
        if (TAction* a = Action(name); a && a->icon().isNull()) a->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    CreateToolButton(nav, Action("actCodeGoBack"));
    CreateToolButton(nav, Action("actCodeGoForward"));
    nav->addSeparator();
    CreateToolButton(nav, Action("actCodeGotoDef"));
    CreateToolButton(nav, Action("actCodeGotoTree"));
    // "ToolBarHtml" always holds the HTML styles box; its buttons and the form and table toolbars
    // come from the HTML commands' module.
    QToolBar* html = CreateToolBar(ControlBar1, "ToolBarHtml", "Html", QRect(11, 28, 534, 22));
    SetupToolBar(html);
    FStylesBox = new QComboBox(html);
    FStylesBox->setObjectName("cbbStyles");
    FStylesBox->setFixedSize(145, 21);
    FStylesBox->setMaxVisibleItems(13);
    // The box starts disabled and nothing in this method enables it; it is passed to the HTML
    // actions below, if they exist.
    FStylesBox->setEnabled(false);
    html->addWidget(FStylesBox);
    // The bar and the box must be complete before this call, because both are handed over here.
    if (FHtmlActions) FHtmlActions->AddToolBars(ControlBar1, html, FStylesBox);
}

}  // namespace orvik
