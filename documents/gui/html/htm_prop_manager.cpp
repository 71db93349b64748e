/*
 * Fills the tag inspector for an HTML tag and applies edited values to the page. Update asks Fill
 * which tag is current: the one at the editor caret in source view, or the page's selected element
 * in design view. Fill rebuilds the rows from the HTML tables when the tag name has changed, and
 * LoadValues splits the start tag into names, values and positions. SetValue writes to the element
 * in design view; in source view it returns false, and FormatValue supplies the text and moves the
 * caret to the position LoadValues left in NewPropPos. GetContextExtra maps the selected element
 * back to offsets in a freshly built source.
 */
#include "documents/gui/html/htm_prop_manager.h"

#include <QApplication>
#include <QComboBox>

#include <algorithm>
#include <map>

#include "codemodel/files/parsed_file.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/design/design_editing.h"
#include "documents/gui/design/design_view.h"
#include "documents/frames/main_form.h"
#include "documents/gui/html/htm_child_frame.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/source_editor/text_view.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "foundation/text/wide_strings.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/html_text_routines.h"
#include "parsers/markup/html_scanner.h"
#include "platform/dbf/dbf_table.h"
#include "widgets/trees/string_tree.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

// Indexed by a parameter's Group; a group outside 0 to 2 is captioned with its number instead.
constexpr const char* kCategories[] = {"Basic", "Common", "Events"};
// The region marker the design view puts around a selection; never an element of the user's.
constexpr char16_t kSpanRegionMarkerId[] = u"span93657z";

// Not owned here. While it is null, LinkInspector does nothing.
TTVPropFrame* GInspectorFrame = nullptr;

// Changes ASCII letters alone, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Tries the name as given, then in lower case, because Fill passes it in upper case. Fill depends
// on the tag being located here: FilterParamsOfTag, which follows, is given no name.
bool LocateTagAnyCase(const std::string& name) {
    return !name.empty() && (dmHtml().LocateTag(name) || dmHtml().LocateTag(LowerAscii(name)));
}

// The end of the tag that starts at Start: the offset of its ">" (quoted values skipped), npos
// when the text ends first.
size_t TagCloseAt(std::string_view text, size_t start) {
    // Holds the quote character that opened the current value, or 0 outside values. In <a
    // title="x>y"> the first ">" is skipped and the offset of the last one is returned.
    char quote = 0;
    for (size_t i = start + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            // A new tag begins before this one was closed, so a later ">" would belong to another
            // tag.
            return std::string::npos;
        }
    }
    return std::string::npos;
}

// The start tag of an element as markup, without its ">".
std::string StartTagText(const IHTMLElement* element) {
    // Works on the element's serialised markup: <p class="a">Hi</p> yields <p class="a" with
    // neither the ">" nor the content.
    const std::string outer = WideToUTF8(element->outerHTML());
    const size_t lt = outer.find('<');
    if (lt == std::string::npos) return {};
    const size_t gt = TagCloseAt(outer, lt);
    return gt == std::string::npos ? outer.substr(lt) : outer.substr(lt, gt - lt);
}

// A change the page does not record: neither an undo step nor a change of the document.
void SetUnrecordedAttribute(const IHTMLElement* element, const std::string& name, const std::string* value) {
    // Name and value are placed in the JSON without escaping, so neither may contain quotes or
    // backslashes.
    std::string extra = "{\"name\":\"" + name + "\",\"$unrecorded\":true";
    if (value) extra += ",\"v\":\"" + *value + "\"";
    extra += "}";
    element->Member("el", value ? "setAttribute" : "removeAttribute", extra);
}

}  // namespace

void SetHtmTagInspectorFrame(TTVPropFrame* frame) { GInspectorFrame = frame; }
TTVPropFrame* HtmTagInspectorFrame() { return GInspectorFrame; }

namespace {
// A new manager for Frame in the tag inspector. Only the active document links: one loaded in the
// background would take the inspector from it (and leave a manager behind when it closes).
void LinkInspector(TfmeChild* frame) {
    TTVPropFrame* tree = HtmTagInspectorFrame();
    if (!tree || !frame) return;
    // Without a main form there is no active document to compare with, so the frame links straight
    // away.
    if (MainForm() && !frame->IsActiveFrame()) return;
    tree->SetManager(std::make_shared<THtmTVPropManager>(frame, frame->Editor(), tree));
}
}  // namespace

