// WMI classes over the registry of our own.
#include "platform/com/wmi_classes.h"

namespace orvik {

void ParseWmiMoniker(const std::string&, std::string& nameSpace, std::string& className, std::string& typeName) {
    nameSpace.clear();
    className.clear();
    typeName.clear();
}
bool ConnectWbemNamespace(const std::string&, int& index) {
    index = 0;
    return false;
}
void GetWmiClassName(const std::string&, std::string& className) { className.clear(); }
void ListWmiClassProperties(int, const std::string&, TComList&, uint32_t) {}
void ListWmiClassMethods(int, const std::string&, TComList&, uint32_t) {}
void GetWmiMethodSignature(int, const std::string&, const std::string&, uint32_t, std::string& text) { text.clear(); }
void GetWmiMemberType(int, const std::string&, const std::string&, std::string& typeName) { typeName.clear(); }
bool DescribeWmiClassMember(int, const std::string&, const std::string&, TComMemberDescription&) { return false; }
void ListWmiPropertyValueMap(int, const std::string&, const std::string&, TComList&) {}
void ReleaseWbemConnection(std::thread::id) {}

}  // namespace orvik
