// Default completion-line formatters.
#include "codemodel/completion/completion_formatters.h"

namespace orvik {

namespace {
// Pads on the right to Width characters (UTF-8 characters, not bytes).
std::string PadRight(const std::string& s, size_t width) {
    // Counts lead bytes by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes but one
    // character. A text of width characters or more returns whole, which also keeps the unsigned
    // width - chars from wrapping.
    size_t chars = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= width ? s : s + std::string(width - chars, ' ');
}
}  // namespace

std::string DefaultFormatCompletionItemEx(const std::string& kindName, const std::string& name,
                                          const std::string& typeText, const std::string&) {
    // A kind name of 8 characters gets 12 spaces, so the name starts at column 20 and the type
    // text at 52.
    return PadRight(kindName, 20) + PadRight(name, 30) + "  " + typeText;
}

std::string DefaultFormatCompletionItem(const std::string& name, const std::string& typeText, const void*) {
    return PadRight(name, 30) + "  " + typeText;
}

// Constant initialization: both pointers are set before any dynamic initializer could call through
// them.
TFormatCompletionItemExProc FormatCompletionItemExProc = &DefaultFormatCompletionItemEx;
TFormatCompletionItemProc FormatCompletionItemProc = &DefaultFormatCompletionItem;

void SetDefaultCompletionFormatters() {
    FormatCompletionItemExProc = &DefaultFormatCompletionItemEx;
    FormatCompletionItemProc = &DefaultFormatCompletionItem;
}

}  // namespace orvik
