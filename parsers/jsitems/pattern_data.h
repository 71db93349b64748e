// The data of one destructuring declaration: which declared item takes which member of the value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/base.h"
#include "foundation/text/json.h"

namespace orvik {

class ILangsFileItems;

struct TPatternBinding {
    int32_t Item = -1;               // the declared item; -1 once bound
    std::string Key;                 // the member's name in the value
    std::vector<std::string> Path;   // further member names of a nested pattern
};

class TIObjectPatternData : public TInterfacedObject {
public:
    std::vector<TPatternBinding> Records;
    IPtr<TJsonValue> Declarator;
    IPtr<TJsonValue> Body;  // the kind-9 scope's body: the declarator's value
    int32_t SourceIndex = -1;
    IPtr<ILangsFileItems> Items;
};

}  // namespace orvik
