// Typing the value assigned to a name: a code item, a class, a primitive or a COM object (an
// object-producing call with a ProgID or a moniker, a WMI method call), and the WMI members of a
// located value.
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

struct TCodeCompletionRec;
struct TLangsItemInfo;
struct TLangsVarInfRec;

// Answers of TypeItemFromExpression.
enum : uint8_t { tiTyped = 0, tiNotFound = 1, tiLocatedOnly = 2 };

// Gives Item the type of Text's value. With UseLocated the context's lookup record is used as it
// is and Text is not resolved. 0: Item typed; 1: nothing found; 2: an item was located, its typing
// is left to the caller.
uint8_t TypeItemFromExpression(const std::string& text, TLangsVarInfRec& item, TLangsItemInfo& itemInfo,
                               bool useLocated, int32_t segmentIndex, uint32_t flags);
// Makes Item an alias (kind 18) of Text's value; ParentIndex is the item enclosing the
// expression. True when the alias has a target.
bool MakeAliasItemFromExpression(const std::string& text, TLangsVarInfRec& item, TLangsItemInfo& itemInfo,
                                 uint32_t flags, int32_t parentIndex);
// The object that the call in segment SegmentIndex of the current path gives, from its arguments.
bool ResolveCallResultObject(TLangsItemInfo& itemInfo, int32_t segmentIndex);
// The values of the first two arguments of an argument text (commas inside quotes or brackets do
// not count). Always true.
bool SplitCallArguments(const std::string& args, std::string& first, std::string& second, TLangsItemInfo& itemInfo);
// The string a concatenation ('&' or '+') of literals and constant names stands for.
void EvaluateStringExpression(const std::string& text, TLangsItemInfo& itemInfo, std::string& value);
// Records the WMI class or connection that the WMI method call at the end of the path gives Item.
bool TypeWmiObjectFromCall(TLangsItemInfo& itemInfo, TLangsVarInfRec& item);
// Installs (removes) the resolver's hook for items that make objects from their arguments (flag
// 0x80): ResolveCallResultObject for the path segment being evaluated. The resolver's start-up
// installs it.
void InstallAssignedValueHooks();
void RemoveAssignedValueHooks();
// The properties and methods of the located value's WMI class.
void ListWmiObjectMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);

}  // namespace orvik
