// Members for completion: the gate every listed code item passes, the completion text of an item,
// the members of a located item, of its bases and along its class chain, and the members after a
// dot (code items, classes, COM and WMI objects, with the type chooser for values of unknown type).
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class ILangsFileItems;
struct TCodeCompletionRec;
struct TLangsItemInfo;
struct TLangsVarInfRec;

// The type the user stored for an object text (the completion settings); unset or false: none.
using TStoredTypeHook =
    std::function<bool(TLangsItemInfo& itemInfo, const std::string& objectText, std::string& typeName)>;
extern TStoredTypeHook StoredCompletionTypeHook;

// Adds item Index of Items through the completion gate (the code model's filter with HidePrivate,
// the value type, the request's item filter), with the object 1000 + FileIndex and, when the list
// carries data, a record holding Items and Index. True when it was added.
bool AddCompletionCodeItem(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, const IPtr<ILangsFileItems>& items,
                           int32_t index, int32_t fileIndex, bool hidePrivate);
// The completion item text of one code item (Items: its store, for the display type; may be nil).
void GetItemCompletionText(const TLangsVarInfRec& item, std::string& text, ILangsFileItems* items = nullptr);

// Member completion after a dot; Mode goes to the caret-path evaluation (3: a VBScript With object).
void ListMembersAfterDot(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, uint8_t mode);
void ListLocatedMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
void ListMembersOfBases(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
void ListClassMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, bool clearVisited);
void ListMembersOfDefinition(const std::string& name, TLangsItemInfo& itemInfo, TCodeCompletionRec& request,
                             bool clearVisited);
void ListMembersOfLocated(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
// Fills TypeChooser, TypeChooserData and SelectedType for the stored type TypeName (which takes the
// stored spelling); NamesOnly leaves the file captions off. TypeLibIndex gets the index the well-known
// type rule gives the name.
void FillTypeChooser(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, std::string& typeName, bool namesOnly,
                     int32_t& typeLibIndex);

}  // namespace orvik
