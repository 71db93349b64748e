// The history combo box.
#include "widgets/controls/history_combo.h"

#include <QAbstractItemView>

#include <algorithm>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

#include "foundation/core/types.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

namespace {

// A function-local static is built on first use, so the hook can be set from another file's static
// initialiser without depending on initialisation order.
THistoryComboFactory& Factory() {
    static THistoryComboFactory f;
    return f;
}

// Splitting goes through TStringList, as joining does in JoinLines, so both directions follow the
// same line rules; SaveHistory relies on this when it compares texts.
std::vector<std::string> LinesOf(const std::string& text) {
    TStringList list;
    list.SetTextStr(text);
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

std::string JoinLines(const std::vector<std::string>& items) {
    TStringList list;
    for (const auto& s : items) list.Add(s);
    return list.GetTextStr();
}

// Orders by bytes with ASCII letters folded. Bytes are compared unsigned, so UTF-8 bytes above 127
// sort after ASCII. When one text is a prefix of the other the shorter comes first: "ab" against
// "ABC" gives -1.
int CompareAscii(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = AsciiLower((unsigned char)a[i]), cb = AsciiLower((unsigned char)b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Objects sit one role above Qt::UserRole, which QComboBox uses for its own item data, so the two
// don't collide.
constexpr int kObjectRole = Qt::UserRole + 1;

}  // namespace

// With NoInsert, Qt does not add the text to the list on Enter; additions go through
// AddHistoryItem instead. The signal connection makes selections by mouse or keyboard reach Select
// just as SetItemIndex does.
TqxComboBox::TqxComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter* c = completer()) {
        c->setCompletionMode(QCompleter::InlineCompletion);
        c->setCaseSensitivity(Qt::CaseSensitive);
    }
    UpdateDropDownCount();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { Select(index); });
}

TqxComboBox::~TqxComboBox() {
    if (OnDestroy) OnDestroy(this);
}

void TqxComboBox::SetDefaultItems(const std::string& lines) {
    FDefaultItems = lines;
    EnsureDefaultItems();
}

// Turning sorting on rebuilds the list in order, since the binary search in InsertPosition needs
// ordered items; turning it off leaves the present order.
void TqxComboBox::SetSorted(bool value) {
    if (FSorted == value) return;
    FSorted = value;
    if (FSorted) ReplaceItems(HistoryItems());
}

void TqxComboBox::SetDropDownList(bool value) {
    if (value == IsDropDownList()) return;
    setEditable(!value);
    if (!value) {
        setInsertPolicy(QComboBox::NoInsert);
        // Making the combo editable again gives it a new line edit with a new completer, so the
        // completion mode has to be set once more.
        if (QCompleter* c = completer()) c->setCompletionMode(QCompleter::InlineCompletion);
    }
}

std::string TqxComboBox::Text() const { return ToStdString(currentText()); }

// On an editable box the text is independent of the item index. A drop-down list can only show an
// item, so a text that matches none leaves it with no selection.
void TqxComboBox::SetText(const std::string& text) {
    if (isEditable()) {
        setEditText(ToQString(text));
    } else {
        SetItemIndex(IndexOfItem(text));
    }
}

// Both Qt's index signal and SetItemIndex come here, and the comparison with LastItemIndex turns
// the pair into one notice. LastItemIndex is stored before OnSelect runs, so a handler that sets
// the same index again gets no second call.
void TqxComboBox::Select(int index) {
    if (index == LastItemIndex) return;
    LastItemIndex = index;
    if (index >= 0 && OnSelect) OnSelect(this);
}

void TqxComboBox::SetItemIndex(int index) {
    setCurrentIndex(index);
    Select(currentIndex());
}

