/*
 * Builds the HTML editing actions and carries each one out either in the design view's page or as
 * a text edit in the source editor. The constructor registers the actions, and AddMenus and
 * AddToolBars later place them in the window. An action's Tag selects source markup from the
 * tables below, while its HelpContext holds the page's command number. Update handlers enable and
 * check the actions from answers that PageState keeps during an idle pass. Command handlers ask
 * for the active page first and fall back to the source editor where the command has a source
 * form.
 */
#include "documents/gui/html/html_actions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <map>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/valueeditors/value_editors.h"
#include "documents/design/design_editing.h"
#include "documents/design/table_editing.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/gui/html/htm_child_frame.h"
#include "documents/gui/design/design_view.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/text/wide_strings.h"
#include "parsers/markup/tag_search.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/actions/action_list.h"
#include "widgets/controls/history_combo.h"
#include "widgets/dialogs/file_dialogs.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

// The ampersand is doubled because a single one in a menu caption marks the shortcut letter.
// InsertSymbol drops the first character, so the entry for the pound sign inserts "&pound;". The
// position in this list is also the HtmlSymbolIdx read from the settings, so reordering the
// entries changes which symbol a stored index means.
const char* const kSymbols[] = {"&&nbsp;", "&&pound;", "&&euro;", "&&copy;", "&&reg;", "&&trade;", "&&bdquo;",
                                "&&ldquo;", "&&laquo;", "&&raquo;", "&&gt;", "&&lt;", "&&ge;", "&&le;",
                                "&&asymp;", "&&ne;", "&&equiv;", "&&sect;", "&&amp;", "&&infin;"};
// Runs parallel to kSymbols, 20 entries in both, and is read with the same index. An entry added
// to one list needs its partner at the same place in the other.
const int kSymbolImages[] = {-1, 57, 48, 45, 59, 44, 46, 53, 52, 58, 50, 55, 49, 54, 61, 56, 47, 60, 62, 51};

// DetailsExec joins these into one string, so every entry has to keep its closing "**". Inside an
// entry each field starts with "%%" and ends with "^^"; the tag name comes first and the picture's
// address second. The form and P tags have two entries, which differ in the picture, the third
// field and the sizes.
const char* const kGlyphEntries[] = {
    "%%A^^%%res://orvik.exe/#2/A^^%%0^^%%3^^%%3^^%%4^^%%16^^%%14^^%%16^^%%14^^**",
    "%%form^^%%res://orvik.exe/#2/Form1^^%%0^^%%3^^%%3^^%%4^^%%38^^%%14^^%%38^^%%14^^**",
    "%%form^^%%res://orvik.exe/#2/Form2^^%%1^^%%3^^%%3^^%%4^^%%42^^%%14^^%%42^^%%14^^**",
    "%%table^^%%res://orvik.exe/#2/TABLE1^^%%0^^%%3^^%%3^^%%4^^%%34^^%%14^^%%34^^%%14^^**",
    "%%P^^%%res://orvik.exe/#2/P1^^%%0^^%%3^^%%3^^%%4^^%%16^^%%14^^%%16^^%%14^^**",
    "%%P^^%%res://orvik.exe/#2/P2^^%%1^^%%3^^%%3^^%%4^^%%18^^%%14^^%%18^^%%14^^**",
    "%%br^^%%res://orvik.exe/#2/BR^^%%0^^%%3^^%%3^^%%4^^%%16^^%%14^^%%16^^%%14^^**",
    "%%script^^%%res://orvik.exe/#2/SCRIPT1^^%%0^^%%3^^%%3^^%%4^^%%18^^%%14^^%%18^^%%14^^**"};

// Markup of the format commands (line breaks as CR LF; the editor writes its own).
const std::map<int, std::string>& FormatStrings() {
    // The key is the action's Tag. In the design view FormatStringExec uses only the markup of
    // 3408, and the other four run as page commands.
    static const std::map<int, std::string> m = {
        {3408, "<table border=\"1\" width=\"100%\">\r\n  <tr>\r\n    <td></td>\r\n  </tr>\r\n</table>"},
        {3409, "<ul>\r\n  <li></li>\r\n</ul>"},
        {3410, "<ol>\r\n  <li></li>\r\n</ol>"},
        {3510, "<select size=2>\r\n  <option></option>\r\n</select>"},
        {3511, "<select>\r\n  <option></option>\r\n</select>"},
    };
    return m;
}

// Single-tag inputs that replace the selection, keyed by the action's Tag. The text area, 3505, is
// missing here because it wraps the selection and so belongs to Wraps.
const std::map<int, std::string>& FormInputs() {
    static const std::map<int, std::string> m = {
        {3501, "<input type=\"button\" value=\"button\">"}, {3502, "<input type=\"submit\">"},
        {3503, "<input type=\"reset\">"},                    {3504, "<input type=\"text\">"},
        {3506, "<input type=\"password\">"},                 {3507, "<input type=\"file\">"},
        {3508, "<input type=\"checkbox\">"},                 {3509, "<input type=\"radio\">"},
    };
    return m;
}

// The wrapping commands: tag and attributes.
struct TWrap {
    const char* Tag;
    // Empty when the tag takes no attributes.
    const char* Attributes;
};
// Source view only, looked up by ClosableTagExec. The font command, 3420, has no entry because its
// attributes come from the font the user picks.
const std::map<int, TWrap>& Wraps() {
    static const std::map<int, TWrap> m = {
        {3402, {"b", ""}},   {3403, {"i", ""}},      {3404, {"u", ""}},
        {3412, {"p", ""}},   {3416, {"div", "align=\"left\""}}, {3417, {"center", ""}},
        {3418, {"div", "align=\"right\""}}, {3505, {"textarea", ""}},
    };
    return m;
}

// Null means that no page is active, which the handlers below take as the source view.
IDesignBrowser* DesignBrowser() { return ActiveDesignBrowser(); }