void InstallHtmPropManagerFactory() {
    SetHtmPropManagerFactory([](TfmeHtmChild* frame) { LinkInspector(frame); });
    // Script files with markup (WSF, WSC...) open in the text frame: the same manager serves them;
    // the HTML frame links after its own scope update.
    TextFrameHooks().LinkTagInspector = [](TfmeChild* frame) {
        // HTML frames are left out because they link through the factory above; otherwise they
        // would get a second manager.
        if (!dynamic_cast<TfmeHtmChild*>(frame)) LinkInspector(frame);
    };
}

// For a text frame that is not an HTML frame the cast leaves HtmlFrame null. InDesign then answers
// false and Browser null, so the manager works on the editor's text alone.
THtmTVPropManager::THtmTVPropManager(TfmeChild* frame, TSourceEditor* editor, TTVPropFrame* propFrame)
    : Tree(propFrame->tv1),
      Editor(editor),
      PropFrame(propFrame),
      NameBox(propFrame->cmb1),
      Frame(frame),
      HtmlFrame(dynamic_cast<TfmeHtmChild*>(frame)) {
    propFrame->DesignFlag = InDesign();
    propFrame->ForbiddenChars = ":;{}";
}

bool THtmTVPropManager::InDesign() { return HtmlFrame && HtmlFrame->InDesignView(); }

IDesignBrowser* THtmTVPropManager::Browser() { return HtmlFrame ? HtmlFrame->Browser() : nullptr; }

bool THtmTVPropManager::PageHasFocus() {
    // When set, this callback replaces the widget test entirely.
    if (BrowserFocused) return BrowserFocused();
    QWidget* view = HtmlFrame ? HtmlFrame->DesignView() : nullptr;
    QWidget* focus = QApplication::focusWidget();
    // Focus in a child widget of the view counts as focus in the page.
    return view && focus && (focus == view || view->isAncestorOf(focus));
}

IHTMLElementPtr THtmTVPropManager::CurrentElement() {
    // The element held by the inspector comes first, then the one the last Fill saw, then the live
    // selection. An edit therefore keeps its target although focus has moved from the page into
    // the tree.
    if (const auto* held = std::any_cast<IHTMLElementPtr>(&PropFrame->Element); held && *held) return *held;
    if (FElement) return FElement;
    return WBGetSelectedElement(Browser());
}

// ---- the tree --------------------------------------------------------------------------------