// Finds the place after the last item that is not greater than S, so equal texts keep their order
// of arrival. For "b" in "a", "B", "c": mid 1 moves lo to 2, mid 2 moves hi to 2, and the result
// is 2.
int TqxComboBox::InsertPosition(const std::string& s) const {
    if (!FSorted) return count();
    int lo = 0, hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareAscii(ToStdString(itemText(mid)), s) <= 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

void TqxComboBox::AddItem(const std::string& s, void* object) {
    const int at = InsertPosition(s);
    insertItem(at, ToQString(s));
    if (object) setItemData(at, QVariant::fromValue(quintptr(object)), kObjectRole);
    EnsureDefaultItems();
}

// The object comes back from the integer AddItem stored. An item added without one has no data
// under this role and yields null; the box does not own or free objects.
void* TqxComboBox::ItemObject(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return reinterpret_cast<void*>(itemData(index, kObjectRole).value<quintptr>());
}

void TqxComboBox::Clear() {
    clear();
    // The text is emptied before the defaults return, because EnsureDefaultItems puts back
    // whatever text it finds.
    if (isEditable()) setEditText(QString());
    EnsureDefaultItems();
}

int TqxComboBox::IndexOfItem(const std::string& s) const {
    for (int i = 0; i < count(); ++i)
        if (SameText(ToStdString(itemText(i)), s)) return i;
    return -1;
}

void TqxComboBox::AddTextToHistory() { AddHistoryItem(Text(), true); }

void TqxComboBox::AddHistoryItem(const std::string& text, bool select) {
    // OnAddItem may rewrite the text, so it works on a copy and the search for an existing item
    // comes after it.
    std::string s = text;
    if (s.empty()) return;
    if (OnAddItem) OnAddItem(this, s);
    int index = IndexOfItem(s);
    if (index < 0) {
        index = InsertPosition(s);
        // The text box keeps what the user typed while the list grows.
        const QString typed = currentText();
        insertItem(index, ToQString(s));
        // Qt makes the first item inserted into an empty combo current, which overwrites the edit
        // field; the typed text is then put back.
        if (isEditable() && currentText() != typed) setEditText(typed);
        Modified = true;
        EnsureDefaultItems();
        index = IndexOfItem(s);
    }
    if (select) SetItemIndex(index);
}

// Default items are not refilled here; a caller that may empty the list follows with
// EnsureDefaultItems, as keyPressEvent does.
void TqxComboBox::DeleteItem(int index) {
    if (index < 0 || index >= count()) return;
    bool canDelete = true;
    if (OnDelete) OnDelete(this, false, canDelete);
    if (!canDelete) return;
    removeItem(index);
    Modified = true;
}

void TqxComboBox::DeleteSelected() {
    if (currentIndex() >= 0) DeleteItem(currentIndex());
}

// Clearing the list also loses the edit text, so it is saved first and restored last. Defaults,
// drop-down height and Modified are left to the callers: SetItemsText refills an empty list,
// SetHistoryItems lets it stay empty.
void TqxComboBox::ReplaceItems(const std::vector<std::string>& items) {
    const QString text = currentText();
    clear();
    for (const auto& s : items) insertItem(InsertPosition(s), ToQString(s));
    if (isEditable()) setEditText(text);
}

void TqxComboBox::SetItemsText(const std::string& lines) {
    ReplaceItems(LinesOf(lines));
    EnsureDefaultItems();
}

std::string TqxComboBox::GetItemsText() const { return JoinLines(HistoryItems()); }

void TqxComboBox::SetItemsCommaText(const std::string& text) {
    TStringList list;
    list.SetCommaText(text);
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    ReplaceItems(items);
    EnsureDefaultItems();
}

std::string TqxComboBox::GetItemsCommaText() const {
    TStringList list;
    for (const auto& s : HistoryItems()) list.Add(s);
    return list.GetCommaText();
}

std::vector<std::string> TqxComboBox::HistoryItems() const {
    std::vector<std::string> out;
    out.reserve(size_t(count()));
    for (int i = 0; i < count(); ++i) out.push_back(ToStdString(itemText(i)));
    return out;
}

void TqxComboBox::SetHistoryItems(const std::vector<std::string>& items) {
    ReplaceItems(items);
    UpdateDropDownCount();
}

// Fills the list only when it is empty and defaults exist, but refreshes the drop-down height on
// every call, so callers also use it after plain insertions.
void TqxComboBox::EnsureDefaultItems() {
    if (count() == 0 && !FDefaultItems.empty()) {
        const QString text = currentText();
        for (const auto& s : LinesOf(FDefaultItems)) insertItem(InsertPosition(s), ToQString(s));
        if (isEditable()) setEditText(text);
    }
    UpdateDropDownCount();
}

void TqxComboBox::UpdateDropDownCount() {
    // At least one row and at most MaxDropDownCount: with the limit at 20, 0 items give 1, 7 give
    // 7 and 35 give 20. A changed limit takes effect at the next call.
    setMaxVisibleItems(std::max(1, std::min(count(), MaxDropDownCount)));
}

void TqxComboBox::LoadHistory(IFPIniFileUTF8* ini, const std::string& section, const std::string& prefix) {
    const std::string p = prefix.empty() ? ToStdString(objectName()) : prefix;
    const std::string items = ini->ReadString(section, p + "Items", std::string());
    // An absent or empty entry keeps the present items, which matches SaveHistory deleting the key
    // when the list equals the defaults.
    if (!items.empty()) SetItemsCommaText(items);
    if (isEditable()) SetText(ini->ReadString(section, p + "Text", std::string()));
}

void TqxComboBox::SaveHistory(IFPIniFileUTF8* ini, const std::string& section, const std::string& prefix) {
    const std::string p = prefix.empty() ? ToStdString(objectName()) : prefix;
    // The defaults are split and joined again before the comparison, so both sides have the same
    // line-break form and only real differences in items or order count.
    if (GetItemsText() != JoinLines(LinesOf(FDefaultItems)))
        // Quoted, so that blanks at either end survive the ini file.
        ini->WriteString(section, p + "Items", '"' + GetItemsCommaText() + '"');
    else
        ini->DeleteKey(section, p + "Items");
    if (isEditable()) ini->WriteString(section, p + "Text", Text());
}

void TqxComboBox::keyPressEvent(QKeyEvent* e) {
    // Masking drops flags such as the keypad one, so Shift with the keypad's Enter still equals
    // Qt::ShiftModifier below.
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = e->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Text().empty()) {
        if (mods == Qt::ShiftModifier) {
            e->accept();
            // Typing does not move LastItemIndex, so it still names the item whose text is being
            // edited, which is the one to rename.
            if (LastItemIndex < 0 || LastItemIndex >= count()) return;
            // An item with an object cannot be renamed; selecting it again puts its own text back
            // in the field.
            if (ItemObject(LastItemIndex)) {
                SetItemIndex(LastItemIndex);
                return;
            }
            std::string text = Text();
            if (SameText(text, ToStdString(itemText(LastItemIndex)))) return;
            if (OnRenameItem) OnRenameItem(this, text);
            setItemText(LastItemIndex, ToQString(text));
            Modified = true;
            SetItemIndex(IndexOfItem(text));
            return;
        }
        // Ctrl+Enter adds only a text that is not listed yet; otherwise Enter closes an open list.
        // Either way QComboBox still gets the key.
        if (mods == Qt::ControlModifier && IndexOfItem(Text()) < 0) {
            AddHistoryItem(Text(), true);
        } else if (view() && view()->isVisible()) {
            hidePopup();
        }
        QComboBox::keyPressEvent(e);
        return;
    }
    if (key == Qt::Key_Escape) {
        if (view() && view()->isVisible()) hidePopup();
        QComboBox::keyPressEvent(e);
        return;
    }
    // Delete without Ctrl or Alt falls through to QComboBox and edits the text. Items that carry
    // an object are spared by both deleting combinations.
    if (key == Qt::Key_Delete && count() > 0) {
        if (mods & Qt::ControlModifier) {
            e->accept();
            int index = currentIndex();
            if (index < 0 || ItemObject(index)) return;
            if (IsConfirmDelete &&
                ShowMessageDlg(FormatText(rs_deleteitem, {Text()}), mtConfirmation, mbOKCancel) != mrOk)
                return;
            bool canDelete = true;
            if (OnDelete) OnDelete(this, false, canDelete);
            if (!canDelete) return;
            DeleteSelected();
            EnsureDefaultItems();
            // The selection stays at the same position, now the following item, or moves to the
            // new last one: deleting index 4 of 5 items selects 3.
            if (index > count() - 1) index = count() - 1;
            if (isEditable() && !currentText().isEmpty()) setEditText(QString());
            SetItemIndex(index);
            return;
        }
        if (mods & Qt::AltModifier) {
            e->accept();
            if (IsConfirmDelete && ShowMessageDlg(rs_deleteall, mtConfirmation, mbOKCancel) != mrOk) return;
            bool canDelete = true;
            if (OnDelete) OnDelete(this, true, canDelete);
            if (!canDelete) return;
            // Going backwards keeps the indexes still to be visited valid after a removal.
            // Defaults return only when no item with an object remained.
            for (int i = count() - 1; i >= 0; --i) {
                if (ItemObject(i)) continue;
                removeItem(i);
                Modified = true;
            }
            EnsureDefaultItems();
            SetItemIndex(-1);
            return;
        }
    }
    QComboBox::keyPressEvent(e);
}

void SetHistoryComboFactory(THistoryComboFactory factory) { Factory() = std::move(factory); }

// An empty factory, also one set on purpose, means the plain box. The parent, when given, owns the
// result as with any QWidget.
TqxComboBox* CreateHistoryCombo(QWidget* parent) {
    if (Factory()) return Factory()(parent);
    return new TqxComboBox(parent);
}

}  // namespace orvik