// The page's font sizes are 1 to 7: the nearest to a size in points.
int HtmlFontSize(int points) {
    // The position plus one is the page's size, so 8 points is size 1 and 36 points is size 7.
    static const int kPoints[] = {8, 10, 12, 14, 18, 24, 36};
    int best = 3;
    // The strict comparison keeps the earlier find on a tie: 16 points is 2 away from both 14 and
    // 18 and gives size 4. A size of zero or less, which QFont reports for a font set in pixels,
    // leaves the starting size 3.
    for (int i = 0; i < 7; ++i)
        if (points > 0 && std::abs(kPoints[i] - points) < std::abs(kPoints[best - 1] - points)) best = i + 1;
    return best;
}

void FocusBrowser() {
    if (TfmeHtmChild* f = ActiveHtmlFrame()) f->HtmFrameMessage(FrameCmdFocusBrowser, 0);
}

// No active frame counts as read-only, so update handlers need no separate test for it before they
// disable an action.
bool ActiveReadOnly() {
    TfmeChild* f = ActiveTextFrame();
    return !f || f->ReadOnly();
}

std::string ActiveFileName() {
    TfmeChild* f = ActiveTextFrame();
    return f ? f->GetFileName() : std::string();
}

std::string ActiveFolder() { return GetFilePath(ActiveFileName()); }

// The open dialog's file relative to the active document's folder ("/" separators).
bool AskRelativeFile(std::string& name) {
    std::string chosen;
    // Cancelling leaves the caller's name untouched.
    if (!ExecOpenFileDialog(chosen, true, std::string())) return false;
    name = MakeRelativeFileName(chosen, ActiveFolder());
    // Addresses in markup use "/", so a relative path such as img\a.png becomes img/a.png.
    for (char& c : name)
        if (c == '\\') c = '/';
    return !name.empty();
}

// The focus goes back to the editor because the command may come from a toolbar, a menu or a
// dialog.
void WrapInTag(TSourceEditor& editor, const std::string& tag, const std::string& attributes) {
    InsertHtmlTag(editor, tag, attributes, false, true);
    editor.setFocus();
}

// Inserts Text in place of the selection; markup of several lines follows the caret's column.
void InsertText(TSourceEditor& editor, const std::string& text) {
    // Text of one line goes in as it is. In longer markup the lines after the first are indented
    // first, so a table inserted at column 4 keeps its rows lined up with its opening tag.
    const std::string t = text.find('\n') != std::string::npos ? IndentFollowingLines(editor, text) : text;
    ReplaceEditorSelection(editor, t, true);
}

}  // namespace

// An empty result means that the command has no name here and must be queried and run by its
// number. PageState, CommandLatched and WBCmdTargetExec all choose their path by it: 52 goes out
// as "Bold", while 2180 goes out as a number.
std::string HtmlCommandName(int commandId) {
    switch (commandId) {
        case 15: return "Copy";
        case 16: return "Cut";
        case 26: return "Paste";
        case 29: return "Redo";
        case 43: return "Undo";
        case 51: return "BackColor";
        case 52: return "Bold";
        case 56: return "Italic";
        case 57: return "JustifyCenter";
        case 59: return "JustifyLeft";
        case 60: return "JustifyRight";
        case 63: return "Underline";
        case 2124:
        case 2290: return "CreateLink";
        case 2167: return "InsertButton";
        case 2168: return "InsertImage";
        case 2186: return "Indent";
        case 2187: return "Outdent";
        case 2234: return "FormatBlock";
        default: return {};
    }
}

