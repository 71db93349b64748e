// The caret-context record of a lookup context: what the caret stands in (member path, open
// calls and argument, last assignment, object literal, keywords), and the saved state of one
// open call.
//
// Positions are 0-based offsets into the statement text; -1 means none.
#pragma once

#include "foundation/core/types.h"
#include "foundation/lists/string_lists.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// One open call (or index group) around the caret.
struct TLangsParamsInf {
    std::string SegmentsText;      // Segments of the enclosing expression, as comma text
    std::string BracketIndexes;    // indexes of those segments that carry a bracket, comma-separated
    std::string DotPositionsText;  // DotPositions as comma-separated integers
    std::string ObjectName;        // the segment before the called name
    char PrevBracket = '\0';
    int32_t PrevBracketPos = -1;
    std::string CallName;          // the word before the opening bracket
    std::string Args;              // PrevArgs of the enclosing call
    int32_t ArgIndex = 0;          // ArgIndex of the enclosing call
    bool ImplicitCall = false;     // opened by a blank after a name, not by a bracket
    int32_t OpenPos = -1;          // where the group's opening bracket stands
};
using TLangsParamsInfArray = std::vector<TLangsParamsInf>;

struct TLangsDefInfoRec {
    TLangsDefInfoRec();
    TLangsDefInfoRec(const TLangsDefInfoRec&) = delete;
    TLangsDefInfoRec& operator=(const TLangsDefInfoRec&) = delete;

    bool AfterOperator = false;    // '<', '=' or '>' before the caret outside parentheses
    char PrevBracket = '\0';       // bracket after the segment held in ObjectName
    char Bracket = '\0';           // bracket after the current word (or the group just closed)
    char OperatorBracket = '\0';   // PrevBracket at the last assignment or comparison
    int32_t PrevBracketPos = -1;   // BracketPos of the segment held in ObjectName
    int32_t BracketPos = -1;       // the offset after the bracket of Bracket
    std::string ObjectName;        // the segment before the final dot
    std::string Word;              // the word at the caret; "[]" or "{}" after a closed group
    std::string AssignName;        // left side of the last assignment: its last segment
    std::string AssignObject;      // ... and the segment before it
    std::string Keyword;           // the last keyword met
    std::string FirstKeyword;      // the first keyword of the statement
    bool EmptyDotSegment = false;  // the last dot followed no word, and no word followed it yet
    std::string PropertyName;      // the word before the last ':'
    std::string PropertyPath;      // the enclosing object literals' property names, '.'-joined
    int32_t ObjectDepth = 0;
    std::string PrevArgs;          // arguments before the current one, ','-joined
    std::string PresetType;        // a type given from elsewhere; the scanner leaves it alone
    int32_t PresetTypeLib = -1;
    int32_t WordStart = -1;
    int32_t WordEnd = -1;          // the offset after the word
    bool IsKeyword = false;        // the last complete word before the caret is a keyword
    int32_t CallDepth = 0;
    int32_t ArgIndex = 0;          // 1-based number of the argument at the caret
    int32_t BracketOpenPos = -1;   // the last opening bracket met
    bool InIndexArg = false;       // inside '[' ']' within a call's parentheses
    TLangsParamsInfArray CallStack;  // element 0 is a base entry that is never popped
    TStringListUTF8 Segments;        // object: the bracket the segment carried, or 0
    TStringListUTF8 AssignSegments;  // Segments at the last '='
    TIntArray DotPositions;          // per segment: -1, or the offset after its opening bracket
};

// Empties every text and list, zeroes the numbers and flags, sets the positions and
// PresetTypeLib to -1, and leaves a CallStack of one zeroed entry.
void ClearDefInfo(TLangsDefInfoRec& rec);

}  // namespace orvik
