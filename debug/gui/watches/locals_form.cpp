// The Local Variables window.
#include "debug/gui/watches/locals_form.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <charconv>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

// Shows the variables of the current stop in the base class's tree and refills that tree from the
// debugger's root each time. Refills come from a pause, from a value edited in another window and
// from the window being shown; RefreshLocals does nothing while the window is hidden or the
// debuggee runs, so showing the window makes up for missed stops. An edited value goes to the
// debugger by numeric handle where the node has one, otherwise through its full name with a later
// answer.
TfrmLocals* frmLocals = nullptr;

// The whole string must be the number: "12" gives 12, while "12a" stops before the end and fails,
// as do "-3" and a number too large for int. id may have been written even when the result is
// false, so use it only on true.
bool WatchRefId(const std::string& ref, int& id) {
    if (ref.empty()) return false;
    const char* end = ref.data() + ref.size();
    auto [p, ec] = std::from_chars(ref.data(), end, id);
    // 0 is no handle (a value without members of the Debug Adapter Protocol).
    return ec == std::errc() && p == end && id > 0;
}

TfrmLocals::TfrmLocals(QWidget* parent) : TfrmCustomWatches("frmLocals", "Local Variables", true, parent) {
    RightClickSelect = false;
    mnuHideObj = new QAction("Hide Objects", this);
    mnuHideObj->setObjectName("mnuHideObj");
    mnuHideObj->setCheckable(true);
    mnuHideFuncs = new QAction("Hide Functions", this);
    mnuHideFuncs->setObjectName("mnuHideFuncs");
    mnuHideFuncs->setCheckable(true);
    N1 = new QAction(this);
    N1->setSeparator(true);
    PopupMenu1->insertActions(mnuShowTypes, {mnuHideObj, mnuHideFuncs, N1});
    connect(mnuHideObj, &QAction::triggered, this, [this] {
        // The flag is the state and the check mark only follows it: PopupMenu1Popup sets the mark
        // from the flag each time the menu opens.
        HideObj = !HideObj;
        UpdateAllNodes();
    });
    connect(mnuHideFuncs, &QAction::triggered, this, [this] {
        HideFuncs = !HideFuncs;
        UpdateAllNodes();
    });
    if (!frmLocals) frmLocals = this;
}

TfrmLocals::~TfrmLocals() {
    if (frmLocals == this) frmLocals = nullptr;
}

void TfrmLocals::RefreshLocals() {
    if (!IsWindowShown() || !PausedDebugger()) return;
    // The bracket lets the expansion manager carry expanded nodes and focus across the refill, so
    // FillNode has to stay between the two calls.
    ExpandedNodes->BeginRefresh();
    FillNode(nullptr);
    ExpandedNodes->EndRefresh();
}

void TfrmLocals::RefreshView(int code) {
    switch (code) {
    case deBeforeStart: ExpandedNodes->BeginRefresh(); break;
    case dePaused: RefreshLocals(); break;
    case deValueEdited:
        // The window that made the edit already has the new value, so it skips the refill its own
        // event would cause.
        if (EditingWindow != this) RefreshLocals();
        break;
    default: break;
    }
}

void TfrmLocals::showEvent(QShowEvent* event) {
    TfrmCustomWatches::showEvent(event);
    // Once the dock manager counts the window shown.
    QPointer<TfrmLocals> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->RefreshLocals();
    });
}

bool TfrmLocals::tv1Editing(TPropTreeNode* node, int column) {
    if (column != 1 || !PausedDebugger() || !node || node == tv1->Root()) return false;
    const uint8_t kind = Data(node).Kind;
    return kind != 1 && kind != 2;
}

void TfrmLocals::tv1NewText(TPropTreeNode* node, int column, std::string text) {
    if (!node || node == tv1->Root()) return;
    if (column == 1) {
        TCustomDebugger* debugger = PausedDebugger();
        // not paused: nothing is set, and no value is read back
        if (!debugger) text.clear();
        if (debugger) {
            int id = 0;
            // A failed set by handle falls through to the same path as a reference without a
            // handle.
            if (WatchRefId(Data(node).Ref, id) && debugger->SetValueById(id, text)) {
                debugger->EvaluateById(id, text);
            } else {
                // Returns before the base handler, because the value read back replaces the typed
                // text when the answer comes.
                SetValueWhenAnswered(*debugger, node, text);
                return;
            }
        }
    }
    TfrmCustomWatches::tv1NewText(node, column, std::move(text));
}

void TfrmLocals::PopupMenu1Popup(const QPoint& point) {
    TfrmCustomWatches::PopupMenu1Popup(point);
    mnuHideObj->setChecked(HideObj);
    mnuHideFuncs->setChecked(HideFuncs);
}

bool TfrmLocals::HandlesKey(int key, Qt::KeyboardModifiers modifiers) {
    return TfrmCustomWatches::HandlesKey(key, modifiers) ||
           (key == Qt::Key_F2 && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier);
}

bool TfrmLocals::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_F2 || (modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    TPropTreeNode* node = tv1->FocusedNode();
    // Without a focused node the key is not consumed and goes on to the tree.
    if (!node) return false;
    tv1->EditNode(node, 1);
    return true;
}

}  // namespace orvik
