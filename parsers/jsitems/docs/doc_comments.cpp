// Documentation comments: locating the comments of a statement in the text, reading their tags into
// the reader's doc record, and applying that record to the items the statement declares.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/json.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Turns the documentation comments attached to a script statement into facts about the items that
// statement declares. ReadDocComments finds the text of each comment through LocateDocComment,
// records its range and hands it to ParseDocComment, which fills the shared Doc record line by
// line. Typedef and property tags take another path: they add class and property items at once,
// while the text is still being read. ApplyDoc and ApplyDocType later copy Doc onto an item and
// return at once while Doc.IsSet is false, so reading has to come first. ApplyInterfaceTag serves
// both and also clears the implements text it has used.
constexpr uint32_t kTypedByDoc = 0x10;
constexpr uint32_t kReadOnly = 0x400000;
// Shares its bit with kParameter in functions.cpp. ApplyInterfaceTag sets it just before calling
// MakeClassForItem, which tests that bit: when flag 0x4 is set as well, the new class goes under
// RootShift - 8 instead of under the item.
constexpr uint32_t kMadeClass = 0x8000000;
constexpr uint32_t kCalled = 0x1;

// The cast matters: where char is signed, bytes from 0x80 up are negative, and letters outside
// ASCII would be trimmed as blanks.
bool IsBlankOrStar(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '*'; }

// Stars go from both ends, so "  * @const" becomes "@const". A line of nothing but stars and
// blanks becomes empty, and ParseDocComment skips it.
std::string TrimDocLine(std::string_view line) {
    size_t a = 0, b = line.size();
    while (a < b && IsBlankOrStar(line[a])) ++a;
    while (b > a && IsBlankOrStar(line[b - 1])) --b;
    return std::string(line.substr(a, b - a));
}

