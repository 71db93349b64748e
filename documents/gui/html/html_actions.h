// The HTML insert and format commands: one action set that inserts and formats tags, tables,
// forms, links, symbols, styles and colours, in the active HTML page's design view (through the
// design-editing interface) or in the active editor's text. The main window adds the actions to
// its list, menus and toolbars.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QMainWindow;
class QMenu;
class QToolBar;
class QWidget;

namespace orvik {

class TAction;
class TActionList;
class TqxControlBar;
class TSourceEditor;
class TfmeChild;
class IDesignBrowser;

// The execCommand name of a design-view command id; empty when it has none.
std::string HtmlCommandName(int commandId);
// A file name as an attribute value: "&" as "&amp;" and a double quote as "&quot;".
std::string HtmlAttributeText(const std::string& fileName);

class THtmlActions : public QObject {
    Q_OBJECT
public:
    // The actions go into List (owned by Owner's list when given, else a list of its own).
    explicit THtmlActions(QObject* owner, TActionList* list = nullptr);

    TActionList* List;
    QMenu* SymbolMenu = nullptr;
    QComboBox* StylesBox = nullptr;
    // The last symbol inserted (its index in the symbol menu), -1 for none.
    int HtmlSymbolIdx = -1;
    // "Code Templates...": the code templates dialog (unset: nothing).
    std::function<void()> ShowCodeTemplates;

    TAction* Find(const std::string& name) const;
    // Runs every action's update handler.
    void UpdateActions();
    // The symbol menu's item texts ("&&euro;"...).
    static const std::vector<std::string>& SymbolCaptions();

    // The "&Html" menu and the "Html" and "HTML Form" toolbars in Window; the styles box goes
    // first on the "Html" toolbar.
    // The window's places: its "&Html" menu, its "ToolBarHtml" with the styles box, and the control
    // bar that takes the form toolbar.
    void AddMenus(QMenu* html);
    void AddToolBars(TqxControlBar* controlBar, QToolBar* htmlBar, QComboBox* stylesBox);
    // The styles box follows the block format at the page's selection.
    void SyncStylesBox();

    // The handlers (public: the tests run them directly through the actions).
    void WBCmdTargetExec(TAction* a);
    void ClosableTagExec(TAction* a);
    void NotClosableTagExec(TAction* a);
    void FormatStringExec(TAction* a);
    void InsertFormElement(TAction* a);
    void AnchorExec();
    void InsertSymbol(int index);
    void FormExec();
    void BackgroundColorExec();
    void StylesBoxChanged();
    void DetailsExec();
    void InsertLinkExec();
    void InsertColorExec();
    void TableCommand(TAction* a);
    void AspExec();

private:
    // This set's own actions (List may be the window's, holding all of its actions).
    std::vector<TAction*> FOwn;
    TAction* Add(const char* name, int tag, const char* caption, int commandId, const char* category,
                 std::function<void(TAction*)> execute, std::function<void(TAction*)> update);
    void CommonUpdate(TAction* a);
    void TableUpdate(TAction* a, const char* tags);
    void SourceOnlyUpdate(TAction* a);
    void LineBreakUpdate(TAction* a);
    void DetailsUpdate(TAction* a);
    void InsertLinkUpdate(TAction* a);
    void ToggleModeUpdate(TAction* a);
    void CreateSymbolMenu();

    // What the update handlers ask of the page, taken once in an idle pass and kept over later
    // passes until the page reports a change, a selection move or a load, or a command runs: each
    // question is a round trip to the page, and the passes follow each other while the window is
    // idle. Outside an idle pass the page is asked directly.
    struct TPageState {
        IDesignBrowser* Browser = nullptr;
        uint64_t Notices = 0;
        uint64_t Commands = 0;
        std::string SelectedTag;     // upper case, empty: none
        std::map<int, bool> Latched;  // by command id
    };
    bool FPageStateValid = false;
    TPageState FPageState;
    uint64_t FCommandsRun = 0;
    TPageState* PageState();
    std::string SelectedTagName();
    bool CommandLatched(int commandId);
};

// The active text frame's editor; none without one.
TSourceEditor* ActiveHtmlEditor();

}  // namespace orvik
