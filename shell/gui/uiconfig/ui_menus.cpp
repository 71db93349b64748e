// The "ui.xml" menus of the main window.
#include "shell/gui/uiconfig/ui_menus.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cctype>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/xml_files.h"
#include "foundation/system/environment.h"
#include "foundation/system/process.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "widgets/actions/action_list.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

// Index counts the actions already in the menu at this moment, so earlier insertions shift later
// ones. With three actions, 0 to 2 insert before that action; -1, 3 or more append. A parent
// without a menu widget leaves the item out of any menu.
void InsertAt(QObject* parent, QAction* item, int index) {
    QWidget* w = MenuWidgetOf(parent);
    if (!w) return;
    QList<QAction*> items = w->actions();
    if (index < 0 || index >= items.size()) w->addAction(item);
    else w->insertAction(items[index], item);
}

// Only ASCII-style identifiers pass: "mnuTools1" does, "1tool" and "my-tool" don't. The cast to
// uint8_t matters because isalpha and isalnum are undefined for negative char values.
bool IsComponentName(const std::string& name) {
    if (name.empty() || !(std::isalpha(uint8_t(name[0])) || name[0] == '_')) return false;
    for (char c : name)
        if (!(std::isalnum(uint8_t(c)) || c == '_')) return false;
    return true;
}

// A missing attribute reads as an empty string, fails to parse and gives -1, which InsertAt takes
// as "append". Negative numbers end the same way.
int IndexAttr(const pugi::xml_node& el) {
    int32_t v = -1;
    return TryParseInt(el.attribute("index").value(), v) && v >= 0 ? v : -1;
}

// The item is inserted before its name is checked. A bad or duplicate name is therefore only
// reported: the item stays in the menu without an object name, and an empty caption stays empty.
TUICfgMenuItem* CreateCfgItem(TCustomMainForm& window, QObject* parent, const pugi::xml_node& el) {
    auto* item = new TUICfgMenuItem(MenuWidgetOf(parent));
    item->setText(ToQString(el.attribute("caption").value()));
    const std::string hint = el.attribute("hint").value();
    if (!hint.empty()) item->SetHint(hint);
    InsertAt(parent, item, IndexAttr(el));
    const std::string name = el.attribute("name").value();
    if (!name.empty()) {
        try {
            if (!IsComponentName(name)) throw Exception("\"" + name + "\" is not a valid component name");
            if (window.findChild<QObject*>(ToQString(name)))
                throw Exception("A component named " + name + " already exists");
            item->setObjectName(ToQString(name));
            // The name stands in for a missing caption, but only once it has been accepted.
            if (item->text().isEmpty()) item->setText(ToQString(name));
        } catch (const Exception& e) {
            ShowErrorBox(e.what());
        }
    }
    return item;
}

// Submenus are built before plain items, whatever their order in the file, so the index of a
// "menuItem" counts the submenus already added beside it. The recursion fills each submenu before
// the next one is started.
void BuildMenu(TCustomMainForm& window, QObject* parent, const pugi::xml_node& el) {
    for (pugi::xml_node child : el.children("menu")) {
        QObject* target = nullptr;
        const std::string name = child.attribute("name").value();
        // A name that already belongs to a menu item of the window extends that menu instead of
        // making a new one. Its caption, hint and index attributes are then ignored.
        if (!name.empty()) target = window.findChild<TqxMenuItem*>(ToQString(name));
        if (!target) target = CreateCfgItem(window, parent, child);
        BuildMenu(window, target, child);
    }
    for (pugi::xml_node child : el.children("menuItem")) {
        TUICfgMenuItem* item = CreateCfgItem(window, parent, child);
        item->Exe = child.attribute("exe").value();
        item->Params = child.attribute("params").value();
        item->WorkingDir = child.attribute("WorkingDir").value();
    }
}

// The name is matched with its case, and the first match in document order wins. A null root gives
// a null node, which the caller tests.
pugi::xml_node FindMainMenu(const pugi::xml_node& root) {
    for (pugi::xml_node n = root.first_child(); n; ) {
        if (n.type() == pugi::node_element && std::string_view(n.name()) == "MainMenu") return n;
        // Depth first, in document order, below the document element.
        if (n.first_child()) n = n.first_child();
        else {
            while (n && !n.next_sibling() && n != root) n = n.parent();
            // Climbing has come back to the document element, so every node below it has been
            // visited.
            if (!n || n == root) break;
            n = n.next_sibling();
        }
    }
    return pugi::xml_node();
}

