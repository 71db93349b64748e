// The system locale list on ICU.
#include "libmodels/markup/locale_list.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <set>

#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Reads ICU's available locales into records and formats them as lines for a string list. The
// records sit in a function-local static of GetLocaleList, so ReadLocales runs on the first
// request only and the display names stay in the default locale of that moment. FillLocaleList
// walks the records and passes a code and a language name to Formatted.
std::vector<TLocaleRec> ReadLocales() {
    std::vector<TLocaleRec> list;
    const icu::Locale display = icu::Locale::getDefault();
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        const char* id = uloc_getAvailable(i);
        icu::Locale locale(id);
        icu::UnicodeString name;
        locale.getDisplayName(display, name);
        TLocaleRec rec;
        name.toUTF8String(rec.Name);
        if (rec.Name.empty()) continue;
        rec.LCID = int32_t(uloc_getLCID(id));
        rec.Iso639 = locale.getLanguage();
        char tag[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        uloc_toLanguageTag(id, tag, sizeof tag, false, &status);
        // A failed conversion leaves Abbrev empty, but the record is still kept.
        if (U_SUCCESS(status)) rec.Abbrev = tag;
        list.push_back(std::move(rec));
    }
    return list;
}

std::string Formatted(const std::string& format, const std::string& code, const std::string& language) {
    if (format.empty()) return code + "   " + language;
    std::string out;
    int arg = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            // The first "%s" takes the code, the second the language, and further ones vanish: "%s
            // (%s)" with de and German gives "de (German)".
            out += arg == 0 ? code : arg == 1 ? language : std::string();
            ++arg;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

const std::vector<TLocaleRec>& GetLocaleList() {
    // Made once, whichever thread asks first (a function-local static is initialised once).
    static const std::vector<TLocaleRec> list = ReadLocales();
    return list;
}

void FillLocaleList(TStringListUTF8& list, const std::string& format, bool byAbbrev) {
    list.Clear();
    std::set<std::string> given;
    for (const TLocaleRec& rec : GetLocaleList()) {
        std::string code, language;
        if (byAbbrev) {
            code = rec.Abbrev;
            language = rec.Name;
        } else {
            code = rec.Iso639;
            // The first locale of a language code wins; later ones with the same code are skipped.
            if (!given.insert(code).second) continue;
            // Without a "(" find gives npos and the whole name stays; "German (Austria)" becomes
            // "German".
            language = Trim(rec.Name.substr(0, rec.Name.find('(')));
        }
        list.Add(Formatted(format, code, language));
    }
}

}  // namespace orvik
