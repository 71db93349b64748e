#include "editor/settings/word_delimiters.h"

#include "foundation/text/text_scan.h"

namespace orvik {

std::string GetWordDelimiters(int kind) {
    switch (kind) {
        case 1: return "()[],;{}<> =+*/%&#!|$";       // HTML, XML
        case 4: return "#.()[],;:{}<> =+*/%&!|$";      // CSS
        case 5: return "()[].,;:{}<> =+-*/%&#!|$";     // VBScript
        case 6: return "()[].,;:{}<> =+-*/%&#!|";      // the JavaScript family
        case 22: {
            // The default set, but a minus joins words.
            std::string s(DefaultWordDelims);
            s.erase(s.find('-'), 1);
            return s;
        }
        default: return std::string(DefaultWordDelims);
    }
}

}  // namespace orvik
