// "Watch List": the user's expressions, evaluated at every stop, in named groups shown as tabs and
// kept in the project file ("debug/watch").
#pragma once

#include <string>
#include <vector>

#include "debug/gui/watches/custom_watches.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

class TJSONConfig;
class TSourceEditor;

class TfrmWatch : public TfrmCustomWatches {
    Q_OBJECT
public:
    explicit TfrmWatch(QWidget* parent = nullptr);
    ~TfrmWatch() override;

    QAction* mnuAdd = nullptr;
    QAction* mnuEdit = nullptr;
    QAction* mnuDel = nullptr;
    QAction* mnuDelAll = nullptr;
    QAction* mnuEnabled = nullptr;
    QAction* N1 = nullptr;
    QAction* mnuAddGroup = nullptr;
    QAction* mnuDelGroup = nullptr;
    QAction* mnuRenameGroup = nullptr;
    QAction* N2 = nullptr;

    // One entry per group, in tab order: its group text and its tab.
    struct TGroupEntry {
        std::string Text;
        QWidget* Tab = nullptr;
    };
    std::vector<TGroupEntry> Groups;

    void RefreshWatches();
    void RefreshView(int code) override;
    void UpdateNode(TPropTreeNode* node) override;
    // The new watch, none for an empty expression.
    TPropTreeNode* AddWatch(const std::string& expr, bool enabled, TVTNodeAttachMode mode, TPropTreeNode* target);
    void SaveCurrentGroup();
    void ShowGroup(int tab);
    QWidget* CreateGroupTab(const std::string& name);
    void DeleteGroup();
    void UpdateTabsVisible();
    void LoadWatches(TJSONConfig& store);
    void SaveWatches(TJSONConfig& store);
    // The index of the group the tree shows; -1 before a project was loaded.
    int ActiveGroup() const { return FShownTab; }
    std::string GroupName(int index) const;

    // A change the user made: the project keeps the watches.
    void MarkProjectModified();
    // The menu's commands (the popup's point, PopupMenu1Popup, says which nodes they act on).
    void mnuAddClick();
    void mnuEditClick();
    void mnuDelClick();
    void mnuDelAllClick();
    void mnuEnabledClick();
    void mnuAddGroupClick();
    void mnuRenameGroupClick();
    void tv1DblClick();
    void PopupMenu1Popup(const QPoint& point) override;
    bool tv1Editing(TPropTreeNode* node, int column) override;
    // Ctrl+A, F2 and Ctrl+D while the focus is in the window.
    bool HandlesKey(int key, Qt::KeyboardModifiers modifiers) override;
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void tv1NewText(TPropTreeNode* node, int column, std::string text) override;

    // Drops: from the active document's editor (or its viewport) anywhere, from the tree itself
    // onto a node. Mode: 0 nowhere, 1 before the target (above it or on it), 2 after it.
    bool DragOverWatches(QObject* source, TPropTreeNode* target);
    void DropWatches(QObject* source, int mode, TPropTreeNode* target);
    // The active document's editor, none without one.
    static TSourceEditor* ActiveEditor();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pc1Change(int index);
    bool GroupNameAllowed(const std::string& name, int except);
    void TriggerByKey(QAction* action);
    QAction* ActionOfKey(int key, Qt::KeyboardModifiers modifiers);

    int FShownTab = -1;
    bool FSwitching = false;
};

// The main window's one (none before it makes it; its destructor clears it).
extern TfrmWatch* frmWatch;

}  // namespace orvik