// Escapes what would end or alter an attribute value in double quotes, so callers must use double
// quotes around the result. For example, a&b.png becomes a&amp;b.png.
std::string HtmlAttributeText(const std::string& fileName) {
    std::string out;
    for (char c : fileName) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

TSourceEditor* ActiveHtmlEditor() {
    TfmeChild* f = ActiveTextFrame();
    return f ? f->Editor() : nullptr;
}

THtmlActions::THtmlActions(QObject* owner, TActionList* list) : QObject(owner), List(list) {
    // Without a list from the caller the object owns one of its own, freed with it as its child.
    if (!List) List = new TActionList(this);
    // Both handlers are copied into many actions. The first decides enabled and checked for
    // commands that work in either view; the second runs a page command, or wraps the selection in
    // a tag when no page is active.
    auto common = [this](TAction* a) { CommonUpdate(a); };
    auto cmd = [this](TAction* a) { WBCmdTargetExec(a); };
    Add("actHtmlAnchor", 3401, "&Hyperlink...", 0, "Html", [this](TAction*) { AnchorExec(); }, common);
    Add("actHtmlBold", 3402, "&Bold", 52, "Html", cmd, common)->SetShortCutNumber(ShortCut('B', scCtrl));
    Add("actHtmlItalic", 3403, "&Italic", 56, "Html", cmd, common);
    Add("actHtmlUnderline", 3404, "&Underline", 63, "Html", cmd, common);
    Add("actHtmlTable", 3408, "Table", 0, "Table", [this](TAction* a) { FormatStringExec(a); }, common);
    Add("actHtmlUList", 3409, "Unordered List", 2185, "Html", [this](TAction* a) { FormatStringExec(a); }, common);
    Add("actHtmlOList", 3410, "Ordered List", 2184, "Html", [this](TAction* a) { FormatStringExec(a); }, common);
    Add("actHtmlLineBreak", 3411, "Line Break", 2151, "Html", [this](TAction* a) { NotClosableTagExec(a); },
        [this](TAction* a) { LineBreakUpdate(a); });
    Add("actHtmlParagraph", 3412, "Paragraph", 2180, "Html", cmd, common);
    Add("actHtmlHRule", 3413, "Horizontal Rule", 2150, "Html", [this](TAction* a) { NotClosableTagExec(a); }, common);
    Add("actHtmlInsSymbol", 3414, "Insert Symbol", 0, "Html", [this](TAction* a) { InsertSymbol(a->HelpContext); },
        common);
    Add("actHtmlAlignLeft", 3416, "Align Left", 59, "Html", cmd, common);
    Add("actHtmlCenter", 3417, "Center", 57, "Html", cmd, common);
    Add("actHtmlAlignRight", 3418, "Align Right", 60, "Html", cmd, common);
    Add("actHtmlFont", 3420, "Font", 90, "Html", cmd, common);
    Add("actHtmlAsp", 3421, "ASP", 0, "Source", [this](TAction*) { AspExec(); }, [this](TAction* a) { SourceOnlyUpdate(a); });
    Add("actHTMLDetails", 3422, "Details", 0, "Html", [this](TAction*) { DetailsExec(); },
        [this](TAction* a) { DetailsUpdate(a); });
    Add("actBGColor", 3423, "Background Color", 51, "Html", [this](TAction*) { BackgroundColorExec(); }, common);
    Add("actInsImage", 3305, "Insert Image...", 0, "Html", [this](TAction* a) { NotClosableTagExec(a); }, common);
    Add("actInsColor", 0, "Insert Co&lor", 0, "Source", [this](TAction*) { InsertColorExec(); },
        [this](TAction* a) { SourceOnlyUpdate(a); });
    Add("actInsLink", 0, "Add File Link...", 0, "Source", [this](TAction*) { InsertLinkExec(); },
        [this](TAction* a) { InsertLinkUpdate(a); });
    Add("actForm", 3512, "Form", 0, "Form", [this](TAction*) { FormExec(); }, common);
    // These inputs share one handler: the Tag finds the source markup in FormInputs and the Id is
    // the page's command number.
    const struct {
        const char* Name;
        int Tag;
        const char* Caption;
        int Id;
    } inputs[] = {{"actFormButton", 3501, "Button", 2167},         {"actFormSubmit", 3502, "Submit button", 2117},
                  {"actFormReset", 3503, "Reset button", 2116},    {"actFormText", 3504, "Text field", 2161},
                  {"actFormPassword", 3506, "Password field", 2313}, {"actFormFile", 3507, "File field", 2118},
                  {"actFormCheckBox", 3508, "Checkbox", 2163},     {"actFormRadioBtn", 3509, "Radio button", 2164}};
    for (const auto& i : inputs)
        Add(i.Name, i.Tag, i.Caption, i.Id, "Form", [this](TAction* a) { InsertFormElement(a); }, common);
    Add("actFormTextArea", 3505, "Text area", 2162, "Form", [this](TAction* a) { ClosableTagExec(a); }, common);
    Add("actFormListBox", 3510, "Listbox", 2166, "Form", [this](TAction* a) { FormatStringExec(a); }, common);
    Add("actFormDropDown", 3511, "Dropdown", 2165, "Form", [this](TAction* a) { FormatStringExec(a); }, common);
    // Tags lists the selected elements for which the command is enabled. The names are lower case
    // and each ends with a bar, the form TableUpdate searches for.
    const struct {
        const char* Name;
        int Tag;
        const char* Caption;
        const char* Tags;
    } tables[] = {{"actTableInsRowAbove", 3451, "Insert row above", "table|tr|th|td|"},
                  {"actTableInsRowBelow", 3452, "Insert row below", "table|tr|th|td|"},
                  {"actTableInsColLeft", 3453, "Insert column to the left", "table|th|td|"},
                  {"actTableInsColRight", 3454, "Insert column to the right", "table|th|td|"},
                  {"actTableInsCellRight", 3455, "Insert cell to the right", "th|td|"},
                  {"actTableDelCell", 3456, "Delete cell", "th|td|"},
                  {"actTableDelCol", 3457, "Delete column", "th|td|"},
                  {"actTableDelRow", 3458, "Delete row", "tr|th|td|"},
                  {"actTableMergeCells", 3459, "Merge cells", "tr|"},
                  {"actTableSplitCell", 3460, "Split cell", "th|td|"},
                  {"actTableInsCellLeft", 3461, "Insert cell to the left", "th|td|"}};
    for (const auto& t : tables) {
        // The handler captures this string by value, so the pointer it passes to TableUpdate stays
        // valid as long as the action keeps the handler.
        const std::string tags = t.Tags;
        Add(t.Name, t.Tag, t.Caption, 0, "Table", [this](TAction* a) { TableCommand(a); },
            [this, tags](TAction* a) { TableUpdate(a, tags.c_str()); });
    }
    Add("actViewToggleEditMode", 0, "Toggle Design/Edit mode", 0, "Html",
        [](TAction*) {
            if (TfmeHtmChild* f = dynamic_cast<TfmeHtmChild*>(ActiveTextFrame())) f->HtmFrameMessage(FrameCmdToggleDesign, 0);
        },
        [this](TAction* a) { ToggleModeUpdate(a); })
        ->setShortcut(QKeySequence(Qt::Key_F4));
    Add("actCodeTempAll0", 0, "Code Templates...", 0, "Tools",
        [this](TAction*) {
            // The callback is set from outside and may be unset, in which case the command does
            // nothing.
            if (ShowCodeTemplates) ShowCodeTemplates();
        },
        nullptr);
    Add("actFTP", 0, "FTP Client", 0, "Html", [](TAction*) {}, nullptr)->SetHint("FTP upload and download files");
    Add("actHtmlApplet", 0, "Java Applet", 0, "Html", [](TAction*) {}, nullptr);
    Add("actHtmlCSS", 0, "CSS", 0, "Html", nullptr, nullptr);
    for (const char* group : {"actHtml", "actFormHtml", "actTableHtml"}) {
        const char* caption = std::string(group) == "actHtml" ? "&Html"
                              : std::string(group) == "actFormHtml" ? "Html Form" : "Html Table";
        Add(group, 0, caption, 0, "Html", [](TAction*) {}, nullptr)->IsGroup = true;
    }
    // Has to come before CreateSymbolMenu, which uses the index to set up the symbol button. The
    // index is -1 when the settings have no entry.
    if (IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300))
        HtmlSymbolIdx = ini->ReadInteger("Common", "HtmlSymbolIdx", -1);
    CreateSymbolMenu();
}

