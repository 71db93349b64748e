// Actions, action lists and image lists.
#include "widgets/actions/action_list.h"

#include <QPixmap>

#include <algorithm>

#include "foundation/core/helpers.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

// Pairs a stored key code with its Qt key; QtKeyOf and VkOf search the same table in opposite
// directions.
struct TKeyPair {
    int Vk;
    Qt::Key Key;
};
// Both lookups take the first match, so neither column may hold a value twice, or a shortcut would
// come back changed after a round trip. Letters, digits and function keys are handled by
// arithmetic and need no entry.
constexpr TKeyPair kKeys[] = {
    {vkBack, Qt::Key_Backspace}, {vkTab, Qt::Key_Tab},     {vkReturn, Qt::Key_Return}, {vkEscape, Qt::Key_Escape},
    {vkSpace, Qt::Key_Space},    {vkPrior, Qt::Key_PageUp}, {vkNext, Qt::Key_PageDown}, {vkEnd, Qt::Key_End},
    {vkHome, Qt::Key_Home},      {vkLeft, Qt::Key_Left},   {vkUp, Qt::Key_Up},         {vkRight, Qt::Key_Right},
    {vkDown, Qt::Key_Down},      {vkInsert, Qt::Key_Insert}, {vkDelete, Qt::Key_Delete},
    {vkOemMinus, Qt::Key_Minus}, {vkOemPlus, Qt::Key_Plus}, {186, Qt::Key_Semicolon}, {188, Qt::Key_Comma},
    {190, Qt::Key_Period},       {191, Qt::Key_Slash},     {192, Qt::Key_QuoteLeft},   {219, Qt::Key_BracketLeft},
    {220, Qt::Key_Backslash},    {221, Qt::Key_BracketRight}, {222, Qt::Key_Apostrophe}};

// Letters must be upper case: 'p' is 112, which is vkF1, so it would come out as F1. Function keys
// are an offset: 122 gives Qt::Key_F1 + 10, which is F11. 0 means the key is unknown.
int QtKeyOf(int vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;  // Qt uses the same codes
    if (vk >= vkF1 && vk <= vkF1 + 23) return Qt::Key_F1 + (vk - vkF1);
    for (const TKeyPair& p : kKeys)
        if (p.Vk == vk) return p.Key;
    return 0;
}

int VkOf(int key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vkF1 + (key - Qt::Key_F1);
    // Qt reports Shift+Tab as Key_Backtab. With the Shift bit added by the caller it is stored as
    // 9 + 8192 = 8201, which converts back to Shift+Tab.
    if (key == Qt::Key_Backtab) return vkTab;
    for (const TKeyPair& p : kKeys)
        if (p.Key == key) return p.Vk;
    return 0;
}

}  // namespace

