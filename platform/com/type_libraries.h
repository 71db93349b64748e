// COM type libraries as the completion resolver sees them. There is no COM here: the libraries,
// their types and members and the ProgIDs that name them come from a registry of our own
// (com_registry.h), filled from JSON. At program start the registry is empty, so every ProgID is
// unknown and the resolver treats such objects as untyped.
//
// Library indexes are handed out on first use of a ProgID and stay valid for the whole run; -1
// means none. All names compare without regard to case. List operations append to the caller's
// list and never clear it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// One entry of a list a COM or WMI operation fills: the text and the number stored with it
// (1 for a type-library member, 2 for a WMI member, the type kind for a type, 0 for a constant).
struct TComListEntry {
    std::string Text;
    intptr_t Object = 0;
};
using TComList = std::vector<TComListEntry>;
// The same in UTF-16, for the wide forms of the entry points.
struct TComWideListEntry {
    std::u16string Text;
    intptr_t Object = 0;
};
using TComWideList = std::vector<TComWideListEntry>;

// Type kinds, as the libraries report them.
enum : uint8_t {
    tkEnum = 0, tkRecord = 1, tkModule = 2, tkInterface = 3, tkDispatch = 4, tkCoClass = 5, tkAlias = 6,
    tkUnion = 7, tkMax = 8
};

// The record of one loaded library.
struct TTypeLibInfo {
    std::string ProgID;       // the ProgID under which the library was first found
    std::string FileName;     // the library's file
    std::string LibID;        // the library GUID text, upper case
    std::string Description;  // the library's description
    std::string Aliases;      // comma text of "alias=type" pairs
    bool Loaded = false;      // the library is loaded (false after ReleaseAllTypeLibs)
    // Owned by the load hook (TypeLibNotify); this layer never reads them.
    int32_t LinkedFlag = 0;
    std::shared_ptr<void> LinkedObject;
};

// Called with (record, 1) right after a library was loaded into a record and with (record, 2)
// right before a record's library is released. Unset until the code model sets it.
using TTypeLibNotify = std::function<void(TTypeLibInfo& info, uint8_t event)>;
extern TTypeLibNotify TypeLibNotify;

// Turns a member name into a completion entry (kind, name, type, description); installed by the
// code model. Unset: the plain name.
using TComItemFormatter = std::function<std::string(const std::string& kind, const std::string& name,
                                                    const std::string& type, const std::string& description)>;
extern TComItemFormatter ComItemFormatter;

// Finds or loads the library behind a ProgID; Index -1 and false when the ProgID is unknown.
bool FindTypeLibInfo(const std::string& progId, int& index);
// A copy of record Index; with Load a released record is loaded again first. False and a cleared
// record for an index outside the list.
bool GetTypeLibInfo(int index, TTypeLibInfo& info, bool load = false);
// The name of the class of the ProgID in library LibIndex; empty when unknown.
void GetTypeLibCoClassName(const std::string& progId, int libIndex, std::string& name);
// The default interface of the ProgID's class in library LibIndex (its first interface); empty
// when unknown.
void GetProgIdDefaultType(const std::string& progId, int libIndex, std::string& typeName);
// Flag 2 keeps only dispatch types; flag 1 appends " - " and the kind name.
void ListTypeLibTypes(int libIndex, TComList& list, uint32_t flags);
// The members of a type (a class stands for its first interface). Flags: 0x20 only members whose
// result is an object, 0x10 completion entries, 1 kind name first, 2/4/0x40 as for signatures.
void ListTypeLibTypeMembers(int libIndex, const std::string& typeName, TComList& list, uint32_t flags);
// Signature flags: 2 parameter types, 4 result type, 0x40 no parameter names.
void GetTypeLibMemberSignature(int libIndex, const std::string& typeName, const std::string& memberName,
                               uint32_t flags, std::string& text);
// The result type of a member; empty when the library does not know it.
void GetTypeLibMemberType(int libIndex, const std::string& typeName, const std::string& memberName,
                          std::string& typeText);
void GetTypeLibTypeDescription(int libIndex, const std::string& typeName, std::string& text);
// The constants of the enumeration type of parameter ParamIndex (-1: the result) of a member.
// Flag 8 completion entries, 2 the value after two blanks, 1 "const  " first. True when any.
bool ListTypeLibMemberDetails(int libIndex, const std::string& typeName, const std::string& memberName,
                              int paramIndex, TComList& list, uint32_t flags);

// What the library says of one member, for a hint.
struct TComMemberDescription {
    uint8_t ItemKind = 0;     // 10 property, 9 method
    std::string ResultType;
    bool HasParams = false;
    std::string Hint;
    std::string HelpText;
};
// False (and nothing filled) when the type or member is unknown. An empty TypeName takes the type
// named like the member.
bool DescribeTypeLibMember(int libIndex, const std::string& typeName, const std::string& memberName,
                           TComMemberDescription& description);

// Releases every loaded library; records and cached ProgIDs stay and reload on next use.
void ReleaseAllTypeLibs();

// ---- the UTF-16 forms ----
bool FindTypeLibInfoW(const std::u16string& progId, int& index);
void GetTypeLibCoClassNameW(const std::u16string& progId, int libIndex, std::u16string& name);
void ListTypeLibTypesW(int libIndex, TComWideList& list, uint32_t flags);
void ListTypeLibTypeMembersW(int libIndex, const std::u16string& typeName, TComWideList& list, uint32_t flags);
void GetTypeLibMemberSignatureW(int libIndex, const std::u16string& typeName, const std::u16string& memberName,
                                uint32_t flags, std::u16string& text);
void GetTypeLibMemberTypeW(int libIndex, const std::u16string& typeName, const std::u16string& memberName,
                           std::u16string& typeText);
void GetTypeLibTypeDescriptionW(int libIndex, const std::u16string& typeName, std::u16string& text);
bool ListTypeLibMemberDetailsW(int libIndex, const std::u16string& typeName, const std::u16string& memberName,
                               int paramIndex, TComWideList& list, uint32_t flags);
bool DescribeTypeLibMemberW(int libIndex, const std::u16string& typeName, const std::u16string& memberName,
                            TComMemberDescription& description);
// The wide list of a UTF-8 one and back (the UTF-8 form appends).
void AppendWideList(const TComList& from, TComWideList& to);
void AppendList(const TComWideList& from, TComList& to);

// At most this many names are read of one member: its name and 63 parameters.
inline constexpr size_t MaxMemberNames = 64;

// Adds a record that no registry library backs (an object model's own); its index.
int AddTypeLibInfo(const TTypeLibInfo& info);
// Forgets every record and cached ProgID (tests; the registry itself stays).
void ClearTypeLibInfos();

}  // namespace orvik