// The tag and the command number are stored as Tag and HelpContext, and a command number of 0
// means that no page command belongs to the action. A null execute leaves the action without a
// handler, and a null update leaves its enabled state as it is.
TAction* THtmlActions::Add(const char* name, int tag, const char* caption, int commandId, const char* category,
                           std::function<void(TAction*)> execute, std::function<void(TAction*)> update) {
    auto* a = new TAction(List);
    a->SetName(name);
    a->Tag = tag;
    a->SetCaption(caption);
    a->HelpContext = commandId;
    a->Category = category;
    // A command may change what the page answers without telling (a pending style at the caret).
    if (execute)
        a->OnExecute = [this, execute = std::move(execute)](TAction* x) {
            // PageState compares this count with the one stored beside its answers, so running any
            // command here makes them out of date.
            ++FCommandsRun;
            execute(x);
        };
    a->OnUpdate = std::move(update);
    List->Add(a);
    // The list may hold actions of other owners, so this class keeps its own set for updates, page
    // queries and menus.
    FOwn.push_back(a);
    return a;
}

TAction* THtmlActions::Find(const std::string& name) const { return List->Find(name); }

void THtmlActions::UpdateActions() {
    for (TAction* a : FOwn)
        if (a->OnUpdate) a->Update();
}

const std::vector<std::string>& THtmlActions::SymbolCaptions() {
    static const std::vector<std::string> captions(std::begin(kSymbols), std::end(kSymbols));
    return captions;
}

void THtmlActions::CreateSymbolMenu() {
    SymbolMenu = new QMenu();
    SymbolMenu->setObjectName("pmHtmlSymbols");
    // The menu has no parent widget, so its lifetime is tied to this object by hand.
    connect(this, &QObject::destroyed, SymbolMenu, &QObject::deleteLater);
    for (int i = 0; i < int(std::size(kSymbols)); ++i) {
        QAction* item = SymbolMenu->addAction(QString::fromStdString(kSymbols[i]));
        item->setData(kSymbolImages[i]);
        connect(item, &QAction::triggered, this, [this, i] { InsertSymbol(i); });
    }
    TAction* a = Find("actHtmlInsSymbol");
    // The index comes from a settings file and may be out of range for the list, so it is checked
    // before it is used.
    if (HtmlSymbolIdx >= 0 && HtmlSymbolIdx < int(std::size(kSymbols))) {
        a->HelpContext = HtmlSymbolIdx;
        a->ImageIndex = kSymbolImages[HtmlSymbolIdx];
    } else {
        // Fails the range check in InsertSymbol, so a click on the button inserts nothing until a
        // symbol has been picked from the menu.
        a->HelpContext = -1;
    }
}

// ---- update handlers -------------------------------------------------------------------------

THtmlActions::TPageState* THtmlActions::PageState() {
    // Many actions ask for the page's state in one idle pass, so the answers are fetched together
    // and kept. Null sends the caller to ask the page itself; this happens without a page or a
    // design view, and outside an idle pass, where kept answers could be out of date.
    IDesignBrowser* b = DesignBrowser();
    TfmeHtmChild* f = ActiveHtmlFrame();
    TDesignView* view = f ? f->DesignView() : nullptr;
    if (!b || !view || !InIdlePass()) return nullptr;
    // The kept answers hold for the same browser as long as the view has had no new notice and no
    // command has run since. A change in one of the three fetches everything again.
    if (FPageStateValid && FPageState.Browser == b && FPageState.Notices == view->NoticeGeneration() &&
        FPageState.Commands == FCommandsRun)
        return &FPageState;
    FPageState = TPageState();
    FPageState.Browser = b;
    FPageState.Notices = view->NoticeGeneration();
    FPageState.Commands = FCommandsRun;
    // Set before the queries, and taken back below if one of them throws.
    FPageStateValid = true;
    try {
        if (IHTMLElementPtr e = WBGetSelectedElement(b)) FPageState.SelectedTag = WideToUTF8(e->tagName());
        // The named commands' states in one call; the others one by one.
        std::vector<int> ids;
        std::vector<std::u16string> names;
        for (TAction* a : FOwn) {
            // Skips actions without a page command, the font command, whose check mark comes from
            // the selected tag, and numbers that an earlier action has already entered.
            if (a->HelpContext <= 0 || a->HelpContext == 90 || FPageState.Latched.count(a->HelpContext)) continue;
            const std::string name = HtmlCommandName(a->HelpContext);
            if (name.empty()) {
                // Bit 4 of the status is the latched flag, the same test as in CommandLatched.
                FPageState.Latched[a->HelpContext] = (WBQueryCmdStatus(b, a->HelpContext) & 4) != 0;
            } else {
                // A provisional answer until the joint query returns. It also makes the count test
                // above skip a second action with the same number, and it is what remains if the
                // query throws.
                FPageState.Latched[a->HelpContext] = false;
                ids.push_back(a->HelpContext);
                names.push_back(UTF8ToWide(name));
            }
        }
        const std::vector<bool> states = WBQueryCommandStates(b, names);
        // The numbers and names were added in pairs, so the state at a position belongs to the
        // number at that position. The query must return one state for each name.
        for (size_t i = 0; i < ids.size(); ++i) FPageState.Latched[ids[i]] = states[i];
    } catch (const EDesignError&) {
        // A page that does not answer is asked again in the next pass.
        FPageStateValid = false;
    }
    // After a failed query this still hands out what was gathered. The current caller sees an
    // empty tag or unlatched commands, and the cleared flag makes the next call query again.
    return &FPageState;
}

std::string THtmlActions::SelectedTagName() {
    if (TPageState* s = PageState()) return s->SelectedTag;
    // Asks the page directly, which needs an active page and may throw EDesignError. Both callers
    // test for the page first and catch the error.
    IHTMLElementPtr e = WBGetSelectedElement(DesignBrowser());
    return e ? WideToUTF8(e->tagName()) : std::string();
}

bool THtmlActions::CommandLatched(int commandId) {
    if (TPageState* s = PageState()) {
        auto it = s->Latched.find(commandId);
        // A number that was not gathered counts as not latched.
        return it != s->Latched.end() && it->second;
    }
    const std::string name = HtmlCommandName(commandId);
    return !name.empty() ? WBQueryCommandState(DesignBrowser(), UTF8ToWide(name))
                         : (WBQueryCmdStatus(DesignBrowser(), commandId) & 4) != 0;
}

