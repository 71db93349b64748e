/*
 * Connects the property tree with the style sheet's text. Fill builds the tree from the CSS
 * property table, as categories, properties and their child properties. LoadValues finds the rule
 * around the editor's caret, records its place and text in RuleStart and RuleText, and returns its
 * declarations with positions in the whole text. FormatValue then uses that record to place the
 * caret and word a new declaration, so LoadValues must have run on the current text before it.
 */
#include "documents/gui/css/css_prop_manager.h"

#include <algorithm>
#include <map>

#include "documents/gui/proptree/tv_prop_frame.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/html_text_routines.h"
#include "platform/dbf/dbf_table.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {
// The position in this list is the Group number of the property table, so the order must not
// change.
constexpr const char* kCategories[] = {"Font",           "Color and background", "Text",   "Box",      "Classification",
                                       "Aural",          "Tables",               "Visual", "Generate", "Page"};
// Properties whose values are colours.
constexpr int kColorIds[] = {7, 8, 37, 57, 58, 59, 60, 90, 117};
}  // namespace

const char* CssCategoryName(int index) {
    return index >= 0 && index < int(std::size(kCategories)) ? kCategories[index] : "";
}

TCssTVPropManager::TCssTVPropManager(TTVPropFrame* frame, TSourceEditor* editor)
    : Tree(frame->tv1), Editor(editor), Frame(frame) {
    frame->DesignFlag = true;
    // These characters delimit declarations and rules in a sheet.
    frame->ForbiddenChars = ":;{}";
}

bool TCssTVPropManager::Fill(bool rebuild) {
    Tree->Clear();
    TDbfTable& props = dmHtml().cdsProp();
    if (!props.Active()) return true;
    const int32_t fId = props.FieldIndex("Id"), fName = props.FieldIndex("Name"), fGroup = props.FieldIndex("Group"),
                  fChild = props.FieldIndex("Child");
    // Id and Name are required, and without them the tree stays empty. A table without Group puts
    // all properties in group 0, and one without Child gives no child nodes.
    if (fId < 0 || fName < 0) return true;
    struct TRow {
        int Id;
        std::string Name;
        int Group;
        std::string Child;
    };
    std::vector<TRow> rows;
    std::map<int, std::string> names;
    for (bool ok = props.First(); ok && !props.Eof(); ok = props.Next()) {
        if (props.IsDeleted()) continue;
        TRow r{int(props.AsInteger(fId)), props.AsString(fName), fGroup >= 0 ? int(props.AsInteger(fGroup)) : 0,
               fChild >= 0 ? props.AsString(fChild) : std::string()};
        // Names are collected from all undeleted rows before any node is made, because a child
        // list may refer to a later row or to an id outside 1 to 999, which gets no node of its
        // own. The name is copied before the row is moved away.
        names[r.Id] = r.Name;
        if (r.Id > 0 && r.Id < 1000) rows.push_back(std::move(r));
    }
    std::map<int, TPropTreeNode*> categories;
    for (const TRow& r : rows) {
        TPropTreeNode*& category = categories[r.Group];
        if (!category) {
            if (!rebuild) continue;
            TTVPropDataRec c;
            c.Name = CssCategoryName(r.Group);
            // Negated so that categories never look like properties, whose ids are positive:
            // "Box", group 3, gets -3.
            c.PropId = -r.Group;
            category = Tree->AddChild(Tree->Root(), c);
        }
        TTVPropDataRec p;
        p.Name = r.Name;
        p.PropId = r.Id;
        if (std::find(std::begin(kColorIds), std::end(kColorIds), r.Id) != std::end(kColorIds)) p.ValueKind = 1;
        TPropTreeNode* node = Tree->AddChild(category, p);
        for (const std::string& part : SplitToArray(r.Child, ',', true)) {
            const int id = StrToIntDefault(part, 0);
            auto it = names.find(id);
            // Entries that are not numbers turn into 0 and are skipped, as are ids the table does
            // not have.
            if (id == 0 || it == names.end()) continue;
            TTVPropDataRec child;
            child.Name = it->second;
            child.PropId = id;
            if (std::find(std::begin(kColorIds), std::end(kColorIds), id) != std::end(kColorIds)) child.ValueKind = 1;
            Tree->AddChild(node, child);
        }
    }
    Tree->Sort();
    return true;
}

