// The process-wide list of loaded COM type libraries, as far as type references need it: the
// object models fill it; here it is a plain list under a lock.
#pragma once

#include "foundation/core/base.h"

#include <string>

namespace orvik {

struct TTypeLibInfo {
    std::u16string Texts[5];  // the first is the program id
    std::string Extra;
    IPtr<IInterface> TypeLib;
};

bool GetTypeLibInfo(int index, TTypeLibInfo& info, bool flag = false);
bool FindTypeLibInfo(const std::string& progId, int& index);
// Appends a record; its index.
int AddTypeLibInfo(const TTypeLibInfo& info);
void ClearTypeLibInfos();

}  // namespace orvik