bool THtmTVPropManager::Fill(bool rebuild) {
    // Update returns at once while Busy is above zero, so events raised by the changes below
    // cannot start a nested fill. The guard lowers the count on every return path and on
    // exceptions.
    ++Busy;
    struct TBusy {
        int& Count;
        ~TBusy() { --Count; }
    } busy{Busy};

    // Must be read before the tree is cleared: the ids are needed further down to reopen the
    // categories, and the frame keeps them as its layout.
    std::string expanded;
    PropFrame->GetExpandedIds(expanded);
    Frame->ObjInspLayout = expanded;

    std::string name;
    if (!InDesign()) {
        // The tag at the caret is read in the editor's buffer: an idle pass copies no whole text.
        THtmlParser scanner;
        // A negative caret position is raised to 0 first, since converting it to size_t would give
        // a huge offset.
        const size_t caret = size_t(std::max(0, Editor->CaretPos()));
        if (scanner.ParseTagAt(EditorTextView(*Editor), caret) && scanner.TokenKind != tkNothing) {
            name = scanner.TagName;
            // A closing tag has no attributes to show, so it counts as no tag and the inspector is
            // emptied.
            if (!name.empty() && name[0] == '/') name.clear();
        }
    } else {
        IHTMLElementPtr element;
        // With focus in the page the live selection wins and the held element is dropped. With
        // focus elsewhere the held element stays current; if there is none, false leaves the tree
        // as it is.
        if (PageHasFocus()) {
            PropFrame->Element.reset();
            element = WBGetSelectedElement(Browser());
        } else if (const auto* held = std::any_cast<IHTMLElementPtr>(&PropFrame->Element); held && *held) {
            element = *held;
        } else {
            return false;
        }
        FElement = element;
        if (!element) return false;
        if (element->tagName() == u"SPAN" && element->getAttribute(u"id").value_or(u"") == kSpanRegionMarkerId) {
            Tree->Clear();
            NameBox->clear();
            // Forgetting the name makes the next ordinary tag rebuild its rows, even if it is the
            // one shown before.
            TagName.clear();
            return true;
        }
        name = WideToUTF8(element->tagName());
    }

    // One spelling for both views, so "div" from the source and "DIV" from the page compare as the
    // same tag.
    name = UpperCase(name);
    // Rows depend on the tag name alone, so moving between two DIVs keeps them, and the true
    // result lets Update refresh the values. Rebuild has no effect on this path.
    if (name == TagName) {
        // Emptied already: clearing again would repaint the whole inspector after each key.
        if (name.empty()) {
            if (!Tree->Root()->Children.empty()) Tree->Clear();
            if (NameBox->count() > 0) NameBox->clear();
        }
        return true;
    }
    Tree->Clear();
    NameBox->clear();
    if (!name.empty()) {
        NameBox->addItem(QString::fromStdString(name));
        NameBox->setCurrentIndex(0);
    }
    // Stored before the table lookup, so a tag the tables do not know is cleared once and not
    // again on each pass. It keeps its name in the box but has no rows.
    TagName = name;
    TdmHtml& dm = dmHtml();
    if (!LocateTagAnyCase(name)) return true;

    Tree->EndEditNode();
    if (InDesign() && !PropFrame->Element.has_value() && HtmlFrame && HtmlFrame->DesignView())
        HtmlFrame->DesignView()->setFocus();
    std::vector<int> expandedIds;
    for (const std::string& part : SplitToArray(expanded, ',', true))
        expandedIds.push_back(StrToIntDefault(part, INT32_MIN));

    TDbfTable& params = dm.cdsParams();
    std::map<int, TPropTreeNode*> categories;
    dm.FilterParamsOfTag();
    for (bool ok = dm.FirstParam(); ok; ok = dm.NextParam()) {
        std::string rowName, valueId;
        params.GetString("Name", rowName);
        rowName = Trim(rowName);
        if (rowName.empty() || rowName == "?") continue;
        // ValueID is read both as text and as a number, because only the text can tell a blank
        // field from a stored 0.
        params.GetString("ValueID", valueId);
        int64_t id = 0, valueKind = 0, group = 0;
        params.GetInteger("Id", id);
        params.GetInteger("ValueID", valueKind);
        params.GetInteger("Group", group);
        TTVPropDataRec data;
        data.Name = rowName;
        data.PropId = int32_t(id);
        data.ValueKind = int32_t(valueKind);
        // A blank ValueID marks an on/off attribute; SetValue removes such an attribute for any
        // text other than TRUE.
        data.IsBoolean = Trim(valueId).empty();
        TPropTreeNode* parent = Tree->Root();
        // With Rebuild the rows are grouped under categories, otherwise they hang directly from
        // the root.
        if (rebuild) {
            TPropTreeNode*& category = categories[int(group)];
            // A category is created with its first parameter, so a group without parameters never
            // appears.
            if (!category) {
                TTVPropDataRec c;
                c.Name = group >= 0 && group < 3 ? kCategories[group] : std::to_string(group);
                // The negated group number is the id looked up among the expanded ones: group 2 is
                // "Events" with id -2, group 5 is "5" with id -5.
                c.PropId = -int32_t(group);
                category = Tree->AddChild(Tree->Root(), c);
                if (std::find(expandedIds.begin(), expandedIds.end(), c.PropId) != expandedIds.end())
                    Tree->SetExpanded(category, true);
            }
            parent = category;
        }
        Tree->AddChild(parent, data);
    }
    Tree->Sort();
    return true;
}

void THtmTVPropManager::Clear() {
    Tree->Clear();
    NameBox->clear();
    // Without this reset the next Fill for the same tag would take its early return and leave the
    // tree empty.
    TagName.clear();
}

void THtmTVPropManager::LoadValues(TStringListUTF8& names, TTVPropDataRecArray& values) {
    names.Clear();
    values.clear();
    std::string tagText;
    int64_t offset = 0;
    if (!InDesign()) {
        const std::string_view text = EditorTextView(*Editor);
        THtmlParser scanner;
        const size_t caret = size_t(std::max(0, Editor->CaretPos()));
        if (!scanner.ParseTagAt(text, caret) || scanner.TokenKind == tkNothing) return;
        if (!scanner.TagName.empty() && scanner.TagName[0] == '/') return;
        size_t lt = std::min(caret, text.size());
        while (lt > 0 && text[lt] != '<') --lt;
        if (lt >= text.size() || text[lt] != '<') return;
        const size_t gt = TagCloseAt(text, lt);
        tagText = std::string(text.substr(lt, gt == std::string::npos ? std::string::npos : gt - lt));
        // Positions in the source view count from the start of the document; in the design view
        // the offset stays 0 and they count from the start of the tag text.
        offset = int64_t(lt);
    } else {
        IHTMLElementPtr element = CurrentElement();
        if (!element) return;
        tagText = StartTagText(element.get());
    }
    SplitTagAttributes(tagText, names, values, offset);
    // The place for a new attribute, just after the last one. For <a href="x"> at offset 10 the
    // text without ">" is 11 characters long, giving 21, the offset of the ">".
    NewPropPos = int64_t(tagText.size()) + offset;
    // A new attribute must go before the slash of a self-closed tag: <br/> at offset 10 gives 14,
    // then 13.
    if (NewPropPos > offset && !tagText.empty() && tagText.back() == '/') --NewPropPos;
}