std::string TrimBlanks(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

// Only the ends are stripped: "{ Foo }" gives "Foo", while braces further inside the text stay.
std::string TrimBlanksAndBraces(std::string_view s) {
    size_t a = 0, b = s.size();
    auto skip = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '{' || c == '}'; };
    while (a < b && skip(s[a])) ++a;
    while (b > a && skip(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

// Splits at the first blank: the word and the rest (trimmed).
void SplitFirstWord(std::string_view text, std::string& word, std::string& rest) {
    // After this trim the word is empty only when the whole text is blank. With a single word,
    // blank equals the size and the rest is empty.
    std::string t = TrimBlanks(text);
    size_t blank = 0;
    while (blank < t.size() && static_cast<unsigned char>(t[blank]) > ' ') ++blank;
    word = t.substr(0, blank);
    rest = TrimBlanks(std::string_view(t).substr(blank));
}

void AppendLine(std::string& text, const std::string& line) {
    // Empty lines are dropped here, so a text never starts or ends with a separator added by this
    // function.
    if (line.empty()) return;
    if (!text.empty()) text += "\r\n";
    text += line;
}

// A tag argument: an optional type in braces, a name when one is required, a description.
struct TTagArgument {
    std::string Type;  // counted, mapped; empty when none counts
    std::string Name;
    std::string Description;
    bool Ignored = false;  // a typed tag whose name has a "."
    bool Counts = false;
};

// Reads the text after a tag's name. With nameRequired, "{string} id The key" gives Type "String",
// Name "id" and Description "The key"; without it, everything after the type is the description.
TTagArgument ReadTagArgument(std::string_view text, bool nameRequired) {
    TTagArgument a;
    std::string t = TrimBlanks(text);
    std::string type, rest;
    if (!t.empty() && t[0] == '{') {
        // Braces are counted so that a type such as "{{a: number}} x" ends at its second closing
        // brace, not at the first.
        int depth = 0;
        size_t close = std::string::npos;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '{') ++depth;
            else if (t[i] == '}' && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close == std::string::npos) {
            // With no matching brace the whole text is the type and rest stays empty. A tag that
            // needs a name then gets none and does not count.
            type = t;
        } else {
            type = t.substr(0, close + 1);
            rest = TrimBlanks(std::string_view(t).substr(close + 1));
        }
        if (nameRequired) SplitFirstWord(rest, a.Name, a.Description);
        else a.Description = rest;
    } else if (nameRequired) {
        SplitFirstWord(t, a.Name, a.Description);
    } else {
        a.Description = t;
    }
    // The type counts when, with its opening brace, it has three characters or more and its
    // second character is neither "*" nor ".".
    const size_t withOpener = type.size() - (!type.empty() && type.back() == '}' ? 1 : 0);
    // "{T}" has size 3, less 1 for the closing brace, which is 2, so its type is dropped; "{id}"
    // gives 3 and is kept. Testing the length first also keeps type[1] within the string.
    if (withOpener >= 3 && type[1] != '*' && type[1] != '.') {
        std::string inner = type;
        if (!inner.empty() && inner.front() == '{') inner.erase(0, 1);
        if (!inner.empty() && inner.back() == '}') inner.pop_back();
        inner = TrimBlanks(inner);
        a.Type = MapDocTypeName(inner);
        // A dotted name such as "options.size" is ignored only when a counted type stands before
        // it; the check sits inside this branch for that reason.
        if (a.Name.find('.') != std::string::npos) a.Ignored = true;
    }
    // An optional name loses its bracket and default: "[size=5]" becomes "size=5]", then "size=5",
    // then "size". A bare "[]" ends up empty and fails the name test below.
    if (a.Name.size() >= 2 && a.Name.front() == '[') {
        a.Name.erase(0, 1);
        size_t close = a.Name.find(']');
        if (close != std::string::npos) a.Name.erase(close);
        size_t eq = a.Name.find('=');
        if (eq != std::string::npos) a.Name.erase(eq);
    }
    // A name alone is not enough: "id" without a type or description does not count.
    // ParseDocComment skips param, typedef and property tags that do not count, but reads Type and
    // Description directly for the return tags.
    a.Counts = !a.Ignored && (!a.Name.empty() || !nameRequired) && (!a.Type.empty() || !a.Description.empty());
    return a;
}

}  // namespace

std::string MapDocTypeName(const std::string& type) {
    // Tested on the whole text before it is split, so "number[]" is just "Array" and its element
    // type is not kept.
    if (type.size() >= 2 && type.compare(type.size() - 2, 2, "[]") == 0) return "Array";
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t bar = type.find('|', pos);
        std::string part = TrimBlanks(std::string_view(type).substr(pos, bar == std::string::npos ? std::string::npos
                                                                                              : bar - pos));
        // The lower-case copy serves the comparison only. Names outside the list keep their own
        // spelling: "string | Foo" gives "String|Foo".
        std::string lower = part;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "string") part = "String";
        else if (lower == "boolean") part = "Boolean";
        else if (lower == "number") part = "Number";
        else if (lower == "function") part = "Function";
        else if (lower == "object") part = "Object";
        else if (lower == "array") part = "Array";
        else if (part.size() >= 2 && part.compare(part.size() - 2, 2, "[]") == 0) part = "Array";
        // The pos test keeps the bar after an empty first part, when out is still empty: "|string"
        // gives "|String".
        if (!out.empty() || pos > 0) out += '|';
        out += part;
        if (bar == std::string::npos) break;
        pos = bar + 1;
    }
    return out;
}

