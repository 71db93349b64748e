// Evaluating the path before the caret: the first segment as a name at the caret, each further
// one as a member of the value so far, with the fixed type rules (JavaScript literals, indexing,
// "prototype", COM types) and the COM members of type libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class ILangsFileItems;
class TCustomLangOpts;
struct TLangsItemInfo;

// Flags of EvaluatePath.
enum : uint32_t {
    epDefinitionSearch = 0x1,  // the last segment is looked up in definition-search mode
    epTarget = 0x2,            // the last segment is the completion target (it need not have a type)
    epAllDefinitionSearch = 0x4,
};

// Builds the path from the caret context and evaluates it. Mode 0 the object before the caret,
// 1 the left side of the last assignment, 2 the object of the innermost open call, 3 the object of
// the With block at the caret.
bool EvaluateCaretPath(TLangsItemInfo& itemInfo, uint8_t mode, int32_t fileIndex, uint32_t flags);
// Evaluates the context's current path.
bool EvaluatePath(TLangsItemInfo& itemInfo, uint32_t flags);
// The type library of a well-known COM type name; -1 for none.
int32_t MapProgIdToTypeLib(const std::string& typeName);
// The type of member Name of COM type TypeName in the located value's type library (or its WMI
// class); on success the located value is that member, known by its type alone.
bool LookupTypeLibMember(TLangsItemInfo& itemInfo, const std::string& typeName, const std::string& name);
// Give the children of item FromIndex to item ToIndex (DefRef/DefKind: only children with that
// definition reference / kind; -1 / 0 for any). Move also takes them out of FromIndex's members.
void CopyChildItems(ILangsFileItems* items, int32_t fromIndex, int32_t toIndex, int32_t defRef, uint8_t defKind,
                    TCustomLangOpts* opts);
void MoveChildItems(ILangsFileItems* items, int32_t fromIndex, int32_t toIndex, int32_t defRef, uint8_t defKind,
                    TCustomLangOpts* opts);

// Types the object made by the call an item stands for (item flag 0x80) as the located value;
// installed by the typing of assigned values. Unset: such items are typed by their type name.
using TCallResultObjectResolver = std::function<bool(TLangsItemInfo& itemInfo)>;
extern TCallResultObjectResolver CallResultObjectResolver;

}  // namespace orvik
