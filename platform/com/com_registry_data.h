// The content of the registry of our own, shared by the type-library and WMI layers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik::com {

struct TComParam {
    std::string Name, Type;
    bool Optional = false;
};

struct TComMember {
    std::string Name;
    uint8_t Invoke = 1;  // 1 method, 2 property get, 4 property put
    std::vector<TComParam> Params;
    std::string Result;
    std::string Doc;
    // Members a library keeps from scripts: none of them is listed or looked up.
    bool Hidden = false, Restricted = false, NonBrowsable = false;
    bool Browsable() const { return !Hidden && !Restricted && !NonBrowsable; }
};

struct TComConstant {
    std::string Name, Value;
};

struct TComType {
    std::string Name;
    uint8_t Kind = 3;
    std::string Doc;
    std::vector<TComMember> Members;
    std::vector<std::string> Implements;
    std::vector<TComConstant> Constants;
};

struct TComLibrary {
    std::string Name, File, Guid, Description;
    std::vector<TComType> Types;
    // The GUIDs of the library's interfaces (a library is also found through one of them).
    std::vector<std::string> Interfaces;
};

struct TComProgId {
    std::string Id, Library, ClassName;
};

struct TWmiProperty {
    std::string Name, Type, Description;
    std::vector<std::string> ValueMap;
};

struct TWmiMethod {
    std::string Name, Description;
    std::vector<TComParam> In, Out;
};

struct TWmiClass {
    std::string Name, Description;
    std::vector<TWmiProperty> Properties;
    std::vector<TWmiMethod> Methods;
};

struct TWmiNamespace {
    std::string Name;  // normalised: backslashes, one in front
    std::vector<TWmiClass> Classes;
};

// Libraries and namespaces are shared: a loaded library or a connected namespace keeps its data
// while a new registry is loaded.
struct TComRegistryData {
    std::vector<TComProgId> ProgIds;
    std::vector<std::shared_ptr<const TComLibrary>> Libraries;
    std::vector<std::shared_ptr<const TWmiNamespace>> Namespaces;
};

// The registry and the lock that guards it. It is taken last and held briefly: the layers take
// their own locks first.
std::recursive_mutex& RegistryLock();
TComRegistryData& Registry();

bool SameText(const std::string& a, const std::string& b);
std::string UpperText(std::string s);
std::string TrimText(const std::string& s);
// Backslashes, one in front.
std::string NormaliseNamespace(const std::string& name);

// Lookups; each takes the registry lock for itself.
bool FindProgId(const std::string& id, TComProgId& progId);
std::shared_ptr<const TComLibrary> FindLibraryByName(const std::string& name);
std::shared_ptr<const TComLibrary> FindLibraryByFile(const std::string& file);
// The library one of whose interfaces has that GUID.
std::shared_ptr<const TComLibrary> FindLibraryByInterface(const std::string& guid);
std::shared_ptr<const TWmiNamespace> FindNamespace(const std::string& name);
const TWmiClass* FindWmiClass(const TWmiNamespace& nameSpace, const std::string& className);

// UTF-8 <-> UTF-16 for the wide forms of the entry points.
std::u16string Utf8ToUtf16(const std::string& s);
std::string Utf16ToUtf8(const std::u16string& s);

// Each layer forgets what it handed out when the registry is replaced.
void ResetTypeLibRecords();
void ResetWmiConnections();

}  // namespace orvik::com
