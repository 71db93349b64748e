// "Local Variables": the variables of the current stop, read from the active debugger's root
// variables and edited in place.
#pragma once

#include "debug/gui/watches/custom_watches.h"

namespace orvik {

class TfrmLocals : public TfrmCustomWatches {
    Q_OBJECT
public:
    explicit TfrmLocals(QWidget* parent = nullptr);
    ~TfrmLocals() override;

    QAction* mnuHideObj = nullptr;
    QAction* mnuHideFuncs = nullptr;
    QAction* N1 = nullptr;

    // Refills the tree from the paused debugger when the window is shown.
    void RefreshLocals();
    void RefreshView(int code) override;
    bool tv1Editing(TPropTreeNode* node, int column) override;
    void tv1NewText(TPropTreeNode* node, int column, std::string text) override;
    void PopupMenu1Popup(const QPoint& point) override;
    // F2 edits the focused node's value; true when consumed.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    bool HandlesKey(int key, Qt::KeyboardModifiers modifiers) override;

protected:
    void showEvent(QShowEvent* event) override;
};

// The main window's one (none before it makes it; its destructor clears it).
extern TfrmLocals* frmLocals;

// The numeric handle a reference stands for (a decimal number above 0); false for any other reference.
bool WatchRefId(const std::string& ref, int& id);

}  // namespace orvik
