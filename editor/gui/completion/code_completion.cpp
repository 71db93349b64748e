// The completion popup controller.
#include "editor/gui/completion/code_completion.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/store/file_items_intf.h"
#include "editor/completion/completion_item_text.h"
#include "editor/completion/completion_list.h"
#include "editor/completion/completion_painter.h"
#include "editor/completion/completion_settings.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/highlighters/html_highlighter.h"
#include "platform/synedit/custom_highlighter.h"
#include "platform/synedit/text_lines.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cctype>

namespace orvik {

namespace {

// Captions of the option menu, by resource name.
const char* const kSortByName = "Sort By Name";           // qxcodecompletion.s_sort_by_name
const char* const kSortByType = "Sort By Type";           // qxcodecompletion.s_sort_by_type
const char* const kLimitToMatched = "Limit To the Matched Text";        // qxcodecompletion.s_limit_to_matched
const char* const kAutoSelIfOneMatch = "Auto-select, If Only One Match";  // qxcodecompletion.s_autosel_if_one_match

// Used by the single-shot timer behind each delayed launch. Typed characters that arrive while it
// runs do not restart it, but AttachEditor and ScheduleAutoTrigger do.
constexpr int kLaunchDelayMs = 200;

// Polls the keyboard state at this moment, since the caller runs from a timer as well as from key
// handling. The mask drops flags such as the keypad one.
Qt::KeyboardModifiers CurrentShift() {
    return QGuiApplication::queryKeyboardModifiers() &
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "añb" is four bytes and gives
// 3.
size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Bytes from 0x80 up count as identifier bytes, so a multi-byte UTF-8 character is never split at
// a word edge, and isalnum sees ASCII values alone.
bool IsIdentByte(unsigned char c) { return c >= 0x80 || c == '_' || c == '$' || std::isalnum(c); }

// The caret's line and its byte column in that line.
void CaretLineColumn(TSourceEditor& editor, int& line, int& column) {
    // Both results are zero-based and the column counts bytes, which is what indexing into
    // GetLineText needs.
    const int pos = editor.CaretPos();
    line = int(editor.Sci(QsciScintillaBase::SCI_LINEFROMPOSITION, pos));
    column = pos - int(editor.Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
}

bool DefaultIsHtmlActive(TSourceEditor& editor) {
    return dynamic_cast<TSynHTMLSyn*>(HighlighterAtCaret(&editor)) != nullptr;
}

// The token under the caret on a private line copy: the lines up to the caret's scanned with the
// highlighter (an editor without a lexer adapter).
TSynHighlighterAttributes* ScannedAttributeAt(TSynCustomHighlighter& hl, TSourceEditor& editor, int line, int column) {
    // The highlighter is lent a temporary copy of the text. Lines after the caret's are left out
    // because they cannot affect its token.
    TSynEditStringList lines;
    for (int i = 0; i <= line; ++i) lines.Add(editor.GetLineText(i));
    TSynEditStrings* previous = hl.CurrentLines();
    TSynHighlighterAttributes* result = nullptr;
    hl.SetCurrentLines(&lines);
    // Scanning from the first line gives the caret's line its proper starting state, for example
    // inside a construct opened several lines above.
    hl.ScanRanges();
    hl.StartAtLineIndex(line);
    while (!hl.GetEol()) {
        const char* start = nullptr;
        int len = 0;
        hl.GetTokenEx(start, len);
        const int tokenPos = hl.GetTokenPos();
        // The token covers a half-open byte range: with tokenPos 4 and len 3, columns 4 to 6 match
        // and 7 belongs to the next token.
        if (column >= tokenPos && column < tokenPos + len) {
            result = hl.GetTokenAttribute();
            break;
        }
        hl.Next();
    }
    // The highlighter must let go of the local lines before they are destroyed on return, and gets
    // its former lines back. The loop leaves by break rather than return so that this cleanup runs
    // on a hit too.
    hl.DetachFromLines(&lines);
    hl.SetCurrentLines(previous);
    return result;
}

// The attribute of the character right of the caret against the string attribute of the
// highlighter in force there; a caret on no token (at the line's end) is on no string.
bool DefaultCaretOnString(TSourceEditor& editor) {
    TSynCustomHighlighter* hl = HighlighterAtCaret(&editor);
    if (!hl || !editor.Highlighter()) return false;
    // The string attribute comes from the highlighter in force at the caret, which in mixed text
    // may differ from the editor's main one. Attributes are compared by address, so the two must
    // come from the same highlighter object.
    TSynHighlighterAttributes* stringAttr = hl->GetDefaultAttribute(SYN_ATTR_STRING);
    // Without this check a missing string attribute would equal the null that a scan without a hit
    // returns, and the caret would count as inside a string.
    if (!stringAttr) return false;
    int line = 0, column = 0;
    CaretLineColumn(editor, line, column);
    if (column >= int(editor.GetLineText(line).size())) return false;
    if (TSynLexerAdapter* adapter = EditorLexerAdapter(editor)) {
        // Scintilla styles text lazily, so the style byte at the caret is meaningful after the
        // line has been styled.
        adapter->EnsureStyledTo(line);
        const int style = int(editor.Sci(QsciScintillaBase::SCI_GETSTYLEAT, editor.CaretPos()));
        return adapter->AttributeOfStyle(style) == stringAttr;
    }
    return ScannedAttributeAt(*editor.Highlighter(), editor, line, column) == stringAttr;
}

}  // namespace

TCompletionEditorHooks& CompletionEditorHooks() {
    // Created on the first call and shared from then on. The reference lets callers install their
    // own tests, and an empty hook leaves the default in force.
    static TCompletionEditorHooks hooks;
    return hooks;
}

bool IsHtmlHighlighterActive(TSourceEditor& editor) {
    auto& hooks = CompletionEditorHooks();
    return hooks.IsHtmlHighlighterActive ? hooks.IsHtmlHighlighterActive(editor) : DefaultIsHtmlActive(editor);
}

bool CaretOnStringToken(TSourceEditor& editor) {
    auto& hooks = CompletionEditorHooks();
    return hooks.CaretOnStringToken ? hooks.CaretOnStringToken(editor) : DefaultCaretOnString(editor);
}

// ---- construction -------------------------------------------------------------------------------

TqxCodeCompletion::TqxCodeCompletion(QObject* owner)
    : QObject(owner), Items(std::make_unique<TqxCompletionList>()), FForm(std::make_unique<TqxCompletionForm>(this)) {
    // One timer serves forced, trigger and letter launches. Its "tag" property carries the launch
    // mode until LaunchTimer reads it, so a later request replaces the mode of an earlier one.
    FLaunchTimer = new QTimer(this);
    FLaunchTimer->setSingleShot(true);
    FLaunchTimer->setInterval(kLaunchDelayMs);
    connect(FLaunchTimer, &QTimer::timeout, this, [this] { LaunchTimer(); });
    FForm->OnValidate = [this](const std::string& k, Qt::KeyboardModifiers s) { PackValidate(k, s); };
    // Validation is chained: SavedValidate keeps PackValidate, which writes to the editor, and the
    // form then gets ValidateItem, which consults the owner first and falls through to
    // SavedValidate. Swapping these assignments would make ValidateItem call itself.
    SavedValidate = FForm->OnValidate;
    FForm->OnValidate = [this](const std::string& k, Qt::KeyboardModifiers s) { ValidateItem(k, s); };
    FForm->OnKeyPress = [this](const std::string& k) { TypeIntoEditor(k); };
    FForm->UpdateLayout();
}

TqxCodeCompletion::~TqxCodeCompletion() {
    // The registered handlers capture this object, so they must be gone before it is. The form
    // goes next, while the members its callbacks use still exist.
    for (auto& [editor, id] : FEditors) editor->UnregisterCommandHandler(id);
    FEditors.clear();
    FForm.reset();
}

void TqxCodeCompletion::SetTriggerChars(const std::string& chars) {
    TriggerChars.reset();
    // The set is indexed by byte, and the unsigned loop variable keeps bytes from 0x80 up from
    // becoming negative indexes. Earlier trigger characters are dropped.
    for (unsigned char c : chars) TriggerChars.set(c);
}

// ---- editors ------------------------------------------------------------------------------------

void TqxCodeCompletion::SetEditor(TSourceEditor* editor) {
    // An editor that goes away takes its binding with it.
    if (editor) connect(editor, &QObject::destroyed, this, &TqxCodeCompletion::OnEditorDestroyed, Qt::UniqueConnection);
    // The connection to the former editor stays in place. OnEditorDestroyed compares pointers, so
    // the end of an editor that is no longer bound leaves this binding alone.
    FEditor = editor;
}

void TqxCodeCompletion::OnEditorDestroyed(QObject* obj) {
    for (auto it = FEditors.begin(); it != FEditors.end(); ++it)
        if (static_cast<QObject*>(it->first) == obj) {
            // The entry is dropped without unregistering the handler, because the editor is
            // already being destroyed and must not be called.
            FEditors.erase(it);
            break;
        }
    if (FEditor && static_cast<QObject*>(FEditor) == obj) {
        FEditor = nullptr;
        FLaunchTimer->stop();
        // The windows are hidden directly instead of through HideList, which would set options and
        // focus on the dying editor. OnCancel is therefore not raised here.
        if (FForm->isVisible()) {
            if (FForm->Companion) FForm->Companion->hide();
            FForm->hide();
        }
    }
    if (FCaretEditor && static_cast<QObject*>(FCaretEditor) == obj) {
        FCaretEditor = nullptr;
        FSetPersistentCaret = false;
    }
}

void TqxCodeCompletion::AddEditor(TSourceEditor* editor) {
    // A second registration would make each typed character reach EditorCommand twice, so a known
    // editor is ignored.
    if (!editor || FEditors.count(editor)) return;
    EditorAdded(editor);
}

void TqxCodeCompletion::RemoveEditor(TSourceEditor* editor) {
    if (!editor || !FEditors.count(editor)) return;
    EditorRemoving(editor);
    if (FEditor == editor) {
        FLaunchTimer->stop();
        // The list is closed while FEditor is still set, because HideList returns the focus to it.
        // The binding is cleared afterwards.
        if (FForm->isVisible()) HideList(true);
        FEditor = nullptr;
    }
}

void TqxCodeCompletion::EditorAdded(TSourceEditor* editor) {
    const int id = editor->RegisterCommandHandler(
        [this](TSourceEditor& e, TSynEditorCommand command, const std::string& ch) { EditorCommand(e, command, ch); });
    // The id is kept because it is the key for unregistering the handler later.
    FEditors[editor] = id;
    connect(editor, &QObject::destroyed, this, &TqxCodeCompletion::OnEditorDestroyed, Qt::UniqueConnection);
}

void TqxCodeCompletion::EditorRemoving(TSourceEditor* editor) {
    auto it = FEditors.find(editor);
    if (it == FEditors.end()) return;
    editor->UnregisterCommandHandler(it->second);
    FEditors.erase(it);
}

// ---- the pack's state -----------------------------------------------------------------------------

bool TqxCodeCompletion::IsActive() const { return FForm->isVisible(); }

void TqxCodeCompletion::SetCurrentString(const std::string& value) {
    FCurrentString = value;
    // SearchPosition changes this copy when it finds a match. Without one the old position is
    // applied again, even though filtering has reset FPosition to 0 in between, and SetPosition
    // clamps it to the new list.
    int position = FPosition;
    SearchPosition(position);
    SetPosition(position);
    FForm->PositionChanged();
}

void TqxCodeCompletion::SetPosition(int value) {
    const int count = int(FShown.size());
    // The position stays a valid index, or 0 for an empty list: with 4 entries shown, 9 becomes 3
    // and -1 becomes 0.
    value = count == 0 ? 0 : std::clamp(value, 0, count - 1);
    const bool changed = value != FPosition;
    FPosition = value;
    FForm->PositionChanged();
    // Raised after the field is updated, so the handler reads the new position. The form is told
    // even when the value is the same, because the entries behind it may have changed.
    if (changed && OnPositionChanged) OnPositionChanged(*this);
}

void TqxCodeCompletion::SetWidth(int value) {
    FWidth = value;
    FForm->UpdateLayout();
}

void TqxCodeCompletion::SetLinesInWindow(int value) {
    FLinesInWindow = std::max(1, value);
    FForm->UpdateLayout();
}

// ---- operations ---------------------------------------------------------------------------------

void TqxCodeCompletion::AttachEditor(TSourceEditor* editor) {
    SetEditor(editor);
    // The forced mode is exempt from the minimum letter count that LaunchTimer applies to letter
    // launches.
    FLaunchTimer->setProperty("tag", int(clmForced));
    FLaunchTimer->start();
}

QPoint TqxCodeCompletion::PointBelowCaret(TSourceEditor& editor) const {
    const int pos = editor.CaretPos();
    const int x = int(editor.Sci(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, pos));
    const int y = int(editor.Sci(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos));
    const int line = int(editor.Sci(QsciScintillaBase::SCI_LINEFROMPOSITION, pos));
    const int h = int(editor.Sci(QsciScintillaBase::SCI_TEXTHEIGHT, line));
    // Scintilla gives the caret's point in view coordinates, so it is mapped to the screen through
    // the viewport. The point lies one pixel under the line: y 40 with a text height of 16 gives
    // 57.
    return editor.viewport()->mapToGlobal(QPoint(x, y + h + 1));
}

void TqxCodeCompletion::ExecuteAtCaret(TSourceEditor* editor) {
    if (!editor) return;
    SetEditor(editor);
    const QPoint p = PointBelowCaret(*editor);
    Execute(GetPreviousToken(editor), p.x(), p.y());
}

void TqxCodeCompletion::ScheduleAutoTrigger(TSourceEditor* editor) {
    if (!editor) return;
    SetEditor(editor);
    FLaunchTimer->setProperty("tag", int(clmTrigger));
    FLaunchTimer->start();
}

void TqxCodeCompletion::CloseList() {
    if (FForm->isVisible() && FEditor) HideList(true);
}

void TqxCodeCompletion::HideList(bool cancelled) {
    // The editor's window is activated again only when the list had taken the activation: a request
    // for it that is still on its way would otherwise arrive after a list opened again at once.
    QWidget* active = QApplication::activeWindow();
    // Read before the windows are hidden, since hiding them can change which window is active.
    const bool listActive = active && (active == FForm.get() || (FForm->Companion && active == FForm->Companion.data()));
    if (FForm->Companion) FForm->Companion->hide();
    const bool wasVisible = FForm->isVisible();
    FForm->hide();
    // Done even if the list was not visible, because Execute changes the caret option before it
    // knows whether a list will open.
    RestoreEditorOptions();
    if (FEditor && wasVisible) {
        if (listActive) FEditor->activateWindow();
        FEditor->setFocus(Qt::OtherFocusReason);
    }
    // Raised last, with the list hidden and the editor's options back, so a handler may open
    // another list. Closing a list that was not visible raises nothing.
    if (cancelled && wasVisible && OnCancel) OnCancel(*this);
}

void TqxCodeCompletion::RestoreEditorOptions() {
    // The option is switched off only where Execute switched it on, so an editor that already had
    // a persistent caret keeps it. The editor is remembered apart from FEditor, which may have
    // moved to another one since.
    if (FSetPersistentCaret && FCaretEditor) FCaretEditor->SetOption(eoPersistentCaret, false);
    FSetPersistentCaret = false;
    FCaretEditor = nullptr;
}

void TqxCodeCompletion::SetItems(const std::string& text) {
    Items->Clear();
    size_t start = 0;
    while (start < text.size()) {
        // Each line is one item, with CRLF accepted. "a\r\nb\n" gives two items, as a final
        // newline adds none, while a blank line in the middle becomes an empty item.
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Items->AddItem(line);
        start = end + 1;
    }
    ShowAllItems();
    FColumnsFitted = false;
    FPosition = 0;
    ValidateItem(std::string(1, '\0'), Qt::NoModifier);
}

void TqxCodeCompletion::SetColumns(const std::vector<int>& positions) {
    Columns = positions;
    // Drops the cached widths, so the next PaintItem fits them to the new positions.
    FColumnsFitted = false;
    FForm->update();
}

void TqxCodeCompletion::SetColumns(std::initializer_list<int> positions) { SetColumns(std::vector<int>(positions)); }

void TqxCodeCompletion::SetMatchText(bool value) {
    MatchText = value;
    if (FForm->isVisible()) Refilter();
}

void TqxCodeCompletion::SetSortKind(int kind) {
    Items->SetSortKind(kind);
    if (FForm->isVisible()) Refilter();
}

int TqxCodeCompletion::GetSortKind() const { return Items->GetSortKind(); }

void TqxCodeCompletion::SetEndOfTokenChars(const std::string& chars) { FForm->EndOfTokenChars = chars; }

int TqxCodeCompletion::GetSelectedIndex() const {
    // In filter mode the position counts shown entries and must be mapped to the item list: if
    // items 2, 7 and 9 are shown, position 1 returns 7. With nothing shown the plain position is
    // returned.
    if (FilterAsYouType && !FShown.empty() && FPosition >= 0 && FPosition < int(FShown.size()))
        return FShown[size_t(FPosition)].ItemIndex;
    return FPosition;
}

void TqxCodeCompletion::GetItemData(int index, TCodeCompletionListData& data) const {
    // The result is reset first, so an index out of range yields default data rather than
    // leftovers from the caller.
    data = TCodeCompletionListData();
    if (index < 0 || index >= int(FShown.size())) return;
    const int itemIndex = FShown[size_t(index)].ItemIndex;
    // The index was stored when the shown list was built, and the items may have been changed
    // since.
    if (itemIndex < 0 || itemIndex >= Items->Count()) return;
    data = *Items->ListData(itemIndex);
}

void TqxCodeCompletion::CreatePopupMenu() {
    // The menu is built once and belongs to the form. Later calls would otherwise connect the
    // actions again.
    if (FMenu) return;
    FMenu = new QMenu(FForm.get());
    FMenuSortByName = FMenu->addAction(QString::fromUtf8(kSortByName));
    FMenuSortByName->setData(int(cskByName));
    FMenuSortByType = FMenu->addAction(QString::fromUtf8(kSortByType));
    FMenuSortByType->setData(int(cskByType));
    FMenu->addSeparator();
    FMenuLimit = FMenu->addAction(QString::fromUtf8(kLimitToMatched));
    FMenuAutoSel = FMenu->addAction(QString::fromUtf8(kAutoSelIfOneMatch));
    for (QAction* a : {FMenuSortByName, FMenuSortByType, FMenuLimit, FMenuAutoSel}) a->setCheckable(true);
    // The states are refreshed at each opening, because the same options can also change through
    // the setters or loaded settings.
    connect(FMenu, &QMenu::aboutToShow, this, [this] { UpdatePopupMenu(); });
    for (QAction* a : {FMenuSortByName, FMenuSortByType})
        connect(a, &QAction::triggered, this, [this, a] { SetSortKind(a->data().toInt()); });
    connect(FMenuLimit, &QAction::triggered, this, [this] { SetMatchText(!MatchText); });
    connect(FMenuAutoSel, &QAction::triggered, this, [this] { AutoSelIfOneMatch = !AutoSelIfOneMatch; });
}

void TqxCodeCompletion::UpdatePopupMenu() {
    if (!FMenu) return;
    // The first shown entry stands for the whole list. Without a kind text there, sorting by name
    // or type is greyed out, as it is for an empty list.
    const bool kindText = !FShown.empty() && CompletionItemHasKindText(FShown.front().Text);
    FMenuSortByName->setEnabled(kindText);
    FMenuSortByType->setEnabled(kindText);
    FMenuSortByName->setChecked(GetSortKind() == cskByName);
    // Every kind other than by name is ticked as by type, including cskNone.
    FMenuSortByType->setChecked(GetSortKind() != cskByName);
    FMenuLimit->setChecked(MatchText);
    FMenuAutoSel->setChecked(AutoSelIfOneMatch);
}

// ---- launching ----------------------------------------------------------------------------------

void TqxCodeCompletion::EditorCommand(TSourceEditor& editor, int command, const std::string& ch) {
    // One-byte characters above the space can launch the list. A typed multi-byte UTF-8 character
    // arrives as a longer string and does not.
    if (command != ecChar || ch.size() != 1 || (unsigned char)ch[0] <= 0x20) return;
    // A running timer is left alone, so the delay counts from the first character typed and not
    // from the latest.
    if (FForm->isVisible() || FLaunchTimer->isActive()) return;
    const bool trigger = AutoOnDot && TriggerChars.test((unsigned char)ch[0]);
    // A LettersCount of 0 or less turns launching by letters off, while trigger characters still
    // work.
    if (!trigger && LettersCount <= 0) return;
    SetEditor(&editor);
    FLaunchTimer->setProperty("tag", trigger ? int(clmTrigger) : int(clmLetters));
    FLaunchTimer->start();
}

void TqxCodeCompletion::LaunchTimer() {
    FLaunchTimer->stop();
    if (!FEditor) return;
    TSourceEditor& editor = *FEditor;
    if (editor.isReadOnly()) return;
    // Lists do not open by themselves inside string literals. With an HTML highlighter active the
    // string test is skipped, so quoted attribute values can still be completed.
    if (!IsHtmlHighlighterActive(editor) && CaretOnStringToken(editor)) return;
    const QPoint p = PointBelowCaret(editor);
    // The mode is set just around Execute, which treats letter launches differently. Each way out
    // from here must reset it, or a later direct ExecuteAtCaret would run under the old mode.
    LaunchMode = FLaunchTimer->property("tag").toInt();
    const std::string token = GetPreviousToken(&editor);
    // The length is compared in characters, not bytes, so accented letters count once. Too short a
    // token ends the attempt, and the next typed character starts a new one.
    if (LaunchMode == clmLetters && int(Utf8Length(token)) < LettersCount) {
        LaunchMode = clmNone;
        return;
    }
    Execute(token, p.x(), p.y());
    LaunchMode = clmNone;
}

std::string TqxCodeCompletion::GetPreviousToken(TSourceEditor* editor) const {
    if (!editor) return std::string();
    int line = 0, column = 0;
    CaretLineColumn(*editor, line, column);
    const std::string text = editor->GetLineText(line);
    // The caret's byte column can exceed the line text, and then there is no token to cut out.
    if (column > int(text.size())) return std::string();
    int start = column;
    while (start > 0) {
        const unsigned char c = (unsigned char)text[size_t(start - 1)];
        // Walks back to white space, a control byte or an end-of-token character. If the dot is
        // one of those, "foo.ba" with the caret at the end gives "ba". PackValidate uses the same
        // stop rule, so the text filtered by is the text replaced.
        if (c <= 0x20 || EndOfTokenChr.find(char(c)) != std::string::npos) break;
        --start;
    }
    return text.substr(size_t(start), size_t(column - start));
}

std::string TqxCodeCompletion::WordAtCaret(TSourceEditor& editor) const {
    int line = 0, column = 0;
    CaretLineColumn(editor, line, column);
    const std::string text = editor.GetLineText(line);
    if (column > int(text.size())) return std::string();
    // Unlike GetPreviousToken this extends to both sides and stops at non-identifier bytes: a
    // caret between "get" and "Name" gives "getName".
    size_t start = size_t(column), end = size_t(column);
    while (start > 0 && IsIdentByte((unsigned char)text[start - 1])) --start;
    while (end < text.size() && IsIdentByte((unsigned char)text[end])) ++end;
    return text.substr(start, end - start);
}

// ---- opening and filtering ----------------------------------------------------------------------

void TqxCodeCompletion::Execute(const std::string& s, int x, int y) {
    if (FForm->isVisible() || !FEditor) return;
    LastDescription.clear();
    LastItem.clear();
    bool show = true;
    std::string text = s;
    // The owner may refill Items, replace the typed text or refuse the list through show. Note
    // that y is passed before x.
    if (OnFillItems) OnFillItems(*this, text, show, y, x);
    bool mayOpenEmpty;
    if (FilterAsYouType) {
        // Emptied so that FilterItems rebuilds it: it compares counts alone, and a refill with as
        // many items as before would leave the old entries showing.
        FShown.clear();
        if (Items->GetSortKind() != cskNone) Items->Sort();
        // Items that the typed text filters away leave nothing to show: no empty box opens.
        mayOpenEmpty = ShowWhenEmpty;
    } else {
        // Unfiltered, the shown list is the items as the owner left them.
        ShowAllItems();
        mayOpenEmpty = ShowWhenEmpty;
    }
    // While letters are typed, an empty box would pop up for each unknown word, so it is
    // suppressed here.
    if (LaunchMode == clmLetters) mayOpenEmpty = false;
    // FEditor is tested again because the fill handler can run code that removes the editor.
    if (!show || !FEditor) return;
    TSourceEditor& editor = *FEditor;
    // The caret option is turned on so that the caret stays visible while the list has the focus.
    // What was changed, and where, is recorded first for RestoreEditorOptions.
    FSetPersistentCaret = !editor.HasOption(eoPersistentCaret);
    FCaretEditor = &editor;
    editor.SetOption(eoPersistentCaret, true);
    const std::string word = WordAtCaret(editor);
    FPosition = 0;
    // Filters in filter mode and selects the first match, so FShown has its final size before the
    // single-match test below.
    SetCurrentString(text);
    if (OnExecute) OnExecute(*this);
    // Not while letters are being typed: the rest of the word would follow the inserted name.
    if (AutoSelIfOneMatch && LaunchMode != clmLetters && FShown.size() == 1 &&
        GetCompletionItemName(FShown.front().Text) != word) {
        FPosition = 0;
        // The single entry is inserted without showing the list. The empty key means no character
        // is typed after it, and the modifiers count as for a choice by hand, so Shift keeps the
        // text right of the caret.
        FForm->OnValidate(std::string(), CurrentShift());
        RestoreEditorOptions();
        return;
    }
    // Kept because ValidateItem can reopen the list through ShowList after a refill, at the same
    // place.
    FLastX = x;
    FLastY = y;
    if (!FShown.empty() || mayOpenEmpty) {
        ShowList();
    } else {
        // No list opens, so HideList will not run for it: the option is put back here and the
        // owner gets the same OnCancel as for a closed list.
        RestoreEditorOptions();
        if (OnCancel) OnCancel(*this);
    }
}

void TqxCodeCompletion::ShowList() {
    FColumnsFitted = false;
    FForm->UpdateLayout();
    FForm->PlaceAt(FLastX, FLastY);
    FForm->show();
    FForm->FocusWindow(*FForm);
    // Tells the form its position again now that it is visible. The value is normally unchanged,
    // so OnPositionChanged stays quiet.
    SetPosition(FPosition);
}

void TqxCodeCompletion::ShowAllItems() {
    FShown.clear();
    FShown.reserve(size_t(Items->Count()));
    // Each entry carries its index in Items, which is what GetSelectedIndex and GetItemData return
    // to after filtering.
    for (int i = 0; i < Items->Count(); ++i) FShown.push_back({Items->Get(i), i});
}

bool TqxCodeCompletion::ItemMatches(const std::string& typed, const std::string& item) {
    return CompletionItemMatches(typed, item);
}

void TqxCodeCompletion::FilterItems(const std::string& typed) {
    const int old = FPosition;
    if (MatchText) {
        FilterCompletionItems(*Items, typed, FShown);
    } else if (int(FShown.size()) != Items->Count()) {
        ShowAllItems();
    }
    // Both branches end at position 0. SetPosition reports changes of the number alone, so when it
    // was already 0 the event is raised by hand, as a different entry may now stand there.
    if (old != 0) {
        SetPosition(0);
    } else {
        FPosition = 0;
        FForm->PositionChanged();
        if (FForm->isVisible() && OnPositionChanged) OnPositionChanged(*this);
    }
}

void TqxCodeCompletion::SearchPosition(int& position) {
    if (FilterAsYouType) FilterItems(FCurrentString);
    // The first match wins, and without one the caller's position is left as it was.
    for (size_t i = 0; i < FShown.size(); ++i)
        if (ItemMatches(FCurrentString, FShown[i].Text)) {
            position = int(i);
            return;
        }
}

void TqxCodeCompletion::KeyNextChar() {
    if (!FEditor) return;
    int line = 0, column = 0;
    CaretLineColumn(*FEditor, line, column);
    const std::string text = FEditor->GetLineText(line);
    // At the line's end there is no character to take over, and the list stays as it is.
    if (column >= int(text.size())) return;
    size_t end = size_t(column) + 1;
    while (end < text.size() && ((unsigned char)text[end] & 0xC0) == 0x80) ++end;
    // The whole UTF-8 character is read before the caret moves, since afterwards the column would
    // point past it.
    const std::string ch = text.substr(size_t(column), end - size_t(column));
    FEditor->CommandProcessor(ecRight);
    SetCurrentString(FCurrentString + ch);
    // Stepping over an end-of-token character leaves the token being completed, so the list
    // closes.
    if (ch.size() == 1 && EndOfTokenChr.find(ch[0]) != std::string::npos) CloseList();
}

void TqxCodeCompletion::KeyPrevChar() {
    if (FCurrentString.empty()) return;
    if (FEditor) FEditor->CommandProcessor(ecLeft);
    // Goes back to the lead byte so that no partial character remains: "aé" has three bytes, n
    // moves from 2 to 1, and "a" is kept.
    size_t n = FCurrentString.size() - 1;
    while (n > 0 && ((unsigned char)FCurrentString[n] & 0xC0) == 0x80) --n;
    SetCurrentString(FCurrentString.substr(0, n));
}

void TqxCodeCompletion::TypeIntoEditor(const std::string& ch) {
    if (FEditor) FEditor->CommandProcessor(ecChar, ch);
}

bool TqxCodeCompletion::EndOfTokenTyped(const std::string& ch) {
    if (ch.size() != 1 || (unsigned char)ch[0] < 0x20 || EndOfTokenChr.find(ch[0]) == std::string::npos) return false;
    // Held locally because closing raises OnCancel, whose handler may change the bound editor.
    TSourceEditor* editor = FEditor;
    CloseList();
    // A trigger character starts the list of the longer path, as typed with no list open.
    if (editor && AutoOnDot && TriggerChars.test((unsigned char)ch[0])) ScheduleAutoTrigger(editor);
    return true;
}

// ---- choosing -----------------------------------------------------------------------------------

void TqxCodeCompletion::ValidateItem(const std::string& keyChar, Qt::KeyboardModifiers shift) {
    // With nothing to choose, accepting counts as cancelling.
    if (FShown.empty()) {
        HideList(true);
        return;
    }
    const bool selected = FPosition >= 0 && FPosition < int(FShown.size());
    std::string name;
    if (selected) {
        TShownEntry& entry = FShown[size_t(FPosition)];
        LastItem = entry.Text;
        std::string rest = LastItem;
        SplitCompletionItemDescription(rest, LastDescription);
        name = GetCompletionItemName(rest);
        // PackValidate inserts the text of the shown entry, so the entry is cut down to the bare
        // name. The full text survives in LastItem.
        entry.Text = name;
    }
    if (OnItemChosen && selected) {
        bool handled = false, refill = false;
        OnItemChosen(name, keyChar, handled, refill, shift);
        // A refill wins over handled: the list starts again at the top with the owner's new items
        // and reopens if it was hidden. Handled closes it without inserting, and otherwise the
        // default insertion runs.
        if (refill) {
            if (FilterAsYouType) FShown.clear();
            ShowAllItems();
            FPosition = 0;
            if (!FForm->isVisible()) ShowList();
            FForm->PositionChanged();
        } else if (handled) {
            HideList(false);
        } else {
            SavedValidate(keyChar, shift);
        }
        return;
    }
    SavedValidate(keyChar, shift);
}

void TqxCodeCompletion::PackValidate(const std::string& keyChar, Qt::KeyboardModifiers shift) {
    TSourceEditor* editor = FEditor;
    const bool selected = FPosition >= 0 && FPosition < int(FShown.size());
    // Copied before HideList, so the insertion no longer depends on the shown list.
    const std::string value = selected ? FShown[size_t(FPosition)].Text : std::string();
    HideList(false);
    // The list closes in any case, but nothing is written without an editor, without a selected
    // entry or into read-only text.
    if (!editor || !selected || editor->isReadOnly()) return;
    int line = 0, column = 0;
    CaretLineColumn(*editor, line, column);
    const std::string text = editor->GetLineText(line);
    const int lineStart = int(editor->Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    column = std::min(column, int(text.size()));
    size_t start = size_t(column), end = size_t(column);
    while (start > 0) {
        const unsigned char c = (unsigned char)text[start - 1];
        if (c <= 0x20 || EndOfTokenChr.find(char(c)) != std::string::npos) break;
        --start;
    }
    // Without Shift the rest of the identifier right of the caret is replaced too. Choosing
    // "getValue" with the caret after "ge" in "getName" gives "getValue"; with Shift it gives
    // "getValuetName".
    if (!(shift & Qt::ShiftModifier))
        while (end < text.size() && IsIdentByte((unsigned char)text[end])) ++end;
    // Groups the replacement into one undo step. The accepting key is typed after the group has
    // ended.
    editor->Sci(QsciScintillaBase::SCI_BEGINUNDOACTION);
    editor->Sci(QsciScintillaBase::SCI_SETTARGETRANGE, lineStart + int(start), lineStart + int(end));
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, value.size(), value.c_str());
    editor->Sci(QsciScintillaBase::SCI_GOTOPOS, lineStart + int(start + value.size()));
    editor->Sci(QsciScintillaBase::SCI_ENDUNDOACTION);
    // Typed behind the inserted name, so accepting with a punctuation key also enters that
    // character. Control characters such as Enter are dropped.
    if (!keyChar.empty() && (unsigned char)keyChar[0] >= 0x20) editor->CommandProcessor(ecChar, keyChar);
}

void TqxCodeCompletion::Refilter() {
    std::string selectedText;
    // The text is remembered rather than the position, because sorting or filtering moves entries.
    if (FPosition >= 0 && FPosition < int(FShown.size())) selectedText = FShown[size_t(FPosition)].Text;
    // Forces FilterItems to rebuild the list: with matching off, a re-sorted list has the same
    // count and would be kept in its old order.
    if (FilterAsYouType) FShown.clear();
    SetCurrentString(FCurrentString);
    // SetCurrentString has selected the first match. The earlier entry is selected again if it is
    // still listed, taking the first of equal texts.
    for (size_t i = 0; i < FShown.size(); ++i)
        if (FShown[i].Text == selectedText) {
            SetPosition(int(i));
            break;
        }
}

bool TqxCodeCompletion::PaintItem(ICompletionCanvas& canvas, int x, int y, bool selected, const std::string& text) {
    FForm->HintText.clear();
    // The kind texts of the listed entries may be wider than the first position in this font.
    if (!FColumnsFitted) {
        std::vector<std::string_view> texts;
        texts.reserve(size_t(Items->Count()));
        // Measures every item and not just the shown ones, so the columns stay put while typing
        // narrows the list.
        for (int i = 0; i < Items->Count(); ++i) texts.push_back(Items->Get(i));
        FFittedColumns = FitCompletionColumns(canvas, Columns, texts);
        // The widths are kept until SetItems, SetColumns or ShowList clears the flag, which spares
        // measuring all items for each painted row.
        FColumnsFitted = true;
    }
    PaintCompletionItem(canvas, x, y, FFittedColumns, selected, text);
    return true;
}

// ---- settings -----------------------------------------------------------------------------------

TqxCodeCompletion* CompletionPopup = nullptr;

void SaveCompletionSettings(IFPIniFileUTF8& ini, const TqxCodeCompletion& popup) {
    TCompletionSettings s;
    s.SortKind = popup.GetSortKind();
    s.MatchText = popup.MatchText;
    s.Width = popup.Width();
    s.Lines = popup.LinesInWindow();
    s.AutoSelIfOneMatch = popup.AutoSelIfOneMatch;
    s.LettersCount = popup.LettersCount;
    s.SmartKeyMode = popup.SmartKeyMode;
    s.AutoOnDot = popup.AutoOnDot;
    // The tag case and the smart bracket are not stored in the popup, yet they are saved in the
    // same record, so loading changes them program-wide.
    s.HtmlTagCase = HtmlTagCase;
    s.SmartBracket = GetSmartBracket();
    WriteCompletionSettings(ini, s);
}

void LoadCompletionSettings(IFPIniFileUTF8& ini, TqxCodeCompletion& popup) {
    const TCompletionSettings s = ReadCompletionSettings(ini, popup.Width(), popup.LinesInWindow());
    // These four go through setters so that an open list is filtered and laid out anew. The plain
    // fields below are read when next needed.
    popup.SetSortKind(s.SortKind);
    popup.SetMatchText(s.MatchText);
    popup.SetWidth(s.Width);
    popup.SetLinesInWindow(s.Lines);
    popup.AutoSelIfOneMatch = s.AutoSelIfOneMatch;
    popup.LettersCount = s.LettersCount;
    popup.SmartKeyMode = s.SmartKeyMode;
    popup.AutoOnDot = s.AutoOnDot;
    HtmlTagCase = s.HtmlTagCase;
    SetSmartBracket(s.SmartBracket);
}

}  // namespace orvik
