// The languages the system knows (ICU's available locales), for the value lists of "lang"
// attributes: read once, whichever thread asks first, and kept for the life of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

class TStringListUTF8;

struct TLocaleRec {
    std::string Name;    // the language's display name in the user's language
    int32_t LCID = 0;    // ICU's Windows identifier (0 when it has none)
    std::string Iso639;  // the language code
    std::string Abbrev;  // the BCP 47 tag
};

// The records in enumeration order.
const std::vector<TLocaleRec>& GetLocaleList();
// Clears List and adds one entry per language (per locale with ByAbbrev): the code (Iso639, or
// Abbrev with ByAbbrev) and the language (Name before its "(", trimmed; the whole Name with
// ByAbbrev) as "code   language", or Format with the two "%s" filled in.
void FillLocaleList(TStringListUTF8& list, const std::string& format, bool byAbbrev);

}  // namespace orvik
