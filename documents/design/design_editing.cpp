/*
 * Edits and queries the page shown in a design view through free functions; the editing state
 * lives in the page and the browser, not here. A typical call checks for a document, sends one
 * named operation through DesignAnswer and converts the answer. Commands come by name or by
 * number: a number is first tried as form markup, block format or glyph table and only then looked
 * up as a command name. Copy, cut and paste go to the browser's own actions instead. Some
 * functions catch page errors and give an empty result, others let them through to the caller.
 */
#include "documents/design/design_editing.h"

#include "documents/design/design_json.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "foundation/text/wide_strings.h"
#include "libmodels/markup/html_text_routines.h"

#include <algorithm>
#include <cctype>

namespace orvik {

const bool CaretApiAvailable = true;

namespace {

// Compares without case, and the lengths first, so Cut does not match Cuts. The bytes of b are
// widened one by one, so b must be plain ASCII.
bool EqualsText(const std::u16string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (WideUpCase(a[i]) != WideUpCase(char16_t(static_cast<unsigned char>(b[i])))) return false;
    return true;
}

std::u16string Upper(std::u16string s) {
    for (auto& c : s) c = WideUpCase(c);
    return s;
}

// The form markup that the numbered insert commands put at the selection.
const char* FormMarkup(int commandId) {
    // Null means that the number inserts no form field. WBExecCmdId and WBQueryCmdStatus both ask
    // this table before their other cases, so a number added here takes precedence over them.
    switch (commandId) {
        case 2116: return "<input type=\"reset\">";
        case 2117: return "<input type=\"submit\">";
        case 2118: return "<input type=\"file\">";
        case 2161: return "<input type=\"text\">";
        case 2162: return "<textarea></textarea>";
        case 2163: return "<input type=\"checkbox\">";
        case 2164: return "<input type=\"radio\">";
        case 2165: return "<select>\r\n  <option></option>\r\n</select>";
        case 2166: return "<select size=2>\r\n  <option></option>\r\n</select>";
        case 2167: return "<input type=\"button\" value=\"button\">";
        case 2313: return "<input type=\"password\">";
        default: return nullptr;
    }
}

struct TBlockFormat {
    const char16_t* Name;
    const char16_t* Tag;
};
// The order here is the order of the list that command 2233 hands out. Tags must be written in
// upper case, because BlockFormatName raises only its argument before comparing.
const TBlockFormat kBlockFormats[] = {
    {u"Normal", u"P"},          {u"Formatted", u"PRE"},      {u"Address", u"ADDRESS"},
    {u"Heading 1", u"H1"},      {u"Heading 2", u"H2"},       {u"Heading 3", u"H3"},
    {u"Heading 4", u"H4"},      {u"Heading 5", u"H5"},       {u"Heading 6", u"H6"},
    {u"Definition Term", u"DT"}, {u"Definition", u"DD"},
};

}  // namespace

// The name must match exactly, case included: Heading 1 gives H1, but heading 1 gives an empty
// text, which command 2234 takes as nothing to do.
std::u16string BlockFormatTag(const std::u16string& name) {
    for (const auto& f : kBlockFormats)
        if (name == f.Name) return f.Tag;
    return {};
}

// Takes the tag in any case: h2 is raised to H2 and gives Heading 2. A tag outside the table, such
// as DIV, gives an empty text.
std::u16string BlockFormatName(const std::u16string& tag) {
    const std::u16string up = Upper(tag);
    for (const auto& f : kBlockFormats)
        if (up == f.Tag) return f.Name;
    return {};
}

// ---- Document access and state ---------------------------------------------------------------

bool WBGetDocument(IDesignBrowser* browser) {
    try {
        return browser && browser->HasDocument();
    } catch (...) {
        // A page that cannot answer (loading, or closed) has no document.
        return false;
    }
}

// Stricter than WBGetDocument: the page must not be loading and must also answer bodyIndex with a
// number other than -1.
bool WBDocumentReady(IDesignBrowser* browser) {
    try {
        if (!browser || browser->Busy() || !browser->HasDocument()) return false;
        const auto j = DesignAnswer(browser, "bodyIndex");
        return j.IsNumber() && j.AsInteger() != -1;
    } catch (...) {
        // A page that cannot answer (loading, or closed) is not ready.
        return false;
    }
}

void WBSetDesignMode(IDesignBrowser* browser, bool on) {
    if (!browser) return;
    // Kept by the browser: the engine resets design mode on every load.
    browser->SetKeptDesignMode(on);
    // The kept flag is set by now, so without a document there is nothing more to do; the browser
    // applies it to the next one it loads.
    if (!WBGetDocument(browser)) return;
    DesignAnswer(browser, "designMode", {{"v", on ? "on" : "off"}});
}

bool WBIsDesignMode(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return false;
    return EqualsText(WideOf(DesignAnswer(browser, "designMode")), "On");
}

void WBNavigate(IDesignBrowser* browser, const std::u16string& url) {
    if (!browser) return;
    size_t b = 0, e = url.size();
    while (b < e && url[b] <= u' ') ++b;
    while (e > b && url[e - 1] <= u' ') --e;
    if (b == e) return;
    browser->Navigate(WideToUTF8(url));
}

void WBNavigateBlank(IDesignBrowser* browser) { WBNavigate(browser, u"about:blank"); }

// ---- Loading and reading back ----------------------------------------------------------------

bool WBLoadFromString(IDesignBrowser* browser, const std::u16string& html) {
    if (!browser) return false;
    return browser->LoadText(html);
}

void WBGetDocumentHtml(IDesignBrowser* browser, std::u16string& html) {
    // Cleared first and assigned last, so a failed read leaves it empty; the failure is logged and
    // signalled with a beep instead of being thrown.
    html.clear();
    if (!WBGetDocument(browser)) return;
    try {
        const std::u16string text = WideOf(DesignAnswer(browser, "documentHtml"));
        TWideStringList lines;
        lines.SetText(text);
        html = lines.GetText();
    } catch (...) {
        LogCaught("Reading the HTML of the design view");
        browser->Beep();
    }
}

// ---- Selection, caret and elements -----------------------------------------------------------

IHTMLElementPtr WBGetSelectedElement(IDesignBrowser* browser) {
    if (!browser) return nullptr;
    try {
        if (!browser->HasDocument()) return nullptr;
        return ElementOf(browser, DesignAnswer(browser, "selectedElement"));
    } catch (...) {
        // A page that cannot answer (loading, or closed) has no selection.
        return nullptr;
    }
}

int WBGetSelectedSourceIndex(IDesignBrowser* browser) {
    IHTMLElementPtr e = WBGetSelectedElement(browser);
    if (!e) return -1;
    try {
        return e->sourceIndex();
    } catch (...) {
        // An element the page no longer holds has no place in the source.
        return -1;
    }
}

void WBGetSelectedText(IDesignBrowser* browser, std::u16string& text) {
    text.clear();
    try {
        if (!WBGetDocument(browser)) return;
        text = WideOf(DesignAnswer(browser, "selectedText"));
    } catch (...) {
        // A page that cannot answer (loading, or closed) has no selection.
        text.clear();
    }
}

void WBGetCaretPos(IDesignBrowser* browser, int& x, int& y) {
    x = y = 0;
    try {
        if (!browser || browser->Busy() || !browser->HasDocument()) return;
        const auto j = DesignAnswer(browser, "caretPos");
        if (j.IsArray() && j.Count() == 2) {
            x = int(j.Item(0).AsInteger());
            y = int(j.Item(1).AsInteger());
        }
    } catch (const std::exception&) {
        // A page that does not answer leaves the position unknown (0, 0).
    }
}

void WBSelectElementText(IDesignBrowser* browser, const IHTMLElement* element) {
    if (!element || !browser) return;
    try {
        DesignAnswer(browser, "selectElementText", {{"el", element->Id()}});
    } catch (const std::exception& e) {
        LogError(std::string("Selecting an element's text: ") + e.what());
    }
}

void WBSelectElement(IDesignBrowser* browser, IHTMLElement* element) {
    if (!element) return;
    // A SELECT element gets the focus; any other has its text selected. Errors of tagName and
    // focus reach the caller, while WBSelectElementText logs its own.
    if (EqualsText(element->tagName(), "SELECT"))
        element->focus();
    else
        WBSelectElementText(browser, element);
}

void WBGotoElement(IDesignBrowser* browser, IHTMLElement* element) {
    WBSelectElement(browser, element);
    WBSelectionEmpty(browser);
}

bool WBGetElementById(IDesignBrowser* browser, const std::u16string& id, IHTMLElementPtr& element) {
    element = nullptr;
    if (!WBGetDocument(browser)) return false;
    element = ElementOf(browser, DesignAnswer(browser, "getElementById", {{"v", JsonText(id)}}));
    return bool(element);
}

bool WBFindElementByTag(IDesignBrowser* browser, const std::u16string& tagName, const IHTMLElement* parent,
                        IHTMLElementPtr& element) {
    element = nullptr;
    // A null parent finds nothing rather than searching the whole page; pass the element from
    // WBGetBody for that.
    if (!parent || !WBGetDocument(browser)) return false;
    element = ElementOf(browser, DesignAnswer(browser, "findElement", {{"parent", parent->Id()},
                                                                        {"tag", JsonText(tagName)}}));
    return bool(element);
}

bool WBFindElementByClass(IDesignBrowser* browser, const std::u16string& tagName, const std::u16string& className,
                          IHTMLElementPtr& element, const IHTMLElement* parent) {
    element = nullptr;
    if (!parent || !WBGetDocument(browser)) return false;
    element = ElementOf(browser, DesignAnswer(browser, "findElement", {{"parent", parent->Id()},
                                                                        {"tag", JsonText(tagName)},
                                                                        {"cls", JsonText(className)}}));
    return bool(element);
}

// Climbs from the element to the first ancestor with a value of its own: a TD on inherit inside a
// TABLE set to false is not editable. A value other than false and inherit counts as editable, and
// so does a null element or reaching the top without a value. Each level costs up to two calls to
// the page.
bool IsElementEditable(const IHTMLElement* element) {
    IHTMLElementPtr e(const_cast<IHTMLElement*>(element));
    while (e) {
        const std::u16string value = e->contentEditable();
        if (!EqualsText(value, "inherit")) {
            if (EqualsText(value, "false")) return false;
            return true;
        }
        e = e->parentElement();
    }
    return true;
}

std::vector<std::string> WBGetStyleSheetUrls(IDesignBrowser* browser) {
    std::vector<std::string> urls;
    if (!WBGetDocument(browser)) return urls;
    const auto j = DesignAnswer(browser, "styleSheets");
    for (int i = 0; i < j.Count(); ++i)
        if (j.Item(i).IsString()) urls.push_back(j.Item(i).AsString());
    return urls;
}

void WBSetBodyContent(IDesignBrowser* browser, const std::u16string& html) {
    if (!WBGetDocument(browser)) return;
    const TDesignJson args{{"v", JsonText(html)}};
    // CallLong is used directly instead of DesignAnswer, whose Call gives up after 3000 ms; a
    // large body may need longer.
    browser->CallLong("setBodyContent", args.Dump());
    // The layout runs after the script: the next call would wait for it.
    browser->CallLong("layout", "{}");
}

IHTMLElementPtr WBGetBody(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return nullptr;
    return ElementOf(browser, DesignAnswer(browser, "body"));
}

IHTMLElementPtr WBGetElementAt(IDesignBrowser* browser, int sourceIndex) {
    // A negative index, such as the -1 that WBGetSelectedSourceIndex gives for no selection, is
    // answered without asking the page.
    if (sourceIndex < 0 || !WBGetDocument(browser)) return nullptr;
    return ElementOf(browser, DesignAnswer(browser, "elementAt", {{"i", sourceIndex}}));
}

std::u16string WBSelectionType(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return u"None";
    return WideOf(DesignAnswer(browser, "selectionType"));
}

IHTMLTxtRangePtr WBSelectionRange(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return nullptr;
    return RangeOf(browser, DesignAnswer(browser, "selectionRange"));
}

void WBSelectionEmpty(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return;
    DesignAnswer(browser, "selectionEmpty");
}

void WBSelectionClear(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return;
    DesignAnswer(browser, "selectionClear");
}

// ---- Editing ---------------------------------------------------------------------------------

void WBInsertHtml(IDesignBrowser* browser, const std::u16string& before, const std::u16string& after, bool replace) {
    if (!browser) return;
    DesignAnswer(browser, "insertHtml",
                 {{"before", JsonText(before)}, {"after", JsonText(after)}, {"replace", replace}});
}

void WBInsertTag(IDesignBrowser* browser, const std::u16string& tag, const std::u16string& attributes,
                 bool hasClosingTag) {
    // The space after the tag stays even with empty attributes. A tag with a closing part, such as
    // B, is sent as a before and after pair with replace false; one without, such as HR, has an
    // empty after part and replace true.
    const std::u16string open = u"<" + tag + u" " + attributes + u">";
    const std::u16string close = hasClosingTag ? u"</" + tag + u">" : std::u16string();
    WBInsertHtml(browser, open, close, !hasClosingTag);
}

// The result is 1 without a browser and 0 once the page has answered; a failure in the page is
// thrown, not returned. Units are not counted here, so pairing each begin with WBEndUndoUnit is
// the caller's task.
int WBBeginUndoUnit(IDesignBrowser* browser, const std::u16string& title) {
    if (!browser) return 1;
    DesignAnswer(browser, "beginUnit", {{"title", JsonText(title)}});
    return 0;
}

int WBEndUndoUnit(IDesignBrowser* browser) {
    if (!browser) return 1;
    DesignAnswer(browser, "endUnit");
    return 0;
}

// ---- Commands --------------------------------------------------------------------------------

namespace {

// Copy, cut and paste go through the page's own actions; the engine answers them disabled to
// scripts. Nullopt for other names.
std::optional<TDesignEditAction> EditAction(const std::u16string& name) {
    if (EqualsText(name, "Copy")) return TDesignEditAction::Copy;
    if (EqualsText(name, "Cut")) return TDesignEditAction::Cut;
    if (EqualsText(name, "Paste")) return TDesignEditAction::Paste;
    return std::nullopt;
}

struct TCommandState {
    bool Supported = false, Enabled = false, State = false;
};

// Edit actions are judged from editState, not by the engine's query: paste needs design mode and
// text on the clipboard, copy and cut need a range. State stays false for them.
TCommandState QueryCommand(IDesignBrowser* browser, const std::u16string& name) {
    TCommandState s;
    if (auto action = EditAction(name)) {
        const auto j = DesignAnswer(browser, "editState");
        s.Supported = true;
        if (*action == TDesignEditAction::Paste)
            s.Enabled = j.BoolOf("design", false) && browser->ClipboardHasText();
        else
            s.Enabled = j.BoolOf("range", false);
        return s;
    }
    const auto j = DesignAnswer(browser, "queryCommand", {{"name", JsonText(name)}});
    s.Supported = j.BoolOf("supported", false);
    s.Enabled = j.BoolOf("enabled", false);
    s.State = j.BoolOf("state", false);
    return s;
}

}  // namespace

void WBExecCommandValue(IDesignBrowser* browser, const std::u16string& name, const TDesignVariant& value,
                        bool showUI) {
    // Errors are logged and go no further here, whereas WBExecCmdId lets them through.
    try {
        if (!WBGetDocument(browser)) return;
        if (auto action = EditAction(name)) {
            if (QueryCommand(browser, name).Enabled) browser->TriggerEditAction(*action);
            return;
        }
        // The enabled check runs in the same script as the command.
        TDesignJson args{{"name", JsonText(name)}, {"ui", showUI}, {"ifEnabled", true}};
        // Only a text goes along; an empty, omitted or array value adds no value field, so the
        // page gets a command without an argument.
        if (value.Kind == TDesignVariant::TKind::Text) args.Set("value", JsonText(value.Text));
        DesignAnswer(browser, "execCommand", args);
    } catch (const std::exception& e) {
        LogError("Design command " + WideToUTF8(name) + ": " + e.what());
    }
}

void WBExecCommand(IDesignBrowser* browser, const std::u16string& name) {
    WBExecCommandValue(browser, name, TDesignVariant::Omitted(), true);
}

bool WBQueryCommandEnabled(IDesignBrowser* browser, const std::u16string& name) {
    try {
        // A loading page is turned away before any call is made, since a call may wait for its
        // answer up to the time limit.
        if (!browser || browser->Busy() || !browser->HasDocument()) return false;
        const TCommandState s = QueryCommand(browser, name);
        return s.Supported && s.Enabled;
    } catch (...) {
        // A page that cannot answer (loading, or closed) enables no command.
        return false;
    }
}

bool WBQueryCommandState(IDesignBrowser* browser, const std::u16string& name) {
    if (!WBGetDocument(browser)) return false;
    return QueryCommand(browser, name).State;
}

std::vector<bool> WBQueryCommandStates(IDesignBrowser* browser, const std::vector<std::u16string>& names) {
    // Starting with false for each name gives the result the length of names in every case. One
    // call answers them all, matched by position, and an item that is missing or no boolean leaves
    // its place false: three names with two answers leave the third false.
    std::vector<bool> states(names.size(), false);
    if (names.empty() || !WBGetDocument(browser)) return states;
    TDesignJson list = TDesignJson::Array();
    for (const std::u16string& n : names) list.Append(JsonText(n));
    const auto j = DesignAnswer(browser, "queryCommands", {{"names", list}});
    for (size_t i = 0; i < names.size() && j.IsArray() && i < size_t(j.Count()); ++i) states[i] = j.Item(int(i)).IsBool() && j.Item(int(i)).AsBool();
    return states;
}

void GetExecCommandName(int commandId, std::u16string& name) {
    std::string n;
    GetDesignCommandName(commandId, n);
    name = UTF8ToWide(n);
}

// Only command 2233, and 2234 when it reads, write to out; for other numbers the caller's value
// stays as it was. The order counts: form markup, then the special numbers, then the name lookup.
// Errors of the page reach the caller.
void WBExecCmdId(IDesignBrowser* browser, int commandId, const TDesignVariant& in, TDesignVariant& out) {
    if (!WBGetDocument(browser)) return;
    if (const char* markup = FormMarkup(commandId)) {
        WBInsertHtml(browser, UTF8ToWide(markup), std::u16string(), true);
        return;
    }
    switch (commandId) {
        case 2233: {  // block formats
            out = TDesignVariant();
            out.Kind = TDesignVariant::TKind::Array;
            for (const auto& f : kBlockFormats) out.Items.emplace_back(f.Name);
            return;
        }
        case 2234: {  // block format: set with an input, read without
            // A text sets the format and any other kind reads it into out, which is why
            // WBGetBlockFormat passes an empty value. Heading 1 is sent as H1 in angle brackets;
            // an unknown name changes nothing.
            if (in.Kind == TDesignVariant::TKind::Text) {
                const std::u16string tag = BlockFormatTag(in.Text);
                if (tag.empty()) return;
                DesignAnswer(browser, "execCommand",
                             {{"name", "formatBlock"}, {"ui", false}, {"value", JsonText(u"<" + tag + u">")}});
            } else {
                const auto j = DesignAnswer(browser, "blockFormat");
                out = TDesignVariant::FromText(BlockFormatName(WideOf(j)));
            }
            return;
        }
        case 2336:
            // A null css, where 2337 sends a text of rules, is what tells emptying the table from
            // adding to it.
            DesignAnswer(browser, "glyphs", {{"css", nullptr}});
            return;
        case 2337:
            if (in.Kind == TDesignVariant::TKind::Text)
                DesignAnswer(browser, "glyphs", {{"css", GlyphTableRules(in.Text)}});
            return;
        default: break;
    }
    std::u16string name;
    GetExecCommandName(commandId, name);
    if (name.empty()) return;
    if (auto action = EditAction(name)) {
        if (QueryCommand(browser, name).Enabled) browser->TriggerEditAction(*action);
        return;
    }
    // These two are sent without a value even when the input holds a text, such as the 0 that
    // WBExecCmdTarget passes.
    if (EqualsText(name, "undo") || EqualsText(name, "redo")) {
        DesignAnswer(browser, "execCommand", {{"name", JsonText(name)}, {"ui", false}});
        return;
    }
    TDesignJson args{{"name", JsonText(name)}, {"ui", false}};
    if (in.Kind == TDesignVariant::TKind::Text) args.Set("value", JsonText(in.Text));
    DesignAnswer(browser, "execCommand", args);
}

void WBExecCmdTarget(IDesignBrowser* browser, int commandId, TDesignVariant& out) {
    // The input is the text 0, not an omitted value, so command 2234 sent this way takes the
    // setting branch, finds no format named 0 and does nothing.
    WBExecCmdId(browser, commandId, TDesignVariant::FromInt(0), out);
}

// The result is made of bits: 1 supported, 2 enabled, 4 switched on. A supported and enabled
// command that is on gives 1 + 2 + 4 = 7; without a document, or for a number without a name, it
// is 0.
int WBQueryCmdStatus(IDesignBrowser* browser, int commandId) {
    if (!WBGetDocument(browser)) return 0;
    if (FormMarkup(commandId) || commandId == 2336 || commandId == 2337) {
        const auto j = DesignAnswer(browser, "editState");
        // These numbers count as supported whenever there is a document, and design mode decides
        // whether they are enabled: 3 with it, 1 without.
        return 1 | (j.BoolOf("design", false) ? 2 : 0);
    }
    if (commandId == 2233 || commandId == 2234) {
        const TCommandState s = QueryCommand(browser, u"formatBlock");
        return 1 | (s.Enabled ? 2 : 0);
    }
    std::u16string name;
    GetExecCommandName(commandId, name);
    if (name.empty()) return 0;
    const TCommandState s = QueryCommand(browser, name);
    return (s.Supported ? 1 : 0) | (s.Enabled ? 2 : 0) | (s.State ? 4 : 0);
}

void WBGetBlockFormats(IDesignBrowser* browser, TWideStringList& list) {
    list.Clear();
    // Needed because command 2233 hands out its fixed list in any state; with block formats
    // disabled the list stays empty.
    if (!(WBQueryCmdStatus(browser, 2233) & 2)) return;
    TDesignVariant out;
    WBExecCmdId(browser, 2233, TDesignVariant::Omitted(), out);
    for (const auto& s : out.Items) list.Add(s);
}

void WBGetBlockFormat(IDesignBrowser* browser, std::u16string& name) {
    name.clear();
    if (!(WBQueryCmdStatus(browser, 2234) & 2)) return;
    TDesignVariant out;
    WBExecCmdId(browser, 2234, TDesignVariant(), out);
    name = out.Text;
}

void WBAddToGlyphTable(IDesignBrowser* browser, const std::u16string& entry) {
    TDesignVariant out;
    WBExecCmdId(browser, 2337, TDesignVariant::FromText(entry), out);
}

void WBEmptyGlyphTable(IDesignBrowser* browser) {
    TDesignVariant out;
    WBExecCmdId(browser, 2336, TDesignVariant::Omitted(), out);
}

bool WBCanUndo(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return false;
    return DesignAnswer(browser, "history").BoolOf("canUndo", false);
}

bool WBCanRedo(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return false;
    return DesignAnswer(browser, "history").BoolOf("canRedo", false);
}

int64_t WBChangeCount(IDesignBrowser* browser) {
    if (!WBGetDocument(browser)) return 0;
    return DesignAnswer(browser, "history").IntegerOf("changes", 0);
}

// ---- Glyph table -----------------------------------------------------------------------------

namespace {

// A small framed label of our own for a glyph name.
std::string GlyphImage(const std::string& name, int width, int height) {
    // A size of 0 or less, which is also what atoi makes of text that is no number, falls back to
    // 16 by 14.
    if (width <= 0) width = 16;
    if (height <= 0) height = 14;
    std::string label;
    // Only letters and digits are kept, so no character of the name can end the text element or
    // need escaping in the SVG.
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) label += c;
    // The frame starts at 0.5 and is one unit smaller than the picture, so its line of width 1
    // lies inside: at 16 by 14 the rectangle is 15 by 13 and the text baseline sits at 11.
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) +
                            "' height='" + std::to_string(height) + "'><rect x='0.5' y='0.5' width='" +
                            std::to_string(width - 1) + "' height='" + std::to_string(height - 1) +
                            "' fill='#ffffe0' stroke='#808080'/><text x='2' y='" + std::to_string(height - 3) +
                            "' font-family='sans-serif' font-size='9' fill='#404040'>" + label + "</text></svg>";
    std::string url = "data:image/svg+xml,";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : svg) {
        // Characters outside this set are percent-encoded: the less-than sign (0x3C) becomes %3C.
        // The number sign of the colours must be encoded, as a raw one would start the URL's
        // fragment and cut the picture off.
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '/' || c == ':' || c == '=' || c == ' ' ||
            c == '\'') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string CssString(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        // Quotes and backslashes get a backslash in front, and line breaks are dropped, since a
        // raw one would end the CSS string early.
        if (c == '"' || c == '\\') r += '\\';
        if (c == '\n' || c == '\r') continue;
        r += c;
    }
    return r + "\"";
}

}  // namespace

