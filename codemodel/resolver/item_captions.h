// How an item is shown to the user (its type text, caption and one-line description) and whether
// the statement at the caret starts a declaration.
#pragma once

#include <functional>
#include <string>

namespace orvik {

class TCustomLangOpts;
struct TLangsItemInfo;
struct TLangsVarInfRec;

// The type text of an alias. With Simplify embedded item references become plain names.
void LangsItemTypeText(const TLangsVarInfRec& item, bool simplify, std::string& text);
// The caption of the item an alias value links to ("f()" for a function); empty when none.
void LangsItemCaption(const TLangsVarInfRec& item, bool simplify, std::string& text);
// The type name shown for any item.
void LangsItemTypeName(const TLangsVarInfRec& item, bool simplify, std::string& text);
// What a hint shows after an item's name: its parameters and its type.
void LangsItemDescription(const TLangsVarInfRec& item, std::string& text);
// Whether the statement at the caret (ItemInfo.LineText) starts a declaration.
bool IsDeclarationStatement(TLangsItemInfo& itemInfo);

// Whether an options object belongs to the languages the resolver serves (the common options and
// their descendants); installed by the language options. Unset: none does.
using TCommonOptsTest = std::function<bool(const TCustomLangOpts* opts)>;
extern TCommonOptsTest CommonOptsTest;

}  // namespace orvik
