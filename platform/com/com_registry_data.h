// The content of the registry of our own, shared by the type-library and WMI layers.
#pragma once

#include <cstdint>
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
    bool Hidden = false;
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

struct TComRegistryData {
    std::vector<TComProgId> ProgIds;
    std::vector<TComLibrary> Libraries;
    std::vector<TWmiNamespace> Namespaces;
};

// The registry and the lock that guards it (and the handed-out records of both layers).
std::recursive_mutex& RegistryLock();
TComRegistryData& Registry();

bool SameText(const std::string& a, const std::string& b);
std::string UpperText(std::string s);
std::string TrimText(const std::string& s);
// Backslashes, one in front.
std::string NormaliseNamespace(const std::string& name);

const TComProgId* FindProgId(const std::string& id);
const TComLibrary* FindLibraryByName(const std::string& name);
const TComLibrary* FindLibraryByFile(const std::string& file);
const TWmiNamespace* FindNamespace(const std::string& name);
const TWmiClass* FindWmiClass(const std::string& nameSpace, const std::string& className);

// Each layer forgets what it handed out when the registry is replaced.
void ResetTypeLibRecords();
void ResetWmiConnections();

}  // namespace orvik::com