void THtmlActions::CommonUpdate(TAction* a) {
    const bool design = DesignBrowser() != nullptr;
    // Either view will do, but a read-only document disables the action in both.
    a->setEnabled((design || ActiveHtmlEditor()) && !ActiveReadOnly());
    bool checked = false;
    if (design && a->isEnabled()) {
        try {
            // The font command has no state to query, so it shows as checked when the selected
            // element is itself a FONT tag.
            if (a->HelpContext == 90)
                checked = SelectedTagName() == "FONT";
            else if (a->HelpContext > 0)
                checked = CommandLatched(a->HelpContext);
        } catch (const EDesignError&) {
            // A page that cannot answer now (loading, or closed) latches no command.
            checked = false;
        }
    }
    // Qt ignores setChecked on an action that is not checkable, so this has to come first. An
    // action that was once checked stays checkable, which lets the next line clear its mark.
    a->setCheckable(checked || a->isCheckable());
    a->setChecked(checked);
}

void THtmlActions::TableUpdate(TAction* a, const char* tags) {
    bool enabled = false;
    if (IDesignBrowser* b = DesignBrowser(); b && !ActiveReadOnly()) {
        std::string tag;
        try {
            tag = SelectedTagName();
        } catch (const EDesignError&) {
            // A page that does not answer leaves the table commands disabled.
        }
        if (!tag.empty()) {
            // The page reports tag names in upper case and the lists are in lower case.
            for (char& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
            // The bar closes the name: a selected TD is searched as "td|", which is found in
            // "th|td|" but not in "tr|". An empty tag is kept out above, since a bare bar would
            // match every list.
            enabled = std::string(tags).find(tag + "|") != std::string::npos;
        }
    }
    a->setEnabled(enabled);
}

void THtmlActions::SourceOnlyUpdate(TAction* a) {
    a->setEnabled(!DesignBrowser() && ActiveHtmlEditor() && !ActiveReadOnly());
}

void THtmlActions::LineBreakUpdate(TAction* a) {
    // With the focus in such a box the command means the Return key there, so it stays enabled
    // whatever the document allows. NotClosableTagExec makes the same test.
    if (qobject_cast<TqxComboBox*>(QApplication::focusWidget())) {
        a->setEnabled(true);
        return;
    }
    CommonUpdate(a);
}

void THtmlActions::DetailsUpdate(TAction* a) {
    TfmeHtmChild* f = ActiveHtmlFrame();
    a->setEnabled(DesignBrowser() && f);
    a->setCheckable(true);
    // The switch lives as a property on the frame's widget, so every HTML frame remembers its own
    // setting. DetailsExec flips it.
    a->setChecked(f && f->GetWidget() && f->GetWidget()->property("htmlDetails").toBool());
}

void THtmlActions::ToggleModeUpdate(TAction* a) {
    TfmeChild* f = ActiveTextFrame();
    a->setEnabled(f && (f->GetStateFlags() & 0x100));
}

void THtmlActions::InsertLinkUpdate(TAction* a) {
    TfmeChild* f = ActiveTextFrame();
    bool enabled = false;
    if (f && !DesignBrowser() && !f->ReadOnly()) {
        const uint8_t type = f->GetFileType();
        // In these three document types the link is offered only where the caret is in language
        // kind 1; the four types below allow it anywhere. Keep the types in step with the switch
        // in InsertLinkExec, since a type without a case there would ask for a file and then
        // insert nothing.
        if (type == 3 || type == 6 || type == 7)
            enabled = LanguageKindAtCaret(f->Editor()) == 1;
        else
            enabled = type == 10 || type == 11 || type == 13 || type == 14;
    }
    a->setEnabled(enabled);
}

// ---- commands --------------------------------------------------------------------------------

void THtmlActions::WBCmdTargetExec(TAction* a) {
    if (IDesignBrowser* b = DesignBrowser()) {
        if (a->HelpContext == 90) {
            // The page has no font dialog of its own: the window's, its face and size to the page.
            QFont font;
            // Cancelling the dialog leaves the page unchanged.
            if (!PickFont(font)) return;
            WBExecCommandValue(b, u"FontName", TDesignVariant::FromText(font.family().toStdU16String()), false);
            // The page takes sizes 1 to 7, so 18 points is sent as 5.
            WBExecCommandValue(b, u"FontSize", TDesignVariant::FromInt(HtmlFontSize(font.pointSize())), false);
            return;
        }
        // Zero or less marks an action without a page command.
        if (a->HelpContext <= 0) return;
        const std::string name = HtmlCommandName(a->HelpContext);
        if (!name.empty()) {
            WBExecCommand(b, UTF8ToWide(name));
        } else {
            TDesignVariant out;
            WBExecCmdTarget(b, a->HelpContext, out);
        }
        return;
    }
    // No page is active here, so the same action wraps the selection in the source.
    ClosableTagExec(a);
}

void THtmlActions::ClosableTagExec(TAction* a) {
    // Only the text area action can arrive here with a page active, because WBCmdTargetExec comes
    // here only without one.
    if (IDesignBrowser* b = DesignBrowser()) {
        if (a->Tag == 3505) {
            WBInsertTag(b, u"textarea", u"", true);
            return;
        }
    }
    TSourceEditor* editor = ActiveHtmlEditor();
    if (!editor) return;
    // Handled apart from the table because face and size depend on the user's choice. Arial at 12
    // points gives face="Arial" size="3".
    if (a->Tag == 3420) {
        QFont font;
        if (!PickFont(font)) return;
        WrapInTag(*editor, "font",
                  "face=\"" + font.family().toStdString() + "\" size=\"" + std::to_string(HtmlFontSize(font.pointSize())) + "\"");
        return;
    }
    auto it = Wraps().find(a->Tag);
    if (it == Wraps().end()) return;
    WrapInTag(*editor, it->second.Tag, it->second.Attributes);
}

void THtmlActions::NotClosableTagExec(TAction* a) {
    IDesignBrowser* b = DesignBrowser();
    if (a->Tag == 3411) {
        // Passes the command on as a Return key press, so the box handles it and no line break
        // goes into the document.
        if (auto* combo = qobject_cast<TqxComboBox*>(QApplication::focusWidget())) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(combo, &press);
            return;
        }
    }
    if (a->Tag == 3305) {
        std::string file;
        // The picture is chosen before the views part, so cancelling changes neither of them.
        if (!PickPictureFile(file, std::string(), ActiveFolder())) return;
        if (b) {
            WBExecCommandValue(b, u"InsertImage", TDesignVariant::FromText(UTF8ToWide(file)), false);
            // The picture dialog took the focus, and the user goes on typing in the page.
            FocusBrowser();
        } else if (TSourceEditor* editor = ActiveHtmlEditor()) {
            InsertText(*editor, "<img src=\"" + HtmlAttributeText(file) + "\">");
        }
        return;
    }
    if (b) {
        TDesignVariant out;
        WBExecCmdTarget(b, a->HelpContext, out);
        FocusBrowser();
        return;
    }
    // Pictures have returned above, so only the line break and the horizontal rule reach this
    // line.
    if (TSourceEditor* editor = ActiveHtmlEditor()) InsertText(*editor, a->Tag == 3411 ? "<br>" : "<hr>");
}

