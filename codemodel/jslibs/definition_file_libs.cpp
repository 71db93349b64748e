// The definition files' models by full file name.
#include "codemodel/jslibs/definition_file_libs.h"

#include <mutex>
#include <utility>
#include <vector>

#include "foundation/files/files.h"

namespace orvik {

namespace {
// Keeps a table from definition file name to library class, behind one lock that each access
// takes. Names are compared with IsSameFileName in a linear scan, and registering a name again
// replaces its class instead of adding a second entry.
std::mutex GLock;
// Made on first use, so registration works even from another file's static initialiser.
std::vector<std::pair<std::string, TLangLibClass>>& Entries() {
    static std::vector<std::pair<std::string, TLangLibClass>> entries;
    return entries;
}
}  // namespace

void RegisterDefinitionFileLib(const std::string& fileName, TLangLibClass libClass) {
    std::lock_guard g(GLock);
    for (auto& e : Entries())
        if (IsSameFileName(e.first, fileName)) {
            e.second = libClass;
            return;
        }
    Entries().emplace_back(fileName, libClass);
}

bool FindDefinitionFileLib(const std::string& fileName, TLangLibClass& libClass) {
    std::lock_guard g(GLock);
    for (const auto& e : Entries())
        if (IsSameFileName(e.first, fileName)) {
            libClass = e.second;
            return true;
        }
    libClass = nullptr;
    return false;
}

void ClearDefinitionFileLibs() {
    std::lock_guard g(GLock);
    Entries().clear();
}

}  // namespace orvik
