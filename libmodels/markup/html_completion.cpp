// The list side of HTML and CSS completion at the caret (methods of the HTML data module).
#include <mutex>

#include "editor/completion/completion_item_text.h"
#include "editor/completion/completion_settings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/markup_libs.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"
#include "parsers/markup/css_scanner.h"
#include "parsers/markup/html_scanner.h"
#include "platform/dbf/dbf_table.h"

namespace orvik {

namespace {

// Works out what to offer at the caret of a markup text or a style sheet. A scanner tells what
// stands there: a tag name leads to the tags its parent admits, an attribute name to the tag's
// attributes, a value to its value list. The answers come from cursors on shared tables, so the
// tag has to be located before its attributes are filtered, and they are filtered before one is
// located. Kind 0 leaves the choices in the list; a higher kind is for a value editor, which takes
// the value, extra and style strings instead.
constexpr size_t npos = std::string::npos;

std::mutex GReactLock;
TReactCompletionHook GReact;

// Works on a copy of the hook, so its functions run with the lock released and may themselves set
// or read the hook.
TReactCompletionHook React() { return GetReactCompletionHook(); }

// The number travels in the pointer's own bits. It is no address, so it must not be dereferenced
// or deleted.
TObject* ItemObject(int n) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(n)); }

std::string Str(TDbfTable& t, const char* field) {
    std::string v;
    t.GetString(field, v);
    return v;
}

int64_t Int(TDbfTable& t, const char* field) {
    int64_t v = 0;
    t.GetInteger(field, v);
    return v;
}

std::string Unquoted(const std::string& s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    // A value still being typed may have no closing quote yet: "#ab with only its opening quote
    // gives #ab.
    if (!s.empty() && (s.front() == '"' || s.front() == '\'')) return s.substr(1);
    return s;
}

// Pos lies inside a server block ("<%" or "<?" not closed before it).
bool InServerBlock(std::string_view text, size_t pos) {
    const std::string_view head = text.substr(0, std::min(pos, text.size()));
    for (const char* open : {"<%", "<?"}) {
        // Only the last opener before the position matters, since a closer found after it would
        // end the block.
        const size_t at = head.rfind(open);
        if (at == npos) continue;
        // The closer is made from the opener's second character: "<%" gives "%>", "<?" gives "?>".
        // The search starts two bytes on, so "<%>" does not count as closed.
        const char close[3] = {open[1], '>', 0};
        if (head.find(close, at + 2) == npos) return true;
    }
    return false;
}

}  // namespace

void SetReactCompletionHook(TReactCompletionHook hook) {
    std::lock_guard<std::mutex> lock(GReactLock);
    GReact = std::move(hook);
}

TReactCompletionHook GetReactCompletionHook() {
    std::lock_guard<std::mutex> lock(GReactLock);
    return GReact;
}

void TdmHtml::ClearCompletionResults() {
    CompletionValue.clear();
    CompletionExtra.clear();
    CompletionStyleRef.clear();
}