// Finds the comment near start and returns the offsets of its text without the delimiters and the
// blanks around it, textEnd being exclusive. The given position need not be exact: the opener is
// tried at start, then shortly before it, then after it. On false the two outputs are left unset.
bool TAcornFillFileItems::LocateDocComment(int32_t start, int32_t length, int32_t& textStart, int32_t& textEnd) const {
    const int64_t size = int64_t(Text.size());
    if (start < 0 || start >= size) return false;
    int64_t p = start;
    while (p > 0 && Text[size_t(p)] == '*') --p;
    int64_t opener = -1;
    if (Text.compare(size_t(p), 3, "/**") == 0) {
        opener = p;
    } else {
        int64_t from = p;
        size_t close = Text.find("*/", size_t(p));
        bool closeNear = close != std::string::npos && int64_t(close) < p + 50;
        if (closeNear) {
            from = int64_t(close) + 2;
        } else {
            int64_t w = std::max<int64_t>(0, p - 50);
            std::string_view before(Text.data() + w, size_t(p - w));
            size_t open = before.rfind("/**");
            if (open != std::string_view::npos && before.find("*/") == std::string_view::npos) opener = w + int64_t(open);
        }
        if (opener < 0) {
            size_t found = Text.find("/**", size_t(from));
            // The forward search is bounded by the length of the node plus 50, so a comment
            // belonging to some much later statement is not picked up. A negative length counts as
            // 0.
            if (found != std::string::npos && int64_t(found) <= from + int64_t(std::max(length, 0)) + 50)
                opener = int64_t(found);
        }
    }
    if (opener < 0) return false;
    size_t closer = Text.find("*/", size_t(opener) + 3);
    if (closer == std::string::npos) return false;
    int64_t a = opener + 3, b = int64_t(closer);
    while (a < b && static_cast<unsigned char>(Text[size_t(a)]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(Text[size_t(b - 1)]) <= ' ') --b;
    if (a >= b) return false;
    textStart = int32_t(a);
    textEnd = int32_t(b);
    return true;
}

void TAcornFillFileItems::ReadDocComments(TJsonValue* node) {
    // Tested once, before the loop: a statement whose record is already filled is not read again,
    // yet several comments of one node all add to the same record.
    if (Doc.IsSet) return;
    TJsonValue* docs = JsArray(node, "jsDoc");
    if (!docs) return;
    for (int i = 0; i < docs->Count(); ++i) {
        TJsonValue* entry = docs->Item(i);
        if (!IsJsObject(entry)) continue;
        int32_t start = NodeStart(entry), end = NodeEnd(entry);
        int32_t a, b;
        // One comment that cannot be located ends the reading; what earlier entries put into Doc
        // stays.
        if (!LocateDocComment(start, end - start, a, b)) return;
        int32_t scope = CurrentProcRef ? CurrentProcRef->ScopeIndex : -1;
        Items->AddScopeRange(scope, -1, pkDocComment, nullptr, 0, a, b, nullptr);
        ParseDocComment(std::string_view(Text).substr(size_t(a), size_t(b - a)), a);
    }
}

// A small state machine over the lines. The state says where untagged lines go, and every line
// starting with "@" closes it before its own tag is handled. The start argument is the offset of
// text within the file and serves to place typedef and property items.
void TAcornFillFileItems::ParseDocComment(std::string_view text, int32_t start) {
    Doc.IsSet = true;
    // One kind of break is chosen for the whole comment. A single "\r\n" anywhere selects it, so
    // the position count below can add a fixed break length per line.
    const char* lineBreak = text.find("\r\n") != std::string_view::npos ? "\r\n"
                            : text.find('\n') != std::string_view::npos ? "\n"
                                                                         : "\r";
    const size_t breakLength = std::string_view(lineBreak).size();
    enum { stNone, stParam, stTypedef, stProperty } state = stNone;
    bool collecting = false;
    int32_t typedefIndex = -1, propertyIndex = -1;
    std::string propertyDescription, fallbackDescription;
    IPtr<TJsonValue> paramTypes;

    // A property's description may run over several lines, so it is stored only when the next tag
    // or the end of the text closes the property. Without a valid propertyIndex the collected
    // lines are dropped.
    auto endState = [&] {
        if (state == stProperty && propertyIndex >= 0 && !propertyDescription.empty())
            Items->SetItemDescriptionByIndex(propertyIndex, propertyDescription);
        propertyIndex = -1;
        propertyDescription.clear();
        state = stNone;
    };

    size_t pos = 0;
    int32_t linePos = start;
    // The comparison is "<=" because the last line has no break after it; pos is then set to size
    // + 1, which ends the loop.
    while (pos <= text.size()) {
        size_t brk = text.find(lineBreak, pos);
        std::string_view raw = text.substr(pos, brk == std::string_view::npos ? std::string_view::npos : brk - pos);
        const int32_t thisLine = linePos;
        // Counts raw characters, before trimming, to stay in step with the file: a 12-character
        // line at 100 followed by "\r\n" puts the next one at 114.
        linePos += int32_t(raw.size() + breakLength);
        pos = brk == std::string_view::npos ? text.size() + 1 : brk + breakLength;
        std::string line = TrimDocLine(raw);
        if (line.empty()) continue;
        const int32_t lineEnd = thisLine + int32_t(raw.size());
        if (line[0] != '@') {
            if (state == stParam) Doc.Params.push_back(line);
            else if (state == stProperty) AppendLine(propertyDescription, line);
            else {
                // Untagged lines after some other tag start a description only when there is none
                // yet; otherwise they are dropped until a description or typedef tag turns
                // collecting on.
                if (Doc.Description.empty()) collecting = true;
                if (collecting) AppendLine(Doc.Description, line);
            }
            continue;
        }
        endState();
        collecting = false;
        std::string tag, tagText;
        SplitFirstWord(std::string_view(line).substr(1), tag, tagText);
        if (tag == "help") {
            Doc.Help = tagText;
        } else if (tag == "description") {
            collecting = true;
            AppendLine(Doc.Description, tagText);
        } else if (tag == "param" || tag == "typedef" || tag == "property") {
            TTagArgument arg = ReadTagArgument(tagText, true);
            if (!arg.Counts) continue;
            // The second letter tells the three tags apart: "a" for param, "y" for typedef, and
            // "r" for property in the last branch.
            if (tag[1] == 'a') {
                state = stParam;
                // The leading "@" marks the first line of a parameter. Continuation lines are
                // pushed without it and cannot begin with one, since such a line would have been
                // read as a tag.
                Doc.Params.push_back("@" + tagText);
                if (!arg.Type.empty()) {
                    if (!paramTypes) paramTypes = TJsonValue::NewObject();
                    paramTypes->Set(arg.Name, TJsonValue::NewString(arg.Type));
                }
            } else if (tag[1] == 'y') {
                state = stTypedef;
                // Lines after a typedef extend Doc.Description, which goes to the class once the
                // whole comment is read.
                collecting = true;
                std::string name = arg.Name;
                typedefIndex = Items->FindOrAddClass(name, Options, RootShift - 5, 0, false);
                if (TLangsVarInfRec* c = Rec(typedefIndex)) {
                    if (!arg.Type.empty()) SetItemObjectType(*c, arg.Type);
                    c->StartPos = thisLine;
                    c->EndPos = lineEnd;
                }
                AppendLine(Doc.Description, arg.Description);
            } else {
                state = stProperty;
                // A property before any typedef has no owner and adds no item, but the state is
                // already set, so its following lines do not leak into the description.
                if (typedefIndex < 0) continue;
                propertyIndex = Items->AddItem(arg.Name, typedefIndex, Options, ikProperty, 0, false);
                if (TLangsVarInfRec* p = Rec(propertyIndex)) {
                    if (!arg.Type.empty()) SetItemObjectType(*p, arg.Type);
                    p->StartPos = thisLine;
                    p->EndPos = lineEnd;
                    p->VisStart = p->VisEnd = -1;
                }
                ApplyUnionBaseTypes(propertyIndex);
                propertyDescription = arg.Description;
            }
        } else if (tag == "const") {
            Doc.IsConst = true;
        } else if (tag == "readOnly") {
            Doc.IsReadOnly = true;
        } else if (tag == "interface") {
            Doc.IsInterface = true;
            Doc.TypeText = TrimBlanksAndBraces(tagText);
        } else if (tag == "defaultProps") {
            Doc.HasDefaultProps = true;
        } else if (tag == "overload") {
            Doc.IsOverload = true;
        } else if (tag == "implements") {
            // After a typedef the base types go to that class at once; otherwise the text waits in
            // Doc for ApplyInterfaceTag.
            if (typedefIndex >= 0) {
                if (TLangsVarInfRec* c = Rec(typedefIndex)) AddItemBaseTypesFromText(TrimBlanksAndBraces(tagText), *c);
            } else {
                Doc.Implements = tagText;
            }
        } else if (tag == "constructor") {
            Doc.IsConstructor = true;
            Doc.TypeText = TrimBlanksAndBraces(tagText);
        } else if (tag == "return" || tag == "type" || tag == "returns") {
            // TypeText already holds the name given by an interface or constructor tag, and a
            // return type must not overwrite it.
            if (Doc.IsInterface || Doc.IsConstructor) continue;
            TTagArgument arg = ReadTagArgument(tagText, false);
            if (!arg.Type.empty()) {
                // A type written as "{@lib.item}" is a reference: "lib.item" goes to TypeRef and
                // is resolved later by ApplyDocType.
                if (arg.Type[0] == '@') Doc.TypeRef = arg.Type.substr(1);
                else Doc.TypeText = arg.Type;
            }
            if (!arg.Description.empty()) fallbackDescription = arg.Description;
        }
    }
    endState();
    // The text after a return or type tag describes the item only when nothing else did; of
    // several such texts the last one wins.
    if (Doc.Description.empty()) Doc.Description = fallbackDescription;
    if (typedefIndex >= 0 && !Doc.Description.empty()) Items->SetItemDescriptionByIndex(typedefIndex, Doc.Description);
    Doc.ParamTypes = paramTypes ? JsonObjectOf(paramTypes) : nullptr;
}

// ---- applying the record ----

void TAcornFillFileItems::ApplyDoc(TLangsVarInfRec& item) {
    if (!Doc.IsSet) return;
    int32_t index = item.Index;
    if (Doc.IsConst) item.Kind = ikConst;
    else if (Doc.IsInterface) index = ApplyInterfaceTag(index);
    // Looked up anew, because the interface tag may have added a class to the store.
    TLangsVarInfRec* r = Rec(item.Index);
    if (!r) return;
    if (Doc.IsReadOnly) r->Flags |= kReadOnly;
    if (!Doc.Description.empty() || !Doc.Params.empty()) {
        if (!Doc.Description.empty()) Items->SetItemDescription(Doc.Description, *r);
        // Needs r->Params to hold the parameter list already, which is why DeclareFunction sets it
        // before calling ApplyDoc.
        if (!Doc.Params.empty()) Items->SetItemParamList(r->Index, r->Params, Doc.Params);
    }
    if (!Doc.Help.empty()) Items->SetItemDocTypeText(Doc.Help, *Rec(item.Index));
    (void)index;
}

// Gives the item the type named in its comment and returns true only if it did. A plain type name
// wins over a reference. Interface and constructor comments return false, as their TypeText names
// a class and not the type of a value.
bool TAcornFillFileItems::ApplyDocType(TLangsVarInfRec& item, const std::string& constText) {
    if (!Doc.IsSet) return false;
    if (Doc.IsInterface) {
        ApplyInterfaceTag(item.Index);
        return false;
    }
    if (Doc.IsConstructor) return false;
    const int32_t index = item.Index;
    if (!Doc.TypeText.empty()) {
        SetItemObjectType(item, Doc.TypeText);
        if (item.Kind == ikConst && !constText.empty()) item.EditAlias().AliasText = constText;
        ApplyUnionBaseTypes(index);
        if (TLangsVarInfRec* r = Rec(index)) r->Flags |= kTypedByDoc;
        return true;
    }
    if (Doc.TypeRef.empty()) return false;
    std::string pathText;
    if (!ParseTypeExpression(Doc.TypeRef, pathText) || pathText.empty()) return false;
    // Resolving moves the shared CurLocate, so it is saved here and put back after the last use;
    // the callers' own lookup would otherwise go on from the wrong place. The resolver works on a
    // copy of the item for a similar reason: the item changes only once there is an answer.
    TLangsLocateRec saved = *ItemInfo->CurLocate;
    TLangsVarInfRec scratch = item;
    uint8_t answer = TypeItemFromExpression(pathText, scratch, *ItemInfo, false, -1, 0);
    bool typed = false;
    if (answer == tiTyped && !scratch.TypeName.empty()) {
        SetItemObjectType(*Rec(index), scratch.TypeName);
        typed = true;
    } else if (answer != tiNotFound) {
        TLangsLocateRec loc = *ItemInfo->CurLocate;
        if (loc.Items && loc.Items->IsValidIndex(loc.ItemIndex)) {
            // A path ending in ")" is a call, so the flag tells AssignTypeFromItem that the
            // located item was called and not just named.
            uint32_t flags = !pathText.empty() && pathText.back() == ')' ? kCalled : 0;
            typed = AssignTypeFromItem(index, loc.ItemIndex, false, pathText, flags, loc.Items);
        }
    }
    *ItemInfo->CurLocate = saved;
    if (typed)
        if (TLangsVarInfRec* r = Rec(index)) r->Flags |= kTypedByDoc;
    return typed;
}

// Returns the index of the class that now carries the interface, or itemIndex when there is none.
// An item that is no class gets one made for it, and both are then flagged. It can run twice for
// one function, through ApplyDocType and again through ApplyDoc.
int32_t TAcornFillFileItems::ApplyInterfaceTag(int32_t itemIndex) {
    TLangsVarInfRec* r = Rec(itemIndex);
    if (!r) return itemIndex;
    r->Flags |= ifInterface;
    int32_t target = itemIndex;
    if (r->Kind != ikClass) {
        r->Flags |= kMadeClass;
        int32_t cls = MakeClassForItem(itemIndex, true, Doc.TypeText, false, std::string());
        if (cls >= 0) target = cls;
    }
    TLangsVarInfRec* t = Rec(target);
    if (!t) return itemIndex;
    t->Flags |= ifInterface;
    if (t->Alias().ClassName.empty() && !Doc.TypeText.empty()) SetItemClassName(*t, Doc.TypeText, Items.get());
    if (!Doc.Implements.empty()) {
        AddItemBaseTypesFromText(TrimBlanksAndBraces(Doc.Implements), *Rec(target));
        // Cleared so that a second run does not add the same base types again.
        Doc.Implements.clear();
    }
    return target;
}

}  // namespace orvik