void THtmlActions::FormatStringExec(TAction* a) {
    auto it = FormatStrings().find(a->Tag);
    if (it == FormatStrings().end()) return;
    if (IDesignBrowser* b = DesignBrowser()) {
        // The table action has command number 0, so its markup is inserted directly. The lists and
        // select boxes have numbers, such as 2185 for the unordered list, and the page builds them
        // itself.
        if (a->Tag == 3408) {
            WBInsertHtml(b, UTF8ToWide(it->second), u"", true);
        } else {
            TDesignVariant out;
            WBExecCmdTarget(b, a->HelpContext, out);
        }
        return;
    }
    if (TSourceEditor* editor = ActiveHtmlEditor()) InsertText(*editor, it->second);
}

void THtmlActions::InsertFormElement(TAction* a) {
    auto it = FormInputs().find(a->Tag);
    if (it == FormInputs().end()) return;
    if (IDesignBrowser* b = DesignBrowser()) {
        // The submit button is the one input inserted as markup here; the others run by their
        // command number.
        if (a->Tag == 3502) {
            WBInsertHtml(b, UTF8ToWide(it->second), u"", true);
        } else {
            TDesignVariant out;
            WBExecCmdTarget(b, a->HelpContext, out);
        }
        WBSelectionEmpty(b);
        return;
    }
    TSourceEditor* editor = ActiveHtmlEditor();
    if (!editor) return;
    const std::string text = editor->GetText();
    // Scintilla positions count bytes, as do offsets in the UTF-8 text, so the two can be compared
    // directly.
    const size_t caret = size_t(editor->Sci(QsciScintillaBase::SCI_GETSELECTIONSTART));
    size_t start = 0, end = 0;
    // Inside a form: a closing tag after the caret that matches an opening one before it.
    bool inForm = false;
    if (FindClosingTag(start, end, "form", text, caret)) {
        size_t os = 0, oe = 0;
        // The opening tag must start before the caret. In a document holding just an empty form, a
        // caret between its tags at 6 finds the opening at 0 and is inside. A caret at 0 is not,
        // because 0 is not less than 0, and gets a new form.
        inForm = FindOpeningTag(os, oe, "form", text, start) && os < caret;
    }
    if (!inForm) {
        InsertHtmlTag(*editor, "form", "", false, true);
        // The input goes inside the new form, after the selection.
        const int pos = int(editor->Sci(QsciScintillaBase::SCI_GETSELECTIONEND));
        // Reduces the selection to a caret at its end. Otherwise the replacement below would
        // overwrite the text that the new form has just enclosed.
        editor->Sci(QsciScintillaBase::SCI_SETSEL, (unsigned long)pos, long(pos));
    }
    ReplaceEditorSelection(*editor, it->second, true);
}

void THtmlActions::AspExec() {
    TSourceEditor* editor = ActiveHtmlEditor();
    if (!editor || DesignBrowser()) return;
    WrapSelection(*editor, "<% ", " %>", true);
}

void THtmlActions::InsertColorExec() {
    TSourceEditor* editor = ActiveHtmlEditor();
    if (!editor) return;
    std::string text;
    if (!PickColorText(clNone, text, 0)) return;
    ReplaceEditorSelection(*editor, text, true);
}

void THtmlActions::BackgroundColorExec() {
    std::string colour;
    // The colour is asked for before either view is touched, and an empty answer counts as
    // cancelling.
    if (!EditValueByKind(1, colour, std::string(), std::string()) || colour.empty()) return;
    if (IDesignBrowser* b = DesignBrowser()) {
        WBExecCommandValue(b, u"BackColor", TDesignVariant::FromText(UTF8ToWide(colour)), true);
        FocusBrowser();
        return;
    }
    if (TSourceEditor* editor = ActiveHtmlEditor())
        WrapInTag(*editor, "font", "style=\"BACKGROUND-COLOR: " + colour + "\"");
}

