/*
 * Lets the tool plug-ins reach the real window through two tables: a menu host that wraps Qt menu
 * items, and a set of callbacks for dialogs, files and the debugger. InstallPluginGuiHooks
 * publishes both, and RemovePluginGuiHooks takes them back. A plug-in gets a root menu or the Init
 * menu from the host, then builds below it through AddItem. Each wrapper owns the wrappers of its
 * children but watches its Qt action weakly, so an action destroyed elsewhere leaves an empty
 * wrapper, not a dangling pointer.
 */
#include "projects/gui/plugins/plugin_menus.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "documents/frames/document_temp_files.h"
#include "documents/frames/main_form.h"
#include "debug/gui/dbg_module.h"
#include "documents/gui/services/definitions_check.h"
#include "foundation/system/system_helpers.h"
#include "projects/plugins/plugin_menu.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/check_list_dialog.h"
#include "widgets/dialogs/input_box.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/value_editor.h"

namespace orvik {

namespace {

// One menu item; its children mirror the actions of its sub-menu in order.
class TQtPluginMenuItem : public IPluginMenuItem {
public:
    TQtPluginMenuItem(TqxMenuItem* item, bool dynamic) : FItem(item), FDynamic(dynamic) {}
    ~TQtPluginMenuItem() override = default;

    // Creates the Qt item, wraps it and stores the wrapper at the same place among the children.
    // Returns null once this item's own action is gone. The pointer returned is borrowed: it lasts
    // until the child is removed or pruned.
    IPluginMenuItem* AddItem(const std::string& caption, int tag, const std::string& hint, int index, bool dynamic,
                             std::function<void(IPluginMenuItem*)> onClick) override {
        if (!FItem) return nullptr;
        // Dead children go first, so that index counts the same items that Count and Item show.
        Prune();
        // An index out of range means append: with 3 children, both -1 and 7 become 3.
        if (index < 0 || index > int(FChildren.size())) index = int(FChildren.size());
        // The menu may hold items of others (the window's own): place by the neighbour's action.
        QMenu* menu = FItem->SubMenu();
        TqxMenuItem* item = caption == "-" ? CreateMenuSeparator(menu, -1)
                                           : CreateMenuItem(menu, caption, -1, hint, tag);
        item->Tag = tag;
        // The new item is moved in front of the action now at that index. When it is appended, it
        // stays where the menu helper put it.
        if (index < int(FChildren.size()) && FChildren[size_t(index)]->FItem) {
            menu->removeAction(item);
            menu->insertAction(FChildren[size_t(index)]->FItem, item);
        }
        auto child = std::make_unique<TQtPluginMenuItem>(item, dynamic);
        TQtPluginMenuItem* raw = child.get();
        // The handler holds the raw wrapper, so a wrapper must not be dropped while its action can
        // still be clicked. A separator gets no handler.
        if (onClick && caption != "-") item->OnClick = [raw, onClick](TqxMenuItem*) { onClick(raw); };
        FChildren.insert(FChildren.begin() + index, std::move(child));
        return raw;
    }
    int Count() override {
        Prune();
        return int(FChildren.size());
    }
    IPluginMenuItem* Item(int index) override {
        Prune();
        return index >= 0 && index < int(FChildren.size()) ? FChildren[size_t(index)].get() : nullptr;
    }
    // Deletes only direct children added as dynamic; what lies below them goes with their
    // wrappers. Walking backwards keeps the indexes still to be visited valid after each erase.
    void RemoveDynamic() override {
        for (size_t i = FChildren.size(); i-- > 0;) {
            if (!FChildren[i]->FDynamic) continue;
            // The action goes before its wrapper, because its click handler points at that
            // wrapper. Deleting a QAction also takes it out of the menus that show it.
            if (FChildren[i]->FItem) delete FChildren[i]->FItem.data();
            FChildren.erase(FChildren.begin() + long(i));
        }
    }
    // Removes every direct child with this tag, dynamic or not. Wrappers whose action is already
    // gone have no tag to compare and are left for Prune.
    void RemoveTagged(int tag) override {
        for (size_t i = FChildren.size(); i-- > 0;) {
            if (!FChildren[i]->FItem || FChildren[i]->FItem->Tag != tag) continue;
            delete FChildren[i]->FItem.data();
            FChildren.erase(FChildren.begin() + long(i));
        }
    }
    // A separator reads back as "-", the same caption that makes AddItem create one.
    std::string Caption() override { return FItem ? ToStdString(FItem->isSeparator() ? "-" : FItem->text()) : ""; }
    void SetCaption(const std::string& caption) override {
        if (FItem) FItem->setText(ToQString(caption));
    }
    // A wrapper whose action is gone answers false, 0 or an empty string here and in the getters
    // below, and its setters do nothing. Exists tells that state apart from a real value.
    bool Visible() override { return FItem && FItem->isVisible(); }
    void SetVisible(bool value) override {
        if (FItem) FItem->setVisible(value);
    }
    bool Enabled() override { return FItem && FItem->isEnabled(); }
    void SetEnabled(bool value) override {
        if (FItem) FItem->setEnabled(value);
    }
    int Tag() override { return FItem ? FItem->Tag : 0; }
    std::string Hint() override { return FItem ? FItem->Hint() : std::string(); }
    bool Dynamic() override { return FDynamic; }
    bool Exists() override { return !FItem.isNull(); }

