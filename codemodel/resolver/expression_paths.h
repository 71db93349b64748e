// Expression texts as member-access paths ('a.b(x)[0].c'), resolving one segment of such a path,
// binding a reference item to its declaration, and small text helpers the scanners share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

struct TLangsItemInfo;
struct TLangsLocateRec;

// Flags of ResolveExpression.
enum : uint32_t {
    reUsePath = 0x8,         // use the context's path, do not parse Text (ignored on a fresh path)
    reKeepAnswer = 0x10,     // a positive answer stands even when nothing was located
    reNoFreshPath = 0x20,    // never take a fresh path
    reFreshPath = 0x10000,   // always take a fresh path
    reLocateFlag = 0x20000,  // copied into the locate record
    rePathFlag = 0x40000,    // copied into the path
};

// Fills the context's current path from Text; with NoBrackets a call or index bracket fails.
bool ParseExpressionPath(const std::string& text, TLangsItemInfo& itemInfo, bool noBrackets);
// Resolves segment SegmentIndex (-1: the last) of Text (or of the context's path) to the located
// item. Pos -2 stays at the context's position. LocateRec, when given, is filled instead of the
// context's own record.
bool ResolveExpression(const std::string& text, TLangsItemInfo& itemInfo, int32_t fileIndex, int32_t pos,
                       int32_t segmentIndex, TLangsLocateRec* locateRec, uint32_t flags);
// Binds item ItemIndex of the context's store, an item that refers to a name, to the declaration
// of that name (definition kind 2).
void ResolveItemDeclaredType(TLangsItemInfo& itemInfo, int32_t itemIndex);

// Every maximal run of characters above blank without a character of Delims.
void SplitWords(const std::string& text, std::vector<std::string>& list, const std::string& delims);
// The text between the first '(' and the first ')' after it, given back in parentheses when not
// empty; false (Args empty) without such a pair.
bool GetParenthesizedText(const std::string& text, std::string& args);
// Drops Count characters, then blanks and Chars, from the front of S, counting them into Pos.
bool AdvanceText(std::string& s, int32_t count, int32_t& pos, const std::string& chars);
// The next token of S delimited by Delims, removed from S with what stands before it.
bool TakeNextToken(std::string& s, int32_t& pos, std::string& token, bool skipAfter, const std::string& delims);
// S without quote characters at either end.
void TrimQuotes(const std::string& s, std::string& result);

}  // namespace orvik
