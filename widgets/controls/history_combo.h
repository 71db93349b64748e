// The history combo box: an editable combo whose list is a history the user edits from the
// keyboard (Ctrl+Enter adds, Shift+Enter renames, Ctrl+Del removes one, Alt+Del clears), that falls
// back to its default items when it becomes empty, and that loads and saves itself in an ini
// section. Made through a factory hook, so a richer control can take its place.
#pragma once

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class IFPIniFileUTF8;

class TqxComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TqxComboBox(QWidget* parent = nullptr);
    ~TqxComboBox() override;

    // Asked before one item (IsAll False) or all items are deleted; CanDelete False cancels.
    std::function<void(TqxComboBox* sender, bool isAll, bool& canDelete)> OnDelete;
    // May change the text of an item about to be added or renamed.
    std::function<void(TqxComboBox* sender, std::string& item)> OnAddItem;
    std::function<void(TqxComboBox* sender, std::string& item)> OnRenameItem;
    // At the start of destruction.
    std::function<void(TqxComboBox* sender)> OnDestroy;
    // A selection notice: once per change of the item index, for an index that is not negative.
    std::function<void(TqxComboBox* sender)> OnSelect;

    bool IsConfirmDelete = false;
    int LastItemIndex = -1;
    // Set when the user's editing or AddHistoryItem changes the items; the owner clears it.
    bool Modified = false;
    int MaxDropDownCount = 20;

    std::string DefaultItems() const { return FDefaultItems; }
    void SetDefaultItems(const std::string& lines);
    // Sorted: items are kept in the order of their texts (ASCII letters folded).
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    // A drop-down list takes no free text.
    bool IsDropDownList() const { return !isEditable(); }
    void SetDropDownList(bool value);

    std::string Text() const;
    void SetText(const std::string& text);
    int ItemIndex() const { return currentIndex(); }
    // Sets the index and gives the selection notice once per change.
    void SetItemIndex(int index);

    // Appends (or, sorted, inserts) S with its object, then the default items when empty.
    void AddItem(const std::string& s, void* object = nullptr);
    void* ItemObject(int index) const;
    // Items and text cleared, then the default items.
    void Clear();
    // The index of the item equal to S, ASCII letters folded; -1 when none.
    int IndexOfItem(const std::string& s) const;

    void AddTextToHistory();
    // Adds S when it is not an item yet (at the end, or in order when sorted); with Select the item
    // index becomes that of S.
    void AddHistoryItem(const std::string& s, bool select);
    void DeleteItem(int index);
    void DeleteSelected();

    // The items as lines.
    void SetItemsText(const std::string& lines);
    std::string GetItemsText() const;
    // The items as comma text.
    void SetItemsCommaText(const std::string& text);
    std::string GetItemsCommaText() const;
    std::vector<std::string> HistoryItems() const;
    // Replaces the items (the text stays); does not set Modified.
    void SetHistoryItems(const std::vector<std::string>& items);

    void EnsureDefaultItems();
    void UpdateDropDownCount();

    // Keys Prefix + "Items" and Prefix + "Text" (Prefix empty: the object name).
    void LoadHistory(IFPIniFileUTF8* ini, const std::string& section, const std::string& prefix = std::string());
    void SaveHistory(IFPIniFileUTF8* ini, const std::string& section, const std::string& prefix = std::string());

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Select(int index);
    void ReplaceItems(const std::vector<std::string>& items);
    int InsertPosition(const std::string& s) const;

    std::string FDefaultItems;
    bool FSorted = false;
};

using THistoryComboFactory = std::function<TqxComboBox*(QWidget* parent)>;
void SetHistoryComboFactory(THistoryComboFactory factory);
TqxComboBox* CreateHistoryCombo(QWidget* parent);

}  // namespace orvik