TCustomMainForm* Window() { return dynamic_cast<TCustomMainForm*>(MainForm()); }

}  // namespace

TUICfgMenuItem::TUICfgMenuItem(QObject* owner) : TqxMenuItem(owner) {
    OnClick = [this](TqxMenuItem*) { Click(); };
}

// Expansion happens at each click, so changes of the environment take effect without rebuilding
// the menus. Quotes are replaced after it, which also converts single quotes that came from a
// variable's value: '%DIR%' becomes a double-quoted argument. Exe and WorkingDir keep theirs.
void TUICfgMenuItem::Click() {
    if (Exe.empty()) return;
    const std::string exe = ExpandEnvVars(Exe);
    std::string params = ExpandEnvVars(Params);
    for (char& c : params)
        if (c == '\'') c = '"';
    ShellOpen(exe, params, ExpandEnvVars(WorkingDir), false);
}

// The old items go first, before the file is read: if it can't be loaded, the window is left with
// no configured items rather than stale ones.
void ApplyMenuConfig(TCustomMainForm& window) {
    QList<TUICfgMenuItem*> found = window.findChildren<TUICfgMenuItem*>();
    // Deleting a submenu destroys the items inside it, so plain pointers in this list could
    // dangle. QPointer turns null instead.
    std::vector<QPointer<TUICfgMenuItem>> items(found.begin(), found.end());
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // A submenu (and the items in it) goes with its item.
        if (!*it) continue;
        // A QAction doesn't own the menu set on it, so the menu is deleted separately; the guard
        // covers the case that it went together with the item.
        QPointer<QMenu> sub = (*it)->menu();
        delete it->data();
        if (sub) delete sub.data();
    }
    std::unique_ptr<pugi::xml_document> doc;
    if (!LoadXmlDocument(doc, UICfgFileName(), XmlParseKeepAll, true)) return;
    pugi::xml_node mainMenu = FindMainMenu(doc->document_element());
    if (mainMenu) BuildMenu(window, window.GetMainMenu(), mainMenu);
}

void AddCustomizeMenuItem(TCustomMainForm& window) {
    TqxMenuItem* tools = window.MenuItem("mnuTools");
    // An existing action means the command was added before, so a second call adds neither a
    // separator nor an item.
    if (!tools || window.Action("actCustomizeUI")) return;
    TAction* a = CreateAction(
        "actCustomizeUI",
        [&window](TAction*) {
            // The file is created if needed before it is opened. The lambda holds the window by
            // reference, so the action must not outlive it.
            const std::string fileName = UICfgFileName();
            EnsureUICfgFile(fileName);
            window.OpenFile(fileName, true, false, true);
        },
        window.actl1, 0, 0,
        "Customize Menu");
    a->Category = "Tools";
    CreateMenuSeparator(tools);
    CreateActionMenuItem(tools, a);
}

// The menu hooks look up the main window when they are called, not now, so they may be installed
// before it exists; until then they do nothing.
void InstallUICfgWindowHooks() {
    TUICfgHooks& h = UICfgHooks();
    h.ApplyMenuConfig = [] {
        if (TCustomMainForm* w = Window()) ApplyMenuConfig(*w);
    };
    h.AddCustomizeMenuItem = [] {
        if (TCustomMainForm* w = Window()) AddCustomizeMenuItem(*w);
    };
    // The window reads "debug.xml" again after it has seeded its default files anew.
    ReloadDebugConfigHook = [] {
        bool changed = false;
        ReloadDebugConfig(changed, false);
    };
    // Frames that aren't text frames, or have no editor yet, are skipped silently.
    h.ReplaceEditorText = [](TCustomChildFrame* frame, const std::string& text) {
        if (auto* f = dynamic_cast<TfmeChild*>(frame); f && f->Editor()) ReplaceAllEditorText(*f->Editor(), text, true);
    };
}

void RemoveUICfgWindowHooks() {
    // The whole table is reset, so hooks put into it elsewhere are cleared as well.
    UICfgHooks() = TUICfgHooks();
    ReloadDebugConfigHook = nullptr;
}

}  // namespace orvik
