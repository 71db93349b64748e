// WMI classes as the completion resolver sees them, read from the registry of our own
// (com_registry.h) instead of a WMI service. Connections are kept per thread: the main thread's
// item comes first (made with the list, which connects "\root\CIMV2", so that namespace is index
// 0) and its namespaces are the master list whose positions are the namespace indexes; every other
// thread's array holds the same namespaces at the same positions with connections of its own. A
// "connection" is a namespace the registry knows. The UTF-8 list operations append; their UTF-16
// forms clear their list first.
#pragma once

#include "platform/com/type_libraries.h"

#include <cstdint>
#include <string>
#include <thread>

namespace orvik {

// Splits a "winmgmts:" moniker: the namespace (no leading backslash), the class name of the
// object path and the type name ("ISWbemServices" without an object path, else "ISWbemObject").
void ParseWmiMoniker(const std::string& moniker, std::string& nameSpace, std::string& className,
                     std::string& typeName);
// Connects the calling thread to a namespace the registry knows; its index. False and 0 for an
// empty or unknown namespace.
bool ConnectWbemNamespace(const std::string& nameSpace, int& index);
// The class name of an object path: the text before the first '.' or '=' outside quotes, trimmed.
void GetWmiClassName(const std::string& path, std::string& className);
// Property entries: flag 0x10 completion entries, 1 kind name first, 4 ": " and the type.
void ListWmiClassProperties(int index, const std::string& className, TComList& list, uint32_t flags);
// Method entries: flag 0x40 no name, 0x10 completion entries, 1 kind name first, 2 parameter
// types, 4 the return part.
void ListWmiClassMethods(int index, const std::string& className, TComList& list, uint32_t flags);
void GetWmiMethodSignature(int index, const std::string& className, const std::string& methodName, uint32_t flags,
                           std::string& text);
// The return type of a method or the type of a property.
void GetWmiMemberType(int index, const std::string& className, const std::string& memberName,
                      std::string& typeName);
// What the class says of a property or method, for a hint; false when neither exists.
bool DescribeWmiClassMember(int index, const std::string& className, const std::string& memberName,
                            TComMemberDescription& description);
void ListWmiPropertyValueMap(int index, const std::string& className, const std::string& propertyName,
                             TComList& list);
// Drops the connections of a thread: the main thread's namespaces stay (their indexes stay
// valid), another thread's item goes.
void ReleaseWbemConnection(std::thread::id threadId);
// The namespace of index Index for the calling thread, connected now when it was released. False
// on a thread that never connected, for an index beyond its array, and when the connection fails.
bool GetWbemServices(int index, std::string& nameSpace);
// The thread whose item is the master list; by default the thread that started the program.
void SetWmiMainThread(std::thread::id id);

// ---- the UTF-16 forms ----
void ParseWmiMonikerW(const std::u16string& moniker, std::u16string& nameSpace, std::u16string& className,
                      std::u16string& typeName);
bool ConnectWbemNamespaceW(const std::u16string& nameSpace, int& index);
void GetWmiClassNameW(const std::u16string& path, std::u16string& className);
void ListWmiClassPropertiesW(int index, const std::u16string& className, TComWideList& list, uint32_t flags);
void ListWmiClassMethodsW(int index, const std::u16string& className, TComWideList& list, uint32_t flags);
void GetWmiMethodSignatureW(int index, const std::u16string& className, const std::u16string& methodName,
                            uint32_t flags, std::u16string& text);
void GetWmiMemberTypeW(int index, const std::u16string& className, const std::u16string& memberName,
                       std::u16string& typeName);
bool DescribeWmiClassMemberW(int index, const std::u16string& className, const std::u16string& memberName,
                             TComMemberDescription& description);
void ListWmiPropertyValueMapW(int index, const std::u16string& className, const std::u16string& propertyName,
                              TComWideList& list);

}  // namespace orvik