void THtmTVPropManager::GetValueList(int propId, std::string& values, std::string& units, std::string&, int& kind,
                                     bool, bool) {
    values.clear();
    kind = 0;
    TDbfTable& params = dmHtml().cdsParams();
    // An inactive table or an unknown id leaves the list empty and the kind 0.
    if (!params.Active() || !params.LocateId(propId)) return;
    int64_t valueId = 0;
    params.GetInteger("ValueID", valueId);
    if (valueId == 0) return;
    dmHtml().GetValueList(int(valueId), values, units, kind, false);
    if (kind == 1) kind = 6;
}

void THtmTVPropManager::Update() {
    // Skips calls that arrive while Fill is changing the tree.
    if (Busy > 0) return;
    const uint8_t type = Frame->GetFileType();
    // File types 7 and 8 get a flat list without categories. A false result means no element could
    // be determined, and the values are then not refreshed.
    if (Fill(type != 7 && type != 8)) PropFrame->Refresh();
}

void THtmTVPropManager::FormatValue(std::string& text, const std::string& name, const std::string& value) {
    text = "\"" + value + "\"";
    // With a name the result is a whole attribute with its leading blank, such as title="x" after
    // a space; without one it is the quoted value alone.
    if (!name.empty()) text = " " + name + "=" + text;
    // Formatting also moves the caret to the insertion point; a negative position means there is
    // none.
    if (NewPropPos >= 0) Editor->SetCaretPos(int(NewPropPos));
}

uint8_t THtmTVPropManager::GetViewMode() { return Frame->GetViewMode(); }

void THtmTVPropManager::GetFileName(std::string& name) { name = Frame->GetFileName(); }

// Design view edits go to the element, so no text position applies.
int64_t THtmTVPropManager::GetNewPropPos() { return InDesign() ? 0 : NewPropPos; }

bool THtmTVPropManager::GetHint(const TTVPropDataRec* data, std::string& hint) {
    hint.clear();
    TDbfTable& params = dmHtml().cdsParams();
    if (data && params.Active() && params.LocateId(data->PropId)) params.GetString("Hint", hint);
    return !hint.empty();
}

bool THtmTVPropManager::FocusChanged(bool entered) {
    if (!entered) return false;
    if (!InDesign()) return true;
    try {
        // Entering the inspector empties the page's selection. CurrentElement consults the held
        // element and the last filled one before the selection, so it does not depend on it.
        WBSelectionEmpty(Browser());
        return true;
    } catch (const EDesignError&) {
        // A page that cannot answer now (loading, or closed) keeps its selection.
        return false;
    }
}

// ---- writing the page ------------------------------------------------------------------------

