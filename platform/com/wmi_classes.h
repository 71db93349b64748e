// WMI classes as the completion resolver sees them, read from the registry of our own
// (com_registry.h) instead of a WMI service. Namespace indexes are positions in the list of
// namespaces ever connected; they stay valid for the whole run. List operations append.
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
// Drops the connections of a thread; the main thread's namespaces keep their indexes.
void ReleaseWbemConnection(std::thread::id threadId);

}  // namespace orvik