void TCssTVPropManager::Clear() { Tree->Clear(); }

void TCssTVPropManager::LoadValues(TStringListUTF8& names, TTVPropDataRecArray& values) {
    values.clear();
    RuleText.clear();
    if (!Editor) return;
    const std::string text = Editor->GetText();
    size_t pos = size_t(std::max(0, Editor->CaretPos()));
    // Outside any rule the caret itself stays as the place GetNewPropPos reports; inside one, the
    // body's start replaces it below.
    RuleStart = int64_t(pos);
    std::string body;
    if (!GetCssRuleBodyAtPos(text, pos, body)) return;
    RuleStart = int64_t(pos);
    RuleText = body;
    SplitCssDeclarations(body, names, values, RuleStart);
    // A declaration ends after its value and its ";" (the text an edit writes ends with one), not
    // on the blanks before the closing brace.
    for (TTVPropDataRec& v : values) {
        if (v.DeclEnd < 0) continue;
        // In "{ color: red }" an end of 13, just before the brace, moves back to 12, right after
        // "red". In "{color:red;}" an end of 11 lies on the ";" and moves to 12 to take it in.
        // Stopping at ValueStart keeps an empty value from running back into the name.
        int64_t end = v.DeclEnd;
        while (end > v.ValueStart && end <= int64_t(text.size()) && (text[size_t(end - 1)] == ' ' ||
               text[size_t(end - 1)] == '\t' || text[size_t(end - 1)] == '\r' || text[size_t(end - 1)] == '\n'))
            --end;
        if (end < int64_t(text.size()) && text[size_t(end)] == ';') ++end;
        v.DeclEnd = end;
    }
}

void TCssTVPropManager::GetValueList(int propId, std::string& values, std::string& units, std::string& extra,
                                     int& kind, bool, bool) {
    extra.clear();
    dmHtml().GetCssPropertyValues(propId, values, false, true, kind, units);
    if (kind == 1) kind = 6;
}

bool TCssTVPropManager::IsValidValue(int valueKind, const std::string& value) {
    // "#ff0000" passes for a colour property, while "red" does not.
    return valueKind == 1 && !value.empty() && value[0] == '#';
}

void TCssTVPropManager::FormatValue(std::string& text, const std::string& name, const std::string& value) {
    // Without a name only an existing value is being replaced, so "red" becomes "red;" and the
    // caret is not moved.
    if (name.empty()) {
        text = value + ";";
        return;
    }
    text = name + ": " + value + ";";
    // Finds the end of the rule's last declaration. For the body "\n  color: red\n" i stops at 13,
    // after "red", and the caret goes there. A new "margin: 0;" gets a line break and indent, then
    // a leading "; " because "red" has no semicolon yet.
    size_t i = RuleText.size();
    while (i > 0 && (RuleText[i - 1] == ' ' || RuleText[i - 1] == '\t' || RuleText[i - 1] == '\r' ||
                     RuleText[i - 1] == '\n' || RuleText[i - 1] == '}'))
        --i;
    if (!Editor) return;
    // After the rule's last declaration; an empty rule leaves the caret where it is.
    if (i > 0) Editor->SetCaretPos(int(RuleStart + int64_t(i)));
    // When the caret's line holds just the closing brace, the declaration is written without a
    // line break of its own.
    if (Trim(Editor->GetLineText(Editor->CaretLine())) != "}") text = "\n  " + text;
    if (i > 0 && RuleText[i - 1] != ';' && RuleText[i - 1] != '{') text = "; " + text;
}

}  // namespace orvik
