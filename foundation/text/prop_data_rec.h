// One property row of the property editors: a name, its value and where they lie in the text
// (0-based byte offsets of the editor's UTF-8 text, -1 for "not in the text").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

struct TTVPropDataRec {
    std::string Name;
    std::string Value;
    int32_t PropId = 0;       // a category carries minus its index
    int32_t ValueIndex = -2;  // -2 after a refresh, -1 for a sub-property not matched yet
    int32_t ValueKind = 0;    // 1: a colour ("#..." is valid)
    int32_t Spare = 0;
    int64_t DeclStart = -1;
    int64_t ValueStart = -1;
    int64_t DeclEnd = -1;  // after the value
    bool IsBoolean = false;
};
using TTVPropDataRecArray = std::vector<TTVPropDataRec>;

}  // namespace orvik