void THtmlActions::AnchorExec() {
    IDesignBrowser* b = DesignBrowser();
    std::string text;
    IHTMLElementPtr anchor;
    bool noText = false;
    // Decides what the link will show: the inner markup of a selected link, the selected text of
    // the page, or the selected source. A page without a selected element ends the command before
    // the dialog opens.
    if (b) {
        IHTMLElementPtr e = WBGetSelectedElement(b);
        if (!e) return;
        if (e->tagName() == u"A") {
            anchor = e;
            text = WideToUTF8(e->innerHTML());
        } else {
            std::u16string selected;
            WBGetSelectedText(b, selected);
            text = WideToUTF8(selected);
            // Remembered separately because the text is replaced by the address further down,
            // while the page still needs to know that nothing was selected.
            noText = text.empty();
        }
    } else if (TSourceEditor* editor = ActiveHtmlEditor()) {
        text = editor->selectedText().toStdString();
    } else {
        return;
    }
    std::string address;
    if (AskRelativeFile(address)) {
        // A link without text would be invisible, so it shows its own address.
        if (text.empty()) text = address;
        if (!b) {
            if (TSourceEditor* editor = ActiveHtmlEditor())
                ReplaceEditorSelection(*editor, "<a href=\"" + HtmlAttributeText(address) + "\">" + text + "</a>", true);
            return;
        }
        WBBeginUndoUnit(b, UTF8ToWide(NextDesignUndoUnitTitle()));
        // The guard closes the undo unit even if a page call throws, so all the changes below
        // count as one undo step.
        TScopeGuard endUnit([b] { WBEndUndoUnit(b); });
        {
            if (anchor) {
                const std::u16string oldHref = anchor->getAttribute(u"href").value_or(u"");
                // A link that showed its own address goes on doing so: if both text and address
                // were a.htm, picking b.htm changes both. A link reading "Home" keeps that text
                // and gets only the new address. The old address has to be read before the
                // attribute is replaced.
                anchor->setInnerHTML(anchor->innerHTML() == oldHref ? UTF8ToWide(address) : UTF8ToWide(text));
                anchor->setAttribute(u"href", UTF8ToWide(address));
            } else {
                if (noText) {
                    // CreateLink works on the selection, so with nothing selected the address is
                    // first written as text and selected.
                    IHTMLTxtRangePtr range = WBSelectionRange(b);
                    if (range) {
                        range->setText(UTF8ToWide(address));
                        range->select();
                    }
                }
                WBExecCommandValue(b, u"CreateLink", TDesignVariant::FromText(UTF8ToWide(address)), false);
            }
        }
    }
    // Reached after a cancelled dialog too, since the dialog took the focus from the page in
    // either case.
    if (b) FocusBrowser();
}

void THtmlActions::InsertSymbol(int index) {
    // Also catches the -1 that the button carries before a symbol has been chosen.
    if (index < 0 || index >= int(std::size(kSymbols))) return;
    const std::string text = std::string(kSymbols[index]).substr(1);
    if (IDesignBrowser* b = DesignBrowser()) {
        WBInsertHtml(b, UTF8ToWide(text), u"", true);
    } else if (TSourceEditor* editor = ActiveHtmlEditor()) {
        ReplaceEditorSelection(*editor, text, true);
    } else {
        // With nowhere to insert, the symbol is not remembered either.
        return;
    }
    TAction* a = Find("actHtmlInsSymbol");
    // The button's handler passes HelpContext back to this method, so a plain click repeats the
    // symbol inserted last.
    a->HelpContext = index;
    a->ImageIndex = kSymbolImages[index];
    HtmlSymbolIdx = index;
    if (IMainForm* form = MainForm())
        if (TImageList* images = form->GetImageList()) a->setIcon(images->Icon(a->ImageIndex));
}

void THtmlActions::FormExec() {
    IDesignBrowser* b = DesignBrowser();
    if (!b) {
        if (TSourceEditor* editor = ActiveHtmlEditor()) WrapInTag(*editor, "form", "");
        return;
    }
    // A selected control and selected text are wrapped by different means. Any other selection
    // type leaves the page unchanged.
    const std::u16string type = WBSelectionType(b);
    IHTMLTxtRangePtr range;
    std::u16string html;
    if (type == u"Control") {
        IHTMLElementPtr e = WBGetSelectedElement(b);
        if (!e) return;
        WBSelectionEmpty(b);
        range = WBSelectionRange(b);
        // The control's markup has to be read before the placeholder takes its place.
        html = e->outerHTML();
        // The range becomes the control itself.
        e->setOuterHTML(u"<span id=\"orvikFormTarget\"></span>");
        IHTMLElementPtr target;
        // The placeholder marks the spot by its id. Replacing it puts the form, with the control's
        // markup inside, where the control stood.
        if (WBGetElementById(b, u"orvikFormTarget", target) && target) {
            target->setOuterHTML(u"<form>" + html + u"</form>");
        }
        return;
    }
    if (type != u"Text") return;
    range = WBSelectionRange(b);
    if (!range) return;
    html = range->htmlText();
    // Pasting replaces the range, so the selected markup comes back with the form around it.
    range->pasteHTML(u"<form>" + html + u"</form>");
}

void THtmlActions::StylesBoxChanged() {
    IDesignBrowser* b = DesignBrowser();
    if (!b || !StylesBox) return;
    TDesignVariant out;
    // Runs the FormatBlock command by number, with the style name shown in the box as its value.
    WBExecCmdId(b, 2234, TDesignVariant::FromText(StylesBox->currentText().toStdU16String()), out);
}

void THtmlActions::SyncStylesBox() {
    IDesignBrowser* b = DesignBrowser();
    // An open list is left alone, so that an idle update does not move the choice under the user's
    // hand.
    if (!b || !StylesBox || StylesBox->view()->isVisible()) return;
    std::u16string name;
    try {
        WBGetBlockFormat(b, name);
    } catch (const EDesignError&) {
        // A page that cannot answer now (loading, or closed): the box keeps its style.
        return;
    }
    // Setting the index is not a choice by the user, so listeners of the box are not told.
    const QSignalBlocker block(StylesBox);
    // A format that the box does not list gives -1, which leaves no style selected.
    StylesBox->setCurrentIndex(StylesBox->findText(QString::fromStdU16String(name)));
}

void THtmlActions::DetailsExec() {
    TfmeHtmChild* f = ActiveHtmlFrame();
    IDesignBrowser* b = DesignBrowser();
    if (!f || !b || !f->GetWidget()) return;
    const bool on = !f->GetWidget()->property("htmlDetails").toBool();
    f->GetWidget()->setProperty("htmlDetails", on);
    if (on) {
        std::u16string entry;
        // The page takes the whole table as one string, so the entries are joined before the call.
        for (const char* e : kGlyphEntries) entry += UTF8ToWide(e);
        WBAddToGlyphTable(b, entry);
    } else {
        WBEmptyGlyphTable(b);
    }
    FocusBrowser();
}

