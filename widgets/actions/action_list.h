// Actions of the program's windows: an action with a category, a stored shortcut number, a tag,
// a hint and execute and update handlers; the list that owns a window's actions; the image list
// the actions, menus and toolbars draw from.
#pragma once

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QObject>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvik {

class TActionList;

// Shortcut numbers as they are stored: the key code plus Shift 8192, Ctrl 16384, Alt 32768.
inline constexpr int scShift = 8192;
inline constexpr int scCtrl = 16384;
inline constexpr int scAlt = 32768;
// Key codes of the stored form (virtual-key numbers) for the keys that are not letters or digits.
enum TVirtualKey : int {
    vkBack = 8, vkTab = 9, vkReturn = 13, vkEscape = 27, vkSpace = 32, vkPrior = 33, vkNext = 34, vkEnd = 35,
    vkHome = 36, vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40, vkInsert = 45, vkDelete = 46,
    vkF1 = 112, vkF11 = 122, vkF12 = 123, vkOemMinus = 189, vkOemPlus = 187
};
// The one conversion of a stored shortcut into a key sequence (empty for 0 or an unknown key),
// and back (0 when the sequence has no stored form).
QKeySequence ShortCutToKeySequence(int shortCut);
int KeySequenceToShortCut(const QKeySequence& seq);
// "Ctrl+" + letter and so on: the number of Modifiers (scShift...) plus the key's code.
constexpr int ShortCut(int key, int modifiers) { return key + modifiers; }

class TAction : public QAction {
    Q_OBJECT
public:
    explicit TAction(QObject* owner = nullptr);

    std::string Name() const;
    void SetName(const std::string& name);
    std::string Category;
    int Tag = 0;
    int ImageIndex = -1;
    int HelpContext = 0;
    // A group action only names a menu: executing it does nothing.
    bool IsGroup = false;
    // "short|long": the short part is the tool tip, the long one goes to the status bar.
    std::string Hint() const { return FHint; }
    void SetHint(const std::string& hint);
    std::string ShortHint() const;
    std::string LongHint() const;
    // The caption with its "&" marks.
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    int ShortCutNumber() const { return FShortCut; }
    void SetShortCutNumber(int shortCut);

    std::function<void(TAction*)> OnExecute;
    std::function<void(TAction*)> OnUpdate;
    TActionList* ActionList = nullptr;

    // Runs the update handler (when there is one).
    void Update();
    // Runs the execute handler of an enabled action; true when one ran.
    bool Execute();

private:
    std::string FHint;
    int FShortCut = 0;
};

// Owns its actions (as Qt children); keeps them in order.
class TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* owner = nullptr);

    TAction* Add(TAction* action);
    int Count() const { return int(FActions.size()); }
    TAction* At(int index) const { return FActions[size_t(index)]; }
    const std::vector<TAction*>& Actions() const { return FActions; }
    TAction* Find(const std::string& name) const;
    // Runs every action's update handler.
    void UpdateActions();

private:
    void Removed(const TAction* action);
    std::vector<TAction*> FActions;
    // What Find found: the update handlers look actions up by name on every idle pass. An entry
    // counts only while its action is in this list and still has the name.
    mutable std::mutex FFoundLock;
    mutable std::unordered_map<std::string, TAction*> FFound;
};

// The image a resource holds (the bytes of a PNG or another image file); a null icon when there is
// no such resource or its bytes are no image.
QIcon ResourceIcon(const std::string& name);

class TImageList {
public:
    int Add(const QIcon& icon);
    int Count() const { return int(FIcons.size()); }
    // An empty icon for an index out of range.
    QIcon Icon(int index) const;

private:
    std::vector<QIcon> FIcons;
};

}  // namespace orvik
