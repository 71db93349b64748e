// The pure parts of a self-test check: the expected value of a check line, the comparison of a
// found item with it (one message per difference), and the description of a type-library member
// read from its hint.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// "Kind;ReturnType;Params;ChildCount": an empty part is not compared; ChildCount -1 is not.
struct TSelfTestExpected {
    std::string Kind;
    std::string ReturnType;
    std::string Params;
    int ChildCount = -1;
};
TSelfTestExpected ParseExpectedValue(const std::string& value);
// The whole value as a number; -1 when it is not one.
int ExpectedCount(const std::string& value);

// What a check compares of the item it found.
struct TSelfTestFound {
    uint8_t Kind = 0;
    std::string KindName;  // the display word of Kind
    std::string TypeText;
    std::string Params;
    int ChildCount = 0;
};

// The kind a word of an expected value names (any letter case); 0 for a word that names none.
uint8_t KindOfWord(const std::string& word);
// Appends the difference messages for Name.
void CompareFound(const std::string& name, const TSelfTestFound& found, const TSelfTestExpected& expected,
                  bool caseSensitive, std::vector<std::string>& messages);

// A type-library member's description from its hint: "kind name(params) : type - help".
// False for an empty hint.
bool FoundFromHint(const std::string& hint, TSelfTestFound& found);

// The parts of a check key: Sign is '#', '@', '$', '>' or 0 for a plain name; a "<file>" right
// after the sign (a plain key: at its start) goes to FileName and is cut from Name.
struct TSelfTestKey {
    char Sign = 0;
    std::string FileName;
    std::string Name;
};
TSelfTestKey SplitCheckKey(const std::string& key);

// The ">" search texts of a key and the check after its "|" (empty when there is none).
void SplitSearchKey(const std::string& key, std::vector<std::string>& texts, std::string& rest);

}  // namespace orvik
