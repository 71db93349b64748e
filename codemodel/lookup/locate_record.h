// The lookup record: where a lookup left the item it found. The lookup context at the caret keeps
// one and fills it.
#pragma once

#include "foundation/core/base.h"
#include "foundation/core/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

class ILangsFileItems;
struct TLangsVarInfRec;

struct TFileAndIndexRec {
    IPtr<ILangsFileItems> Items;
    int32_t Index = -1;
};
using TFileAndIndexRecArray = std::vector<TFileAndIndexRec>;

struct TLangsLocateRec {
    IPtr<ILangsFileItems> Items;
    std::string Text;
    uint8_t Mode = 0;
    int32_t Scope = 0;
    int32_t ItemIndex = 0;
    const void* Entry = nullptr;  // the completion entry that selected this record; not owned
    std::string TypeName;
    std::string AliasText;
    std::string Text1, Text2, Text3;
    TIntArray MemberPath;
    int32_t PathPos = -1;
    TLangsVarInfRec* Rec = nullptr;
    int32_t TypeIndex = -1;
    uint32_t ObjectRef = 0;
    bool Global = false;
    bool Value = false;
    int32_t SegmentIndex = 0;
    int32_t Int1 = 0, Int2 = -1;
    IPtr<ILangsFileItems> SecondItems;
    int32_t SecondInt = -1;
    IPtr<ILangsFileItems> ThirdItems;
    int32_t ThirdInt = 0;
    TFileAndIndexRecArray Files;

    // The resolver's switches and marks. Of the fields above the resolver reads: Text the name
    // being resolved, Mode the bracket after it, Scope the file index in the completion scope,
    // TypeIndex the type-library index, ObjectRef the WMI connection, AliasText the link text (also
    // a WMI class path), Text1/Text2 the owner's type text and link text, Global the
    // declaration-only mark, Value the value mark, SegmentIndex the path step counter,
    // SecondItems/SecondInt the member found last, Int1 the scope range, Files the found places.
    bool FollowAlias = false;    // a name lookup follows an alias it finds
    bool HiddenToo = false;      // hidden items (0x1000000) count
    bool MemberLookup = false;   // a member lookup runs
    bool NoRecord = false;       // found places are not recorded
    bool AliasTarget = false;    // search the members of the alias target
    bool ResolvedAgain = false;  // the owner was found again: the member search starts over
    bool External = false;       // stands for an item of another file
    bool Chooser = false;        // the value's type is uncertain: member lists offer the type chooser
    bool Resolved = false;       // an alias was followed to this record
    uint8_t ExprFlag = 0;        // bit 17 of the expression flags
    // The scope range the library model entered (EnterScope): its index in Items' scopes and kind.
    int32_t ScopeRangeIndex = -1;
    uint8_t ScopeRangeKind = 0;
};

// Empties every field; TypeIndex, PathPos and the two integers named above -1. Always true.
bool ClearLangsLocateRec(TLangsLocateRec& rec);

}  // namespace orvik