    // Becomes null by itself when Qt deletes the action, for example together with its parent.
    QPointer<TqxMenuItem> FItem;

private:
    // Drops the wrappers whose action was destroyed from outside. Pointers to them that were
    // handed out earlier end here.
    void Prune() {
        for (size_t i = FChildren.size(); i-- > 0;)
            if (!FChildren[i]->FItem) FChildren.erase(FChildren.begin() + long(i));
    }
    bool FDynamic;
    std::vector<std::unique_ptr<TQtPluginMenuItem>> FChildren;
};

class TQtPluginMenuHost : public IPluginMenuHost {
public:
    // Returns null while there is no main form or menu bar. The bar is the Qt parent of the action
    // and FRoots owns the wrapper, which stays until FreeRootMenu.
    IPluginMenuItem* CreateRootMenu(const std::string& caption) override {
        IMainForm* form = MainForm();
        QMenuBar* bar = form ? form->GetMainMenu() : nullptr;
        if (!bar) return nullptr;
        auto* item = new TqxMenuItem(bar);
        item->setText(ToQString(caption));
        item->SubMenu();
        // If no action has this object name, before stays null and insertAction appends the menu
        // at the end of the bar.
        QAction* before = nullptr;
        for (QAction* a : bar->actions())
            if (a->objectName() == QLatin1String("mnuProject")) before = a;
        bar->insertAction(before, item);
        FRoots.push_back(std::make_unique<TQtPluginMenuItem>(item, false));
        return FRoots.back().get();
    }
    // Finds the root by pointer identity; a pointer that is not in FRoots is ignored.
    void FreeRootMenu(IPluginMenuItem* item) override {
        for (size_t i = 0; i < FRoots.size(); ++i) {
            if (FRoots[i].get() != item) continue;
            // deleteLater waits for the event loop, so the action is still there for the next
            // step, which takes it off the bar at once.
            if (FRoots[i]->FItem) FRoots[i]->FItem->deleteLater();
            if (FRoots[i]->FItem) {
                if (QWidget* bar = qobject_cast<QWidget*>(FRoots[i]->FItem->parent()))
                    bar->removeAction(FRoots[i]->FItem);
            }
            FRoots.erase(FRoots.begin() + long(i));
            return;
        }
    }
    // Hands out the cached wrapper while its action exists. Otherwise it searches the window by
    // object name, so an Init item that is already there is reused and not added twice. Returns
    // null without a Project menu.
    IPluginMenuItem* InitMenu() override {
        if (FInit && FInit->Exists()) return FInit.get();
        IMainForm* form = MainForm();
        QMenuBar* bar = form ? form->GetMainMenu() : nullptr;
        QWidget* window = bar ? bar->window() : nullptr;
        TqxMenuItem* project = window ? window->findChild<TqxMenuItem*>(QStringLiteral("mnuProject")) : nullptr;
        if (!project) return nullptr;
        TqxMenuItem* init = window->findChild<TqxMenuItem*>(QStringLiteral("mnuInit"));
        if (!init) {
            init = CreateMenuItem(project->SubMenu(), "Init");
            init->setObjectName(QStringLiteral("mnuInit"));
            init->SubMenu();
        }
        FInit = std::make_unique<TQtPluginMenuItem>(init, false);
        return FInit.get();
    }

private:
    std::vector<std::unique_ptr<TQtPluginMenuItem>> FRoots;
    std::unique_ptr<TQtPluginMenuItem> FInit;
};

// Kept after the hooks are removed, so a later install reuses the same host and its menus.
std::unique_ptr<TQtPluginMenuHost> gHost;

// The package dialog's rows as the plug-ins mark them, and the marks back on the grid.
void MarkGridRows(TqxValueEditForm* form, const TPackageDialogMark& mark) {
    TVTValueEditor* grid = form->Editor;
    // rows and nodes run in parallel: row i describes node i. The callback may append rows, but
    // must keep the existing ones in order, since the way back goes by index alone.
    std::vector<TPackageDialogRow> rows;
    std::vector<TPropTreeNode*> nodes;
    for (auto& child : grid->Root()->Children) {
        const TValueEditRec& rec = TVTValueEditor::Rec(child.get());
        rows.push_back({rec.Name, rec.Value, rec.Pinned != 0, false});
        nodes.push_back(child.get());
    }
    mark(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows past the known nodes are new: with 3 nodes and 4 rows back, row 3 is added to the
        // grid. For existing rows only the pinned and hidden marks are taken over, not a changed
        // name or value.
        TPropTreeNode* node = i < nodes.size() ? nodes[i] : grid->AddItem(rows[i].Name, rows[i].Value);
        TVTValueEditor::Rec(node).Pinned = rows[i].Pinned ? 1 : 0;
        // Hiding works one way: a row that is not marked hidden keeps the visibility it has.
        if (rows[i].Hidden) grid->SetNodeVisible(node, false);
        grid->InvalidateNode(node);
    }
}

}  // namespace

void InstallPluginGuiHooks() {
    // May be called again: the host is made once and the hooks are simply set anew.
    if (!gHost) gHost = std::make_unique<TQtPluginMenuHost>();
    SetPluginMenuHost(gHost.get());
    TPluginUiHooks& h = PluginUiHooks();
    // Asks for the keyboard's present state, not the state at the last event Qt handled, so it
    // also works outside an input handler.
    h.ShiftPressed = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; };
    h.EditValueListFile = [](const std::string& caption, const std::string& fileName, std::vector<std::string>& lines,
                             int flags, const TPackageDialogMark& mark, const std::string& section,
                             const std::string& newValue) {
        TValueEditShow onShow;
        // Without a mark callback onShow stays empty and the grid opens as loaded.
        if (mark) onShow = [mark](TqxValueEditForm* form) { MarkGridRows(form, mark); };
        // Only the low 16 bits of flags go through: 0x10002 arrives as 2.
        return EditValueListFile(caption, fileName, lines, uint16_t(flags), onShow, section, newValue);
    };
    h.OpenFile = [](const std::string& fileName) {
        IMainForm* form = MainForm();
        IPtr<ICustomChildForm> doc;
        return form && form->OpenDocument(fileName, true, doc, false);
    };
    h.ShellOpen = [](const std::string& target) { return ShellOpenFile(target, std::string(), std::string(), false); };
    // The caller must pass a pointer that was a TThread* before it became void*; the cast cannot
    // check it.
    h.CheckedFileName = [](void* checker) { return DefinitionsCheckFileName(static_cast<TThread*>(checker)); };
    h.BeginIgnoreDiskChanges = [] { BeginIgnoreDiskChanges(); };
    h.EndIgnoreDiskChanges = [] { EndIgnoreDiskChanges(); };
    h.CheckList = [](const std::string& prompt, std::vector<std::string>& items, bool showCheckAll,
                     const std::string& placement) {
        TCheckListRequest request;
        for (const std::string& text : items) request.Items.push_back({text, nullptr, false});
        request.Buttons = mbOKCancel;
        request.AllChecked = false;
        request.ShowCheckAll = showCheckAll;
        request.PlacementKey = placement;
        request.Prompt = prompt;
        const int result = CheckListDialog(request);
        // The caller's list is emptied before the result is looked at, so it comes back empty on
        // Cancel. OK with no items left also returns false.
        items.clear();
        if (result != mrOk) return false;
        for (const TCheckListItem& item : request.Items) items.push_back(item.Text);
        return !items.empty();
    };
    h.InputQuery = [](const std::string& caption, const std::string& prompt, std::string& value) {
        return InputQuery(caption, prompt, value);
    };
    h.EditValueList = [](const std::string& caption, const std::vector<TPackageDialogRow>& rows,
                         std::vector<std::string>& values, int flags, const std::string& section) {
        // The rows are captured by copy, so the callback does not depend on the caller's vector.
        TValueEditShow onShow = [rows](TqxValueEditForm* form) {
            for (const TPackageDialogRow& row : rows) {
                TPropTreeNode* node = form->Editor->AddItem(row.Name, row.Value);
                TVTValueEditor::Rec(node).Flag = row.Gray ? 1 : 0;
                TVTValueEditor::Rec(node).Pinned = row.Pinned ? 1 : 0;
            }
        };
        return EditValueList(caption, onShow, values, uint16_t(flags), section);
    };
    h.AddServerPath = [](const std::string& newMapping, const std::string& oldMapping) {
        // Without a debug module this call, like the next, does nothing.
        if (TdmDbg* dbg = DbgModule()) dbg->AddServerPath(newMapping, oldMapping);
    };
    h.SelectServerPath = [](const std::string& fileName) {
        if (TdmDbg* dbg = DbgModule()) dbg->SelectServerPath(fileName);
    };
}

void RemovePluginGuiHooks() {
    // The host pointer is withdrawn and every callback is reset to an empty one, so callers must
    // test a hook before using it.
    SetPluginMenuHost(nullptr);
    PluginUiHooks() = TPluginUiHooks();
}

}  // namespace orvik