// Entries are separated by ** and a field runs from %% to ^^ or to the end of its entry. The first
// field is the tag, the second the image address, the third the side; the seventh and eighth size
// a drawn label. For example, %%P^^%%x.gif^^%%1^^ gives a p::after rule whose content is
// url("x.gif"). Entries with fewer than three fields or without a usable tag are skipped.
std::string GlyphTableRules(const std::u16string& entries) {
    const std::string text = WideToUTF8(entries);
    std::string rules;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("**", pos);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(pos, end - pos);
        pos = end + 2;
        std::vector<std::string> fields;
        size_t p = 0;
        while ((p = entry.find("%%", p)) != std::string::npos) {
            p += 2;
            size_t q = entry.find("^^", p);
            if (q == std::string::npos) q = entry.size();
            fields.push_back(entry.substr(p, q - p));
            p = q;
        }
        if (fields.size() < 3) continue;
        std::string tag;
        // Keeps only letters and digits, in lower case, so the tag forms a plain element selector
        // and brings no other CSS into the rule.
        for (char c : fields[0])
            if (std::isalnum(static_cast<unsigned char>(c))) tag += char(std::tolower(static_cast<unsigned char>(c)));
        if (tag.empty()) continue;
        const std::string& address = fields[1];
        std::string image;
        const size_t hash = address.find("#2/");
        if (address.rfind("res://", 0) == 0 && hash != std::string::npos) {
            const int w = fields.size() > 6 ? std::atoi(fields[6].c_str()) : 16;
            const int h = fields.size() > 7 ? std::atoi(fields[7].c_str()) : 14;
            image = GlyphImage(address.substr(hash + 3), w, h);
        } else {
            image = address;
        }
        // Only the exact text 1 places the image after the element's content; any other value
        // places it before.
        const char* pseudo = fields[2] == "1" ? "::after" : "::before";
        rules += tag + pseudo + " { content: url(" + CssString(image) + "); }\n";
    }
    return rules;
}

}  // namespace orvik
