// The type-library list.
#include "codemodel/libraries/type_library_list.h"

#include "foundation/text/strings.h"

#include <mutex>
#include <vector>

namespace orvik {

namespace {
// Holds the type libraries in one list behind one lock, both made on first use so that start-up
// code of other units can call in. A library is known by its index, which holds until the list is
// cleared; readers get a copy of the entry, made under the lock.
std::mutex& ListLock() {
    static std::mutex m;
    return m;
}
std::vector<TTypeLibInfo>& List() {
    static std::vector<TTypeLibInfo> list;
    return list;
}
}  // namespace

bool GetTypeLibInfo(int index, TTypeLibInfo& info, bool) {
    std::lock_guard lock(ListLock());
    if (index < 0 || size_t(index) >= List().size()) return false;
    info = List()[size_t(index)];
    return true;
}

bool FindTypeLibInfo(const std::string& progId, int& index) {
    std::u16string id = UTF8ToWide(progId);
    std::lock_guard lock(ListLock());
    for (size_t i = 0; i < List().size(); ++i)
        if (List()[i].Texts[0] == id) {
            index = int(i);
            return true;
        }
    index = -1;
    return false;
}

int AddTypeLibInfo(const TTypeLibInfo& info) {
    std::lock_guard lock(ListLock());
    // Equal entries are not merged; FindTypeLibInfo answers with the first.
    List().push_back(info);
    return int(List().size() - 1);
}

void ClearTypeLibInfos() {
    std::lock_guard lock(ListLock());
    List().clear();
}

}  // namespace orvik