bool THtmTVPropManager::SetValue(TPropTreeNode* node, int, std::string& text) {
    if (!node) return InDesign();
    // Keeps the first word only: " red  Bright " becomes "red". This runs before the view is
    // checked, so the caller gets the shortened text in both views.
    if (node->Data.ValueKind == 13) {
        const std::string t = Trim(text);
        text = Trim(t.substr(0, t.find(' ')));
    }
    if (!InDesign()) return false;
    IHTMLElementPtr element = CurrentElement();
    // A missing or read-only element still answers true, with nothing written.
    if (!element || !IsElementEditable(element.get())) return true;
    IDesignBrowser* browser = ActiveDesignBrowser() ? ActiveDesignBrowser() : Browser();
    // Both flags are copied before the page is written, so the test at the end judges this edit
    // even if the writes change the tree's state.
    const bool ended = Tree->EditJustEnded;
    const bool cancelled = Tree->EditCancelled;
    // One applied value is one step of the page's history.
    WBBeginUndoUnit(browser, UTF8ToWide(NextDesignUndoUnitTitle()));
    {
        // Closes the undo unit when the block ends, also on an exception, and before the tree is
        // refreshed.
        TScopeGuard endUnit([browser] { WBEndUndoUnit(browser); });
        // From here on empty text means "remove the attribute", so a boolean that is not TRUE is
        // turned into empty text.
        if (node->Data.IsBoolean && UpperCase(text) != "TRUE") text.clear();
        node->Data.Value = text;
        const std::u16string name = UTF8ToWide(node->Data.Name), value = UTF8ToWide(text);
        const std::string lower = LowerAscii(node->Data.Name);
        if (lower == "class") {
            element->setClassName(value);
            // Setting an empty class name can leave an empty class attribute in the markup, so it
            // is removed as well.
            if (text.empty()) element->removeAttribute(u"class");
        } else if (lower == "style") {
            if (text.empty())
                element->removeAttribute(u"style");
            else
                element->setAttribute(u"style", value);
        } else if (lower == "checked") {
            // The markup carries only attributes: the state alone would never reach the source.
            if (text.empty())
                element->removeAttribute(u"checked");
            else
                element->setAttribute(u"checked", u"checked");
            // The live state is set too, because a box the user has already toggled no longer
            // follows its attribute.
            element->Member("el", "checked", std::string("{\"v\":") + (text.empty() ? "false" : "true") + "}");
        } else {
            try {
                if (text.empty())
                    element->removeAttribute(name);
                else
                    element->setAttribute(name, value);
            } catch (const EDesignError&) {
                // The page refuses some names; the tree keeps the value.
            }
        }
    }
    // A cancelled or still open edit does not refresh the tree.
    if (ended && !cancelled) PropFrame->Refresh();
    return true;
}

// ---- the context key of the style chooser ----------------------------------------------------

void THtmTVPropManager::GetContextExtra(std::string& text, int kind) {
    text.clear();
    if (kind != 9 || !InDesign() || !HtmlFrame) return;
    IHTMLElementPtr element = CurrentElement();
    if (!element) return;
    const std::string value = "1";
    std::string source;
    // The element is found in the source by marking it: a temporary attribute is set, the source
    // is built, and the marker's place in that text gives the element's position.
    SetUnrecordedAttribute(element.get(), HtmContextMarkerName, &value);
    {
        // Takes the marker off the page even if building fails; the built text still contains it.
        TScopeGuard unmark([&element] { SetUnrecordedAttribute(element.get(), HtmContextMarkerName, nullptr); });
        if (BuildSource)
            BuildSource(source);
        else
            HtmlFrame->BuildSourceFromDesign(false, source);
    }

    const std::string marker = std::string(HtmContextMarkerName) + "=\"1\"";
    size_t at = source.find(marker);
    if (at == std::string::npos) return;
    size_t from = at;
    // The blank before it goes too, so the tag reads as it will without the marker.
    if (from > 0 && source[from - 1] == ' ') --from;
    // With a marker named m, <p m="1" class="a"> becomes <p class="a">: the marker is at 3, the
    // blank at 2, and 6 characters go. Offset 2 is then where a new attribute would be inserted.
    source.erase(from, at + marker.size() - from);
    const size_t p = from;

    IPtr<ILangsFile> model;
    HtmlFrame->GetCodeModel(model);
    if (model) {
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        // The model gets the text without the marker, the same text the offsets below refer to.
        if (items) items->SetSourceText(source);
    }
    size_t lt = std::min(p, source.size());
    while (lt > 0 && source[lt] != '<') --lt;
    if (lt >= source.size() || source[lt] != '<') return;
    THtmlParser scanner;
    if (!scanner.ParseTagAt(source, lt + 1) || scanner.TokenKind == tkNothing) return;
    const size_t gt = TagCloseAt(source, lt);
    TStringListUTF8 names;
    TTVPropDataRecArray props;
    SplitTagAttributes(std::string_view(source).substr(lt, gt == std::string::npos ? std::string::npos : gt - lt),
                       names, props, int64_t(lt));
    const TTVPropDataRec* style = nullptr;
    const TTVPropDataRec* id = nullptr;
    for (size_t i = 1; i < props.size(); ++i) {
        // The first style and the first id win over duplicates; a style without a value position
        // is passed over.
        if (!style && SameText(props[i].Name, "style") && props[i].ValueStart >= 0) style = &props[i];
        if (!id && SameText(props[i].Name, "id")) id = &props[i];
    }
    // An existing style is reported by its start and end offsets, otherwise the insertion point is
    // given. In the example above, which has no style, the result is ",selsNewProp=2".
    if (style)
        text = ",sels=" + std::to_string(style->ValueStart) + ",sele=" + std::to_string(style->DeclEnd);
    else
        text = ",selsNewProp=" + std::to_string(p);
    if (id) text += ",id=" + id->Value;
}

}  // namespace orvik
