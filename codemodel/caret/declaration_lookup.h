// The declaration of the word at the caret and the hint of an item: its signature line, its
// documentation, where it is declared (and a second declaration), and whether help exists for it.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <string>

namespace orvik {

class ILangsFileItems;
struct TLangsItemInfo;
struct TLangsVarInfRec;

// Resolves the word at the caret to its declaration and fills the answers of ItemInfo. False only
// for a scope of kind 10 in which the word is not found.
bool FindDeclarationAtCaret(TLangsItemInfo& itemInfo);

// Item ItemIndex of Items becomes the located item; its signature, description, location and help
// flag are filled. Nothing for an index that is not an item of Items.
void FillItemHintInfo(TLangsItemInfo& itemInfo, int32_t itemIndex, const IPtr<ILangsFileItems>& items);

// Kind text, two blanks, name, parameters, " : " type, " - " file name.
void ItemSignatureLine(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& text);
// The item's documentation text (an alias shares its target's).
void ItemDocText(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& text);
// Chooses the declaration and the other declaration of Item and writes the location answers.
void FillDeclarationLocation(TLangsItemInfo& itemInfo, const IPtr<ILangsFileItems>& items, int32_t item);
// Sets the help flag when help is known for the located item (nothing for a keyword).
void MarkHelpAvailable(TLangsItemInfo& itemInfo, bool memberOfWord);

// The code explorer's option that shows owned items; the declaration lookup then also records an
// other declaration that has an owner.
extern bool ShowOwnedItems;

}  // namespace orvik
