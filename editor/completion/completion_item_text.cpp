// Builders and readers of the completion item text.
#include "editor/completion/completion_item_text.h"

namespace orvik {

const std::vector<int>& DefaultCompletionColumns() {
    static const std::vector<int> columns{55, 150};
    return columns;
}

std::string FormatCompletionItem(std::string_view name, std::string_view typeText, std::string_view description) {
    std::string s;
    // The extra 10 bytes are the codes: 4 for the name start, 5 for the name end with its space
    // and 1 for the description separator.
    s.reserve(name.size() + typeText.size() + description.size() + 10);
    s.append(CompletionNameStart).append(name).append(CompletionNameEnd).append(typeText);
    if (!description.empty()) s.append(CompletionDescriptionSeparator).append(description);
    return s;
}

std::string FormatCompletionItemEx(std::string_view kindText, std::string_view name, std::string_view typeText,
                                   std::string_view description) {
    std::string s(kindText);
    // The mark is written even for an empty kind text, so the name start never lies at position 0
    // here and CompletionItemHasKindText is true for each item built this way.
    s.append(CompletionColumnMark);
    s.append(FormatCompletionItem(name, typeText, description));
    return s;
}

std::string GetCompletionItemName(std::string_view item) {
    const size_t start = item.find(CompletionNameStart);
    if (start == std::string_view::npos) return std::string(item);
    const size_t from = start + CompletionNameStart.size();
    const size_t end = item.find(CompletionNameEnd, from);
    if (end == std::string_view::npos) return std::string(item.substr(from));
    return std::string(item.substr(from, end - from));
}

// With "|" standing for #5, "ab|cd|ef" becomes the item "abef" and the description "cd". Without a
// separator the item stays as it is and the description comes back empty.
void SplitCompletionItemDescription(std::string& item, std::string& description) {
    description.clear();
    const size_t first = item.find(kCompletionDescriptionCode);
    if (first == std::string::npos) return;
    description = item.substr(first + 1);
    item.resize(first);
    const size_t second = description.find(kCompletionDescriptionCode);
    if (second != std::string::npos) {
        // The tail has to be copied to the item before the resize below cuts it off the
        // description.
        item.append(description, second + 1, std::string::npos);
        description.resize(second);
    }
}

int CheckSmartKeyMode(int value, int defaultValue) {
    return value >= 0 && value <= 3 ? value : defaultValue;
}

std::string_view CompletionItemFromName(std::string_view item) {
    const size_t start = item.find(CompletionNameStart);
    return start == std::string_view::npos ? item : item.substr(start + CompletionNameStart.size());
}

bool CompletionItemMatches(std::string_view typed, std::string_view item) {
    const std::string_view name = CompletionItemFromName(item);
    // Keeps name[i] in range below. The name part runs to the end of the item, so the space of the
    // name end can match too: "foo " typed still finds the name "foo".
    if (name.size() < typed.size()) return false;
    for (size_t i = 0; i < typed.size(); ++i) {
        unsigned char a = (unsigned char)typed[i], b = (unsigned char)name[i];
        // Folds ASCII letters alone; the bytes of other UTF-8 characters must be equal.
        if (a >= 'A' && a <= 'Z') a += 32;
        if (b >= 'A' && b <= 'Z') b += 32;
        if (a != b) return false;
    }
    return true;
}

bool CompletionItemHasKindText(std::string_view item) {
    const size_t start = item.find(CompletionNameStart);
    return start != std::string_view::npos && start > 0;
}

}  // namespace orvik
