// What the tool plug-ins need of the main window without a window: their menu items (caption, tag,
// hint, place, dynamic entries that a rebuild removes), the root menus before the Project menu and
// the "Init" submenu, and the few window services they call (Shift state, the name/value list
// dialog, opening files and web pages, the checked document's name). projects/gui fills the host
// and the hooks over the real window; tests record.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class IPluginMenuItem {
public:
    virtual ~IPluginMenuItem() = default;
    // Index -1 appends; Caption "-" makes a separator. OnClick gets the new item.
    virtual IPluginMenuItem* AddItem(const std::string& caption, int tag, const std::string& hint, int index,
                                     bool dynamic, std::function<void(IPluginMenuItem*)> onClick) = 0;
    virtual int Count() = 0;
    virtual IPluginMenuItem* Item(int index) = 0;
    // Frees the dynamic children.
    virtual void RemoveDynamic() = 0;
    // Frees the direct children with Tag.
    virtual void RemoveTagged(int tag) = 0;
    virtual std::string Caption() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual bool Visible() = 0;
    virtual void SetVisible(bool value) = 0;
    virtual bool Enabled() = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual int Tag() = 0;
    virtual std::string Hint() = 0;
    virtual bool Dynamic() = 0;
    // False once the window that held the item is gone.
    virtual bool Exists() { return true; }

    // The first direct child with Tag.
    bool FindByTag(int tag, IPluginMenuItem*& item);
};

class IPluginMenuHost {
public:
    virtual ~IPluginMenuHost() = default;
    // A top-level menu inserted right before the Project menu.
    virtual IPluginMenuItem* CreateRootMenu(const std::string& caption) = 0;
    virtual void FreeRootMenu(IPluginMenuItem* item) = 0;
    // The Project menu's "Init" submenu, made when missing.
    virtual IPluginMenuItem* InitMenu() = 0;
};

// The host of the running window; null without one (the plug-ins then keep no menu).
IPluginMenuHost* PluginMenuHost();
void SetPluginMenuHost(IPluginMenuHost* host);

// The name/value list dialog as the plug-ins call it (EditValueListFile's arguments); Mark runs
// when the dialog shows, with the rows to mark (the callback of the package dialog).
struct TPackageDialogRow {
    std::string Name;
    std::string Value;
    bool Pinned = false;
    bool Hidden = false;
    bool Gray = false;  // the name drawn gray (an information row)
};
using TPackageDialogMark = std::function<void(std::vector<TPackageDialogRow>& rows)>;

struct TPluginUiHooks {
    std::function<bool()> ShiftPressed;
    // Flags as the list dialog's; the rows of FileName are written back whatever the answer.
    std::function<bool(const std::string& caption, const std::string& fileName, std::vector<std::string>& lines,
                       int flags, const TPackageDialogMark& mark, const std::string& section,
                       const std::string& newValue)>
        EditValueListFile;
    // Opens a file in the editor.
    std::function<bool(const std::string& fileName)> OpenFile;
    // Opens a file or a web page with the desktop.
    std::function<bool(const std::string& target)> ShellOpen;
    // The file that the definitions check (the event's data) is about to check.
    std::function<std::string(void* checker)> CheckedFileName;
    // The changed-on-disk check of the open documents, suspended and resumed.
    std::function<void()> BeginIgnoreDiskChanges;
    std::function<void()> EndIgnoreDiskChanges;
    // The check-list dialog (OK and Cancel, nothing checked): Items in, the ticked ones out; false
    // when cancelled or none ticked.
    std::function<bool(const std::string& prompt, std::vector<std::string>& items, bool showCheckAll,
                       const std::string& placement)>
        CheckList;
    // The one-line input box.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> InputQuery;
    // The name/value list dialog over Rows (no file); Values gets its answer.
    std::function<bool(const std::string& caption, const std::vector<TPackageDialogRow>& rows,
                       std::vector<std::string>& values, int flags, const std::string& section)>
        EditValueList;
    // The debugger's web-server mappings: the new one in the old one's place; the choice for a file.
    std::function<void(const std::string& newMapping, const std::string& oldMapping)> AddServerPath;
    std::function<void(const std::string& fileName)> SelectServerPath;
};
TPluginUiHooks& PluginUiHooks();

}  // namespace orvik
