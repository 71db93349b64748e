// The registry of our own.
#include "platform/com/com_registry.h"

namespace orvik {

bool LoadComRegistry(const std::string&, std::string& error) {
    error = "not available";
    return false;
}
bool LoadComRegistryFile(const std::string&, std::string& error) {
    error = "not available";
    return false;
}
void ClearComRegistry() {}

}  // namespace orvik
