// COM type libraries over the registry of our own.
#include "platform/com/type_libraries.h"

namespace orvik {

TTypeLibNotify TypeLibNotify;
TComItemFormatter ComItemFormatter;

bool FindTypeLibInfo(const std::string&, int& index) {
    index = -1;
    return false;
}
bool GetTypeLibInfo(int, TTypeLibInfo& info, bool) {
    info = TTypeLibInfo();
    return false;
}
void GetTypeLibCoClassName(const std::string&, int, std::string& name) { name.clear(); }
void ListTypeLibTypes(int, TComList&, uint32_t) {}
void ListTypeLibTypeMembers(int, const std::string&, TComList&, uint32_t) {}
void GetTypeLibMemberSignature(int, const std::string&, const std::string&, uint32_t, std::string& text) { text.clear(); }
void GetTypeLibMemberType(int, const std::string&, const std::string&, std::string& typeText) { typeText.clear(); }
void GetTypeLibTypeDescription(int, const std::string&, std::string& text) { text.clear(); }
bool ListTypeLibMemberDetails(int, const std::string&, const std::string&, int, TComList&, uint32_t) { return false; }
bool DescribeTypeLibMember(int, const std::string&, const std::string&, TComMemberDescription&) { return false; }
void ReleaseAllTypeLibs() {}
int AddTypeLibInfo(const TTypeLibInfo&) { return -1; }
void ClearTypeLibInfos() {}

}  // namespace orvik
