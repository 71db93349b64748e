// One property row of the property editors: a name, its value and where they lie in the text
// (0-based byte offsets, -1 for none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

struct TTVPropDataRec {
    std::string Name;
    std::string Value;
    int64_t NameStart = -1;
    int64_t ValueStart = -1;
    int64_t EndPos = -1;  // after the value
};
using TTVPropDataRecArray = std::vector<TTVPropDataRec>;

}  // namespace orvik
