// Captions and the declaration test.
#include "codemodel/resolver/item_captions.h"

#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/resolver/resolver_state.h"
#include "foundation/text/strings.h"

namespace orvik {

// Builds the texts that show an item to the user and tests whether a statement starts a
// declaration. LangsItemDescription joins the parameters with the type from LangsItemTypeName,
// which in turn asks LangsItemTypeText for aliases and LangsItemCaption for linked values.
// CommonOptsTest is a shared hook that has to be installed before languages outside the switch in
// IsDeclarationStatement can answer true.
TCommonOptsTest CommonOptsTest;

namespace {

void Simplified(std::string& text) {
    if (text.empty()) return;
    std::string plain;
    DecodeItemText(text, false, plain);
    text = plain;
}

// Maps 1 to Variant and so on up to 8 for Currency; 0 and values above 8 give an empty text.
const char* ValueTypeName(uint8_t valueType) {
    static const char* names[] = {"Variant", "Number", "Boolean", "String", "Object", "Array", "Date", "Currency"};
    return valueType >= 1 && valueType <= 8 ? names[valueType - 1] : "";
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

void LangsItemTypeText(const TLangsVarInfRec& item, bool simplify, std::string& text) {
    // For a link of kind ikConst the type stands after the first colon, so 'x: Foo' gives Foo.
    size_t colon = item.Alias().AliasText.find(':');
    if (item.Alias().AliasMode == alTypeName) text = item.TypeName;
    else if (item.Alias().LinkKind == ikConst && colon != std::string::npos) text = Trim(item.Alias().AliasText.substr(colon + 1));
    else text = item.Alias().AliasText;
    if (simplify) Simplified(text);
}

void LangsItemCaption(const TLangsVarInfRec& item, bool simplify, std::string& text) {
    text.clear();
    if (item.Alias().AliasMode != alChain && item.ValueType != vtLinked) return;
    IPtr<ILangsFileItems> linked;
    GetItemLinkedItems(item, linked);
    TLangsVarInfRec* target;
    if (!linked || !linked->TryGetItem(item.LinkIndex(), target)) return;
    if (target->Kind == ikFunction) {
        // Returned before the simplify step, so a function's name is shown as stored.
        text = target->Name + "()";
        return;
    }
    text = target->TypeName;
    if (simplify) Simplified(text);
}

// The first matching source decides: a linked value without a reachable target gives an empty text
// and does not fall back to TypeName. The helpers get simplify as false, so decoding happens once,
// at the end.
void LangsItemTypeName(const TLangsVarInfRec& item, bool simplify, std::string& text) {
    if (item.Kind == ikAlias) LangsItemTypeText(item, false, text);
    else if (item.Kind == ikConst && !item.Alias().AliasText.empty()) text = item.Alias().AliasText;
    else if (item.ValueType == vtLinked) LangsItemCaption(item, false, text);
    else if (!item.TypeName.empty()) text = item.TypeName;
    else text = ValueTypeName(item.ValueType);
    if (simplify) Simplified(text);
}

void LangsItemDescription(const TLangsVarInfRec& item, std::string& text) {
    text = item.Params;
    // Without parameters there is no description, even if the type is known. '(a, b)' with the
    // type Number gives '(a, b) : Number'.
    if (text.empty()) return;
    std::string type;
    LangsItemTypeName(item, true, type);
    if (!type.empty()) text += " : " + type;
}

bool IsDeclarationStatement(TLangsItemInfo& itemInfo) {
    // leading blanks of the statement are no part of it
    std::string text = TrimLeft(itemInfo.LineText);
    switch (itemInfo.LangKind) {
        case 5: {
            // Upper-casing makes this test ignore case, unlike the two below.
            std::string upper = UpperCase(text);
            return StartsWith(upper, "SUB ") || StartsWith(upper, "FUNCTION ");
        }
        case 6:
            return StartsWith(text, "function ");
        case 9:
            return StartsWith(text, "def ");
        default:
            return CommonOptsTest && CommonOptsTest(itemInfo.Opts);
    }
}

}  // namespace orvik
