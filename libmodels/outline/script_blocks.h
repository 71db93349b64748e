// The script blocks of an HTML text, for the code tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

struct TScriptletInfoRec {
    std::string Code;      // trimmed, without a CDATA wrapper
    std::string Src;
    std::string Language;  // "language" ("jScript" becomes "JavaScript"), else the part of "type" after "/"
    int32_t TagStart = 0, TagEnd = 0;  // the SCRIPT start tag (end exclusive)
    int32_t CodeStart = 0;             // offset of Code; the tag start for an external script
    int32_t CodeLength = 0;
    bool External = false;
};
using TScriptletInfoRecArray = std::vector<TScriptletInfoRec>;

// True when Text has at least one SCRIPT block.
bool ScanScriptBlocks(const std::string& text, TScriptletInfoRecArray& blocks);

}  // namespace orvik
