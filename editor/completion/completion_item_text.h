// The completion item text: one string per completion entry, whose characters #1..#5 are codes
// (colour, style, marks, description separator) and whose other characters are shown. The builders
// that every completion provider uses and the readers of the popup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// #1 r g b and #2 r g b: text colour. #3 letter: style. #4 letter: mark. #5: description separator.
inline constexpr char kCompletionColorCode = '\x01';
inline constexpr char kCompletionColorCode2 = '\x02';
inline constexpr char kCompletionStyleCode = '\x03';
inline constexpr char kCompletionMarkCode = '\x04';
inline constexpr char kCompletionDescriptionCode = '\x05';

inline constexpr std::string_view CompletionNameStart = "\x04I\x03" "B";
inline constexpr std::string_view CompletionNameEnd = " \x04i\x03" "b";
inline constexpr std::string_view CompletionBoldOn = "\x03" "B";
inline constexpr std::string_view CompletionBoldOff = "\x03" "b";
inline constexpr std::string_view CompletionColumnMark = "\x04" "C";
inline constexpr std::string_view CompletionDescriptionSeparator = "\x05";

// Column positions (pixels) of the script languages' completion.
const std::vector<int>& DefaultCompletionColumns();

std::string FormatCompletionItem(std::string_view name, std::string_view typeText, std::string_view description);
std::string FormatCompletionItemEx(std::string_view kindText, std::string_view name, std::string_view typeText,
                                   std::string_view description);
// The text between the first name start and the first name end behind it; the whole item without
// a name start, everything behind the start without a name end.
std::string GetCompletionItemName(std::string_view item);
// Item loses its description (between the first and a second #5); a tail behind a second #5 stays
// in Item.
void SplitCompletionItemDescription(std::string& item, std::string& description);
// Value when it lies in 0..3, else Default.
int CheckSmartKeyMode(int value, int defaultValue);

// The item without everything up to and including its name start (the whole item without one).
std::string_view CompletionItemFromName(std::string_view item);
// True when the first characters of the item's name part equal Typed, ASCII letters compared
// without regard to case.
bool CompletionItemMatches(std::string_view typed, std::string_view item);
// True when the item has kind text in front of its name (its name start is not at its beginning).
bool CompletionItemHasKindText(std::string_view item);

}  // namespace orvik