QKeySequence ShortCutToKeySequence(int shortCut) {
    // The low byte is the key and the higher bits are modifiers. For 16467, the low byte 83 is 'S'
    // and the rest is 16384, so the result is Ctrl+S.
    int key = QtKeyOf(shortCut & 0xFF);
    if (!key) return {};
    int mods = 0;
    if (shortCut & 0x1000) mods |= Qt::META;
    if (shortCut & scShift) mods |= Qt::SHIFT;
    if (shortCut & scCtrl) mods |= Qt::CTRL;
    if (shortCut & scAlt) mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

int KeySequenceToShortCut(const QKeySequence& seq) {
    if (seq.isEmpty()) return 0;
    // Only the first key combination of a sequence is stored; further ones are dropped.
    QKeyCombination c = seq[0];
    int vk = VkOf(c.key());
    if (!vk) return 0;
    Qt::KeyboardModifiers m = c.keyboardModifiers();
    // Adding works like setting bits here, because every code VkOf returns is below 256 and each
    // modifier is added at most once.
    if (m & Qt::ShiftModifier) vk += scShift;
    if (m & Qt::ControlModifier) vk += scCtrl;
    if (m & Qt::AltModifier) vk += scAlt;
    if (m & Qt::MetaModifier) vk += 0x1000;
    return vk;
}

// ---- TAction ----

TAction::TAction(QObject* owner) : QAction(owner) {
    // The handler is looked up when the signal fires, so it may be assigned after construction, as
    // CreateAction does. Unlike Execute, this path does not call Update first.
    connect(this, &QAction::triggered, this, [this] {
        if (!IsGroup && OnExecute) OnExecute(this);
    });
}

std::string TAction::Name() const { return ToStdString(objectName()); }
void TAction::SetName(const std::string& name) { setObjectName(ToQString(name)); }

void TAction::SetHint(const std::string& hint) {
    // FHint must be stored first, since ShortHint and LongHint read it. "Save|Save the file" gives
    // the tool tip "Save" and the status text "Save the file"; without a bar both get the whole
    // hint.
    FHint = hint;
    setToolTip(ToQString(ShortHint()));
    setStatusTip(ToQString(LongHint()));
}

std::string TAction::ShortHint() const { return FHint.substr(0, FHint.find('|')); }
std::string TAction::LongHint() const {
    size_t bar = FHint.find('|');
    return bar == std::string::npos ? FHint : FHint.substr(bar + 1);
}

std::string TAction::Caption() const { return ToStdString(text()); }
void TAction::SetCaption(const std::string& caption) { setText(ToQString(caption)); }

void TAction::SetShortCutNumber(int shortCut) {
    FShortCut = shortCut;
    setShortcut(ShortCutToKeySequence(shortCut));
}

void TAction::Update() {
    if (OnUpdate) OnUpdate(this);
}

bool TAction::Execute() {
    // The update handler may enable or disable the action, so it runs before the check. OnExecute
    // is then called directly, without emitting triggered, so the handler runs only once.
    Update();
    if (!isEnabled() || IsGroup || !OnExecute) return false;
    OnExecute(this);
    return true;
}

// ---- TActionList ----

TActionList::TActionList(QObject* owner) : QObject(owner) {}

TAction* TActionList::Add(TAction* action) {
    action->ActionList = this;
    // An action that already has a parent keeps it, and that parent decides its lifetime.
    if (!action->parent()) action->setParent(this);
    FActions.push_back(action);
    // When destroyed() fires the action is only a QObject: keep its own pointer instead of casting.
    connect(action, &QObject::destroyed, this, [this, action] { Removed(action); });
    return action;
}

// Compares pointers only, because the action is already being destroyed. Clearing the cache as
// well keeps Find from following a dangling pointer.
void TActionList::Removed(const TAction* action) {
    FActions.erase(std::remove(FActions.begin(), FActions.end(), action), FActions.end());
    std::lock_guard g(FFoundLock);
    std::erase_if(FFound, [action](const auto& found) { return found.second == action; });
}

TAction* TActionList::Find(const std::string& name) const {
    QString n = ToQString(name);
    std::lock_guard g(FFoundLock);
    if (auto it = FFound.find(name); it != FFound.end()) {
        // After a rename or a move to another list the entry is stale: it is erased and the list
        // searched again. Names not found are not cached, so an action added later is still found.
        if (it->second->ActionList == this && it->second->objectName() == n) return it->second;
        FFound.erase(it);
    }
    for (TAction* a : FActions)
        if (a->objectName() == n) return FFound[name] = a;
    return nullptr;
}

void TActionList::UpdateActions() {
    // Works on a copy because a handler may add actions, which would invalidate an iterator over
    // FActions. Such an action gets its first update on the next pass.
    std::vector<TAction*> actions = FActions;
    for (TAction* a : actions) a->Update();
}

// ---- TImageList ----

QIcon ResourceIcon(const std::string& name) {
    std::string data;
    QPixmap pixmap;
    if (!LoadResourceString(name, data) ||
        !pixmap.loadFromData(reinterpret_cast<const uchar*>(data.data()), uint(data.size())))
        return QIcon();
    return QIcon(pixmap);
}

// Icons are only ever appended, so a returned index stays valid. A null icon takes a slot too.
int TImageList::Add(const QIcon& icon) {
    FIcons.push_back(icon);
    return int(FIcons.size()) - 1;
}

QIcon TImageList::Icon(int index) const {
    return index >= 0 && index < Count() ? FIcons[size_t(index)] : QIcon();
}

}  // namespace orvik