void THtmlActions::InsertLinkExec() {
    TfmeChild* f = ActiveTextFrame();
    if (!f || DesignBrowser()) return;
    std::string name;
    if (!AskRelativeFile(name)) return;
    const uint8_t fileType = GetFileTypeByName(name, false);
    // A file whose type is not recognised inserts nothing.
    if (fileType == 0) return;
    const std::string value = HtmlAttributeText(name);
    std::string text;
    // The document's type decides the syntax and the linked file's type decides the element. In a
    // document of type 3, a file of type 9 becomes a stylesheet link and one of type 11 a script
    // element. Document type 7 writes a language attribute where types 3 and 6 write a type
    // attribute.
    switch (f->GetFileType()) {
        case 3:
        case 6:
            if (fileType == 9)
                text = "<link rel=\"stylesheet\" href=\"" + value + "\" type=\"text/css\" />";
            else if (fileType == 10)
                text = "<script src=\"" + value + "\" type=\"text/vbscript\"></script>";
            else if (fileType == 11)
                text = "<script src=\"" + value + "\" type=\"text/javascript\"></script>";
            else
                text = "<script src=\"" + value + "\"></script>";
            break;
        case 7:
            if (fileType == 10)
                text = "<script src=\"" + value + "\" language=\"VBScript\"></script>";
            else if (fileType == 11)
                text = "<script src=\"" + value + "\" language=\"JScript\"></script>";
            else
                text = "<script src=\"" + value + "\"></script>";
            break;
        case 10: text = "'@require " + name; break;
        case 11:
        case 13:
        case 14: text = "/// <reference path=\"" + name + "\"/>"; break;
        default: return;
    }
    TSourceEditor* editor = f->Editor();
    const int caret = int(editor->Sci(QsciScintillaBase::SCI_GETSELECTIONSTART));
    // The byte before the insertion point decides about the line break. At the start of the
    // document or of a line none is added; in the middle of a line one follows the link, so the
    // rest of that line moves down.
    const std::string all = editor->GetText();
    // The document's own line break, as the rest of its lines.
    if (!all.empty() && caret > 0 && all[size_t(caret) - 1] != '\r' && all[size_t(caret) - 1] != '\n')
        text += editor->LineBreak();
    ReplaceEditorSelection(*editor, text, true);
}

void THtmlActions::TableCommand(TAction* a) {
    IDesignBrowser* b = DesignBrowser();
    if (!b) return;
    // Both cell insertions need somewhere to return the new cell, though it is not used
    // afterwards.
    IHTMLElementPtr cell;
    switch (a->Tag) {
        // The second argument chooses the side: 0 inserts above or to the left, 1 below or to the
        // right.
        case 3451: WBInsertTableRow(b, 0); break;
        case 3452: WBInsertTableRow(b, 1); break;
        case 3453: WBInsertTableColumn(b, 0); break;
        case 3454: WBInsertTableColumn(b, 1); break;
        case 3455: WBInsertTableCell(b, 1, cell); break;
        case 3456: WBDeleteTableCell(b); break;
        case 3457: WBDeleteTableColumn(b); break;
        case 3458: WBDeleteTableRow(b); break;
        case 3459: WBMergeTableCells(b); break;
        case 3460: WBSplitTableCell(b); break;
        case 3461: WBInsertTableCell(b, 0, cell); break;
        default: break;
    }
}

// ---- the window ------------------------------------------------------------------------------

void THtmlActions::AddMenus(QMenu* html) {
    if (!html) return;
    // Both submenus are added before the loop, so they stand above the single commands in the HTML
    // menu.
    QMenu* form = html->addMenu("Html Form");
    QMenu* table = html->addMenu("Html Table");
    for (TAction* a : FOwn) {
        // Group actions carry no command of their own, and the Tools category has no place in this
        // menu. The other actions appear in the order the constructor added them.
        if (a->IsGroup || a->Category == "Tools") continue;
        if (a->Category == "Form")
            form->addAction(a);
        else if (a->Category == "Table")
            table->addAction(a);
        else
            html->addAction(a);
    }
}

void THtmlActions::AddToolBars(TqxControlBar* controlBar, QToolBar* bar, QComboBox* stylesBox) {
    // May be null; StylesBoxChanged and SyncStylesBox test for that before using it.
    StylesBox = stylesBox;
    if (StylesBox) {
        StylesBox->setMaxVisibleItems(13);
        // This signal comes only from a choice by the user, so when SyncStylesBox follows the
        // caret it does not run the format command again.
        connect(StylesBox, &QComboBox::textActivated, this, [this] { StylesBoxChanged(); });
    }
    auto add = [](QToolBar* t, std::initializer_list<const char*> names, THtmlActions* self) {
        for (const char* n : names) {
            // An empty name stands for a separator, and a name that the list does not know is
            // skipped.
            if (!*n)
                t->addSeparator();
            else if (TAction* a = self->Find(n))
                t->addAction(a);
        }
    };
    if (bar) {
        add(bar, {"", "actHtmlFont", "actBGColor", "", "actHtmlUList", "actHtmlOList", "", "actHtmlBold",
                  "actHtmlItalic", "actHtmlUnderline", "", "actHtmlLineBreak", "actHtmlParagraph", "actHtmlHRule",
                  "actHtmlInsSymbol", "", "actHtmlAlignLeft", "actHtmlCenter", "actHtmlAlignRight", "",
                  "actHtmlAnchor", "actInsImage", "actHtmlAsp", "actHTMLDetails"},
            this);
        // The tool button exists only once the action is on the bar, so this has to follow the
        // call above.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(Find("actHtmlInsSymbol")))) {
            button->setMenu(SymbolMenu);
            // Splits the button: its face inserts the current symbol and its arrow opens the menu.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    if (!controlBar) return;
    // Beside the HTML toolbar, on its row.
    const QRect after = bar ? bar->geometry() : QRect(11, 28, 0, 22);
    // QRect::right is the left edge plus the width minus 1. Without an HTML toolbar the substitute
    // rectangle gives 11 + 0 - 1 = 10, so this bar starts at 13 on the row at 28.
    QToolBar* forms = CreateToolBar(controlBar, "ToolBarForm", "HTML Form", QRect(after.right() + 3, after.top(), 300, 22));
    forms->setToolButtonStyle(Qt::ToolButtonTextOnly);
    add(forms, {"actForm", "actFormButton", "actFormSubmit", "actFormReset", "actFormText", "actFormTextArea",
                "actFormPassword", "actFormFile", "actFormCheckBox", "actFormRadioBtn", "actFormListBox",
                "actFormDropDown"},
        this);
}

}  // namespace orvik
