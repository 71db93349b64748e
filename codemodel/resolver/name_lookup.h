// Finding a name: in the scopes that enclose a position, innermost first, then across the files of
// the completion scope (the lookup context's linked files; index 0 is the caret's own file). The
// result is left in the context's current locate record.
#pragma once

#include "foundation/core/types.h"

#include <cstdint>
#include <string>

namespace orvik {

class ILangsFileItems;
struct TLangsItemInfo;
struct TLangsLocateRec;
struct TLangsVarInfRec;
struct TScopeRangeRec;

// Binary search of the locate record's name in Indexes (item indexes of scope file FileIndex,
// sorted by name), with the overload and interface rules.
bool FindInSortedMembers(int32_t fileIndex, TLangsItemInfo& itemInfo, const TIntArray& indexes);
// Name among the members of item ScopeItem of file FileIndex, or with ScopeItem < 0 among the
// file's top-level names (GlobalGroups: also those of the file's other languages).
bool FindNameInFileScope(const std::string& name, int32_t fileIndex, int32_t scopeItem, bool globalGroups,
                         TLangsItemInfo& itemInfo);
// Name in Scope and its enclosing scopes, then in the file. Scope may be nil (the file only).
bool FindNameInScopeChain(const std::string& name, int32_t fileIndex, const TScopeRangeRec* scope,
                          TLangsItemInfo& itemInfo);
// The chain from the innermost scope of file FileIndex that holds Pos (none when Pos < 0).
bool FindNameInScopeAt(const std::string& name, int32_t fileIndex, int32_t pos, TLangsItemInfo& itemInfo);
// The same on a given store with a lookup context of its own; Item is the record found.
bool FindItemInScopeAt(const std::string& name, const IPtr<ILangsFileItems>& items, int32_t pos,
                       TLangsVarInfRec*& item);
// Name as used at Pos (-2: the caret) in file FileIndex, then in the other files of the scope.
bool ResolveNameAt(const std::string& name, TLangsItemInfo& itemInfo, int32_t fileIndex, int32_t pos);
// A located constructor function (or method) becomes the class made for it, when its store has one;
// Scope -1 keeps the record's scope.
bool SelectClassMadeForFunction(TLangsLocateRec& loc, int32_t scope);
// The top-level definition of a name (the part of Names before the first '|') in the scope files
// FirstFile..LastFile (-1: to the last). With LocateRec the search fills that record instead.
bool FindDefinitionInFiles(const std::string& names, TLangsItemInfo& itemInfo, int32_t firstFile, int32_t scopeFile,
                           int32_t lastFile, TLangsLocateRec* locateRec, bool noRecord);

}  // namespace orvik