void TdmHtml::ApplyTagCase(const std::string& name, std::string& result) {
    // Names such as "!DOCTYPE" and those in XML style keep their case; otherwise only ASCII
    // letters change, which leaves multi-byte UTF-8 characters whole.
    if (FXmlStyle || (!name.empty() && name[0] == '!')) {
        result = name;
        return;
    }
    result = name;
    const bool upper = HtmlTagCase;
    for (char& c : result) {
        if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
}

int TdmHtml::FillHtmlCompletionText(std::string_view text, size_t caret, const THtmlCompletionDoc& doc,
                                    TStringListUTF8& list, std::string& value, std::string& extra,
                                    std::string& styleRef) {
    int kind = 0;
    list.Clear();
    // Both the members and the caller's strings are emptied before the first return, so a request
    // that finds nothing does not show the last one's results. ParentTagName keeps its old value
    // until a tag name is completed.
    ClearCompletionResults();
    value.clear();
    extra.clear();
    styleRef.clear();
    if (caret > text.size()) return 0;
    const bool frontMatter = doc.FrontMatterStart != npos && doc.FrontMatterEnd != npos;
    // Both bounds are exclusive: a caret exactly on either position still gets completion.
    if (frontMatter && doc.FrontMatterStart < caret && doc.FrontMatterEnd > caret) return 0;
    THtmlParser scanner;
    const std::string_view head = text.substr(0, caret);
    // Only the text up to the caret is scanned, so the token ends there and the tag name is just
    // the part already typed.
    scanner.ParseTagAt(head, caret);
    uint8_t token = scanner.TokenKind;
    // Right after "<" the tag name is still empty.
    if (token == tkTagName && scanner.TagName.empty()) token = tkNothing;
    const std::string tag = scanner.TagName;
    if (token != tkNothing && !tag.empty() && tag[0] == '/') return 0;
    if (token == tkTagName || token == tkNothing) {
        // With no token, only a caret right after "<" asks for tags. The test for 0 comes first
        // because it guards the index below.
        if (token == tkNothing && (caret == 0 || text[caret - 1] != '<')) return 0;
        const bool withIncludeTags = HasFileExt(doc.FileName, ".qxhtm");
        if (frontMatter) {
            ParentTagName = "body";
        } else {
            std::string parent;
            scanner.GetTagAtPos(text, scanner.TagStart, parent, false);
            // Inside a server block the parent cannot be told and becomes "EMPTY" below. Outside
            // one, a text without HTML library data and without an enclosing tag is treated as the
            // inside of a body.
            if ((!parent.empty() && (parent[0] == '%' || parent[0] == '?')) || InServerBlock(text, scanner.TagStart))
                parent.clear();
            else if (parent.empty() && !doc.HtmlLibData)
                parent = "body";
            ParentTagName = parent;
        }
        if (token == tkNothing) ListChildTags("__always", list, false);
        if (ParentTagName.empty()) ParentTagName = "EMPTY";
        ListChildTags(ParentTagName, list, withIncludeTags);
        if (!doc.XmlLibData) {
            const auto react = React();
            if (react.AddComponentClasses) react.AddComponentClasses(list);
        }
        return 0;
    }
    // The tag cursor is often on this tag already, and then the search is skipped.
    const bool current = !FTags->Eof() && SameText(Str(*FTags, "Name"), tag);
    if (!current && !LocateTag(tag)) {
        const auto react = React();
        // A hyphen in an unknown name marks a custom element, whose attributes are those of the
        // "__custom__" record. Other unknown names, and values of any unknown tag, are left to the
        // component hook.
        if (token == tkAttrNoValue && tag.find('-') != npos) {
            if (!FTags->Active() || !FTags->LocateName("__custom__", false)) return 0;
        } else if (token == tkAttrNoValue) {
            if (react.AddComponentProps) react.AddComponentProps(tag, list);
            return 0;
        } else if (token == tkAttrValue) {
            if (react.AddPropValues) react.AddPropValues(tag, scanner.AttrName, list);
            return 0;
        } else {
            return 0;
        }
    }
    // The filter depends on the current tag record, so it has to follow the search above and
    // precede FirstParam and LocateParam.
    FilterParamsOfTag();
    if (token == tkAttrNoValue) {
        // A first attribute named "?" means the tag takes a plain value list, so the lines of that
        // list are offered in place of attribute names.
        if (FirstParam() && Str(*FParams, "Name") == "?") {
            const int64_t valueId = Int(*FParams, "ValueID");
            if (FValues->Active() && FValues->LocateId(valueId)) list.SetTextStr(Str(*FValues, "Values"));
            return 0;
        }
        for (const std::string& item : CurrentTagAttributeItems()) list.AddObject(item, ItemObject(htmlTagItemObject));
        return 0;
    }
    if (token != tkAttrValue) return 0;
    if (SameText(tag, "script") && SameText(scanner.AttrName, "data-main")) return 2;
    if (!LocateParam(scanner.AttrName) || Int(*FParams, "ValueID") == 0) return 0;
    const int valueId = int(Int(*FParams, "ValueID"));
    const size_t tokenStart = scanner.TokenStart, tokenEnd = scanner.TokenEnd;
    // The whole enclosing tag, for its other attributes.
    THtmlParser whole;
    // The first scan finds where the enclosing tag ends, the second stands on its last byte and so
    // passes every attribute. The size test keeps the subtraction from running below the tag's
    // start.
    whole.ParseTagAt(text, caret);
    if (whole.TagEnd > whole.TagStart) whole.ParseTagAt(text, whole.TagEnd - 1);
    std::string attrValue;
    whole.CopyText(tokenStart, tokenEnd, attrValue);
    GetValueList(valueId, CompletionValue, CompletionExtra, kind, true);
    // For these kinds a value that starts with "#" turns the request into a plain list: "#to"
    // gives kind 0 and keeps the table's values. Anything else drops them, so that the typed text
    // takes their place below.
    if (kind == 2 || kind == 8) {
        if (!Unquoted(attrValue).empty() && Unquoted(attrValue)[0] == '#')
            kind = 0;
        else
            CompletionValue.clear();
    }
    if (kind == 9) {
        // The style editor gets the whole value, and the range it replaces runs over its quotes
        // (the scan up to the caret ends the token at the caret).
        size_t valueStart = tokenStart, valueEnd = tokenEnd;
        TAttrValueRec* rec = nullptr;
        // The attribute's full range is used only when it encloses the scanned token; otherwise
        // the token's own range stands.
        if (whole.FindAttribute(scanner.AttrName, rec) && rec && rec->ValueStart <= tokenStart &&
            rec->ValueEnd >= tokenEnd) {
            valueStart = rec->ValueStart;
            valueEnd = rec->ValueEnd;
        }
        std::string wholeValue;
        whole.CopyText(valueStart, valueEnd, wholeValue);
        CompletionValue = tag;
        CompletionExtra = Unquoted(wholeValue);
        CompletionStyleRef = "file=" + doc.FileName + ",sels=" + std::to_string(valueStart) +
                             ",sele=" + std::to_string(valueEnd);
        std::string id;
        whole.GetAttributeValue("id", id);
        if (!id.empty()) CompletionStyleRef += ",id=" + id;
    }
    if (kind != 0) {
        // The typed text goes into the first free slot, value and then extra. When the table
        // filled both, it is not passed on.
        if (CompletionValue.empty())
            CompletionValue = attrValue;
        else if (CompletionExtra.empty())
            CompletionExtra = attrValue;
    } else {
        list.SetTextStr(CompletionValue);
    }
    value = CompletionValue;
    extra = CompletionExtra;
    styleRef = CompletionStyleRef;
    return kind;
}

int TdmHtml::FillHtmlCompletion(TLangsItemInfo& itemInfo, TStringListUTF8& list, std::string& value,
                                std::string& extra, std::string& styleRef) {
    THtmlCompletionDoc doc;
    list.Clear();
    ClearCompletionResults();
    value.clear();
    extra.clear();
    styleRef.clear();
    if (!itemInfo.FileItems) return 0;
    IPtr<ILangsFile> file = itemInfo.File ? itemInfo.File : itemInfo.FileItems->GetFile();
    doc.FileName = file ? file->GetFileName() : itemInfo.FileItems->GetFileName();
    TCustomLangLibData* data = itemInfo.FileItems->GetLibData();
    const auto* html = dynamic_cast<THtmlLibData*>(data);
    // Without library data both casts give null and both flags are false, so the text is handled
    // like JSX: "body" as the default parent and component classes in the list.
    doc.HtmlLibData = html != nullptr;
    doc.XmlLibData = dynamic_cast<TXmlLibData*>(data) != nullptr;
    if (html && html->HasFrontMatter()) {
        doc.FrontMatterStart = size_t(html->FrontMatterStart);
        doc.FrontMatterEnd = size_t(html->FrontMatterEnd);
    }
    // The text is held here because the call below only views it.
    const std::string text = itemInfo.FileItems->GetSourceText();
    const size_t caret = itemInfo.CaretPos < 0 ? 0 : size_t(itemInfo.CaretPos);
    return FillHtmlCompletionText(text, caret, doc, list, value, extra, styleRef);
}

int TdmHtml::FillCssCompletionText(std::string_view text, size_t caret, std::string& value, std::string& extra,
                                   std::string& styleRef, TStringListUTF8& list) {
    list.Clear();
    ClearCompletionResults();
    value.clear();
    extra.clear();
    styleRef.clear();
    TCssParser context;
    if (!context.GetContextAtPos(text, caret)) return 0;
    return FillCssCompletionAtContext(context, value, extra, styleRef, list, false);
}

// The selector and property name branches add to the list without clearing it, so the caller has
// to pass it empty.
int TdmHtml::FillCssCompletionAtContext(TCssParser& context, std::string& value, std::string& extra,
                                        std::string& styleRef, TStringListUTF8& list, bool noInherit) {
    if (context.CssKind == ckSelector) {
        if (context.WordKind == wkClass || context.WordKind == wkId) {
            // The prefix is already typed here, so bare names are offered; in the general case
            // below it is put in front of them.
            for (const std::string& n : GetCssSelectorNames(context.WordKind == wkClass ? '.' : '#')) list.Add(n);
        } else if (context.WordKind == wkPseudo) {
            for (const char* p : {"after", "before", "first-child", "first-letter", "first-line", "active", "focus",
                                  "hover", "link", "visited"})
                list.Add(p);
        } else {
            ListTags(list, false);
            for (const std::string& n : GetCssSelectorNames('.')) list.Add("." + n);
            for (const std::string& n : GetCssSelectorNames('#')) list.Add("#" + n);
        }
        return 0;
    }
    if (context.CssKind == ckPropName) {
        ListCssProperties(list);
        return 0;
    }
    if (context.CssKind != ckPropValue) return 0;
    const TCssPropertyValues& values = CssPropertyValues(context.PropName, noInherit, false);
    // Copied at once, because the referenced answer lasts only until the next lookup and the
    // recursion below makes one.
    value = values.Values;
    extra = values.Units;
    int kind = values.Kind;
    if (kind < 1 && !value.empty()) {
        list.SetTextStr(value);
        // A list of the single line "<color" is replaced by the values found under the name
        // "color". With a second line present, the list stays as it is, reference included.
        if (list.Count() == 1 && !list[0].empty() && list[0][0] == '<') {
            // A single type reference: its own values, as for a property of that name.
            context.PropName = list[0].substr(1);
            list.Clear();
            value.clear();
            extra.clear();
            return FillCssCompletionAtContext(context, value, extra, styleRef, list, false);
        }
    } else if (kind >= 1) {
        // The string has the form "name=value", such as "color=red". After a followed reference
        // the name is that of the type, since PropName was changed.
        if (kind == 4) styleRef = context.PropName + "=" + context.Value;
        list.Clear();
    }
    return kind;
}

}  // namespace orvik
