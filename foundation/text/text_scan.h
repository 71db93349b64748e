// Small text routines shared by the editor features, parsers and tools: tabs, line breaks, lines
// and line/column positions, tokens and words, quoted and bracketed sections, blanks, delimited
// item lists, padding and searches in character buffers.
//
// They work byte by byte on UTF-8 text: every byte from 128 up counts as a non-blank character.
// A "blank" is a byte from 1 to 32; a zero byte ends a buffer. Positions are 0-based byte offsets
// with std::string::npos for "none"; the line/column conversions keep the bases their flags choose.
#pragma once

#include "foundation/text/strings.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class TObject;
class TStringList;
struct TPoint;

// The delimiters used where a caller passes an empty set. The degree, section and acute-accent
// signs are UTF-8 characters and match only as whole characters, never by one of their bytes
// (those bytes also occur inside letters such as ç, ô and Cyrillic а and д).
extern const std::string_view DefaultWordDelims;

// True when Ch is at or below space, or is in Delims (the single-byte members of DefaultWordDelims
// when Delims is empty).
bool IsDelimiter(char ch, const TCharSet& delims);
// The byte length of the delimiter at the start of S (0 when S does not start with one); with an
// empty Delims this also matches the multi-byte signs of DefaultWordDelims.
size_t DelimiterLengthAt(std::string_view s, const TCharSet& delims);

// ---- String lists ----------------------------------------------------------------------------

// Adds S with Obj when S is not in List; when it is, puts S and Obj at its index unless NoReplace
// (a replaced object that the list owns is freed). With NoReplace and Report an existing S is
// reported through the error box. True when S was added or replaced.
bool ListAddOrReplace(TStringList& list, const std::string& s, TObject* obj, bool noReplace, bool report);
// Obj = the object stored with S (null when S is absent); true when it is not null.
bool ListFindObject(const TStringList& list, const std::string& s, TObject*& obj);
// Dest gets every string of Source (after clearing unless Append); true when Source had items.
bool CopyListStrings(const TStringList& source, TStringList& dest, bool append);

// ---- Lines and tabs --------------------------------------------------------------------------

// Line-break kinds: 0 = LF, 1 = CR LF, 2 = CR.
std::string LineBreakStr(int kind);  // CR LF for any other value
int LineBreakLength(int kind);
std::string LineBreakStrOf(std::string_view text);  // of the first line end; CR LF when none
// Every tab becomes TabWidth spaces (tab stops are not column-aligned); TabWidth <= 0 counts as 1.
std::string TabsToSpaces(std::string_view s, int tabWidth);
// Runs of TabWidth spaces become tabs; after a tab, a shorter run becomes a tab when it is longer
// than half a tab and is dropped otherwise; trailing spaces are dropped. Runs are counted from
// where they start, not by column.
std::string SpacesToTabs(std::string_view s, int tabWidth);

// The line that holds offset Index of Text: StartIdx (with FromLineStart the line's start, else
// Index) up to EndIdx (the line's end, exclusive). A line whose last non-blank is ContChar ('\0'
// for none) continues on the next line. Nothing (empty Line, both 0) when Index is outside Text.
void GetTextLineBounds(std::string_view text, size_t index, std::string& line, char contChar, bool fromLineStart,
                       size_t& startIdx, size_t& endIdx);
std::string GetTextLineAt(std::string_view text, size_t pos, bool fromLineStart);

enum : unsigned {
    lcZeroBased = 1,      // line and column numbers count from 0 (else from 1)
    lcIndexFromOne = 2,   // character indexes count from 1 (else from 0)
};
// Offset of (Line, Col) in Text; the column is clamped to the line's end. False (Index -1) when
// the line does not exist. CR LF and LF CR count as one line break; a zero byte ends the text.
bool LineColToCharIndex(std::string_view text, int line, int col, unsigned flags, int& index);
// The same for a point with X = column and Y = line; -1 when the line does not exist.
int LineColPointToCharIndex(std::string_view text, int x, int y, unsigned flags);
int LineColPointToCharIndex(std::string_view text, const TPoint& point, unsigned flags);
// Line and column of character index Index; an index up to one past the last character lies on
// the last line. False (both 0) when Index lies outside the text.
bool CharIndexToLineCol(std::string_view text, int& line, int& col, unsigned flags, int index);

std::string GetLeadingBlanks(std::string_view s);
// The offset of the first non-blank at or after Pos; 0 when there is none.
size_t IndentWidth(std::string_view s, size_t pos = 0);

// ---- Blanks ----------------------------------------------------------------------------------

// The first byte above space at Pos (after Pos when After); npos and a space when none.
size_t NextNonBlankPos(std::string_view s, char& ch, size_t pos = 0, bool after = false);
char FirstNonBlankCharFrom(std::string_view s, size_t pos);
size_t FirstNonBlankPos(std::string_view s);
char FirstNonBlankChar(std::string_view s);
// The last byte above space at Pos (before Pos when Before); a Pos past the end counts as the
// last byte. npos and a space when none.
size_t PrevNonBlankPos(std::string_view s, char& ch, size_t pos, bool before = false);
// The first byte above space at P, examining at most MaxCount + 1 bytes and stopping at a zero
// byte; null when none.
const char* NextNonBlankChar(const char* p, size_t maxCount);
char NextNonBlank(const char*& q, const char* p, size_t maxCount);  // '\0' (Q null) when none
bool IsNextNonBlank(const char* p, char ch);  // no limit
// The nearest byte before P, not before Begin, that is above space; null at a zero byte or when
// there is none.
const char* PrevNonBlankChar(const char* p, const char* begin);
char PrevNonBlank(const char*& q, const char* p, const char* begin);
bool IsPrevNonBlank(const char* p, const char* begin, char ch);
// Offset of the last non-blank of the first Len bytes of P (up to a zero byte); false (-1) when none.
bool PrevNonBlankOffset(const char* p, size_t len, int& offset);
bool IsBlankBuf(const char* p, size_t len);
bool IsBlankStr(std::string_view s);
std::string CollapseWhitespace(std::string_view s);
std::string ReplaceCharSet(std::string_view s, const TCharSet& chars);
// Walks P matching Text, skipping blanks of P that Text does not have at that point; the position
// after the last matched byte, or null when a non-blank differs or P ends first.
const char* MatchIgnoringBlanks(const char* p, std::string_view text);

// ---- Searching -------------------------------------------------------------------------------

// The N-th occurrence (N from 1) of Sub in S; overlapping occurrences count. Null / npos when
// there are fewer, for N below 1 and for an empty Sub.
const char* StrPosNth(const char* sub, const char* s, int n);
size_t PosNth(std::string_view sub, std::string_view s, int n);
// The first place in P where Len bytes equal Name's first Len bytes; null when none or Len is 0.
const char* StrLPos(const char* p, const char* name, size_t len);
const char* StrScanSet(const char* p, const TCharSet& chars);
bool FindCharIn(size_t& pos, char ch, std::string_view s);
size_t PosOfAnyChar(std::string_view s, std::string_view chars);
size_t PosInLowerCase(std::string_view sub, std::string_view s);  // Sub in lower case; ASCII folding of S

enum : unsigned { fsSkipBlanks = 2 };
// Searches the text at P for Pattern, examining at most MaxCount bytes and stopping at a zero
// byte. With fsSkipBlanks a blank of the text is skipped inside a match where the pattern does
// not have it. On success P is the first matched byte; on failure P is null. False and P
// unchanged when Pattern or P is null.
bool FindStrInBuf(const char* pattern, const char*& p, unsigned options, size_t maxCount);

enum : unsigned { soDown = 1, soMatchCase = 2, soWholeWord = 4 };
// Searches Buf from Start: forward (soDown) for the first match at or after Start, else backward
// for the last match that ends at or before Start. soWholeWord wants no letter, digit, "_" or
// non-ASCII byte on either side. Only case-sensitive search is supported: a call without
// soMatchCase raises Exception. Found is npos when there is no match.
bool FindInBuffer(std::string_view buf, size_t start, unsigned options, size_t& found, std::string_view pattern);
// FindInBuffer on S; without soMatchCase the search ignores case (UTF-8), and Pos still refers
// to S. Pos is npos when not found.
bool FindTextPos(std::string_view s, std::string_view pattern, size_t start, unsigned options, size_t& pos);

// What a scan met first: a stop character, a target character, or neither.
enum class TScanResult { None, Stopped, Found };
// Scans Text forward from Pos (Pos itself included) or backward from Pos - 1 down to 0. Pos is
// left on the last examined offset (on the stop or target character when one was met).
TScanResult ScanForCharSet(size_t& pos, std::string_view text, const TCharSet& targetChars,
                           const TCharSet& stopChars, bool backward);
TScanResult ScanStrForCharSet(std::string_view s, size_t& pos, const TCharSet& targetChars, bool backward,
                              const TCharSet& stopChars = {});
// Finds OpenCh and then CloseCh forward from Pos, or CloseCh and then OpenCh backward from
// Pos - 1. A repeat of the first character found restarts the pair; nesting is not counted.
// StartIdx is the offset of OpenCh, EndIdx the offset after CloseCh.
bool FindCharPair(size_t& startIdx, size_t& endIdx, std::string_view text, size_t pos, char closeCh, char openCh,
                  bool backward);
char ClosingBracket(char ch);  // ')' ']' '}' for '(' '[' '{', else '\0'

// ---- Tokens, words and enclosed text ---------------------------------------------------------

// The token at P: bytes up to the next delimiter (not consumed). With Quoted a double or single
// quote opens a section that runs to the same quote (included). With SkipLeading, blanks before
// the token are skipped (P moves past them). A non-blank delimiter at P gives an empty token.
// False when P stands on a zero byte.
bool NextToken(const char*& p, size_t& len, bool quoted, const TCharSet& delims, bool skipLeading);
// The first token of Text and its offset (empty and 0 when none).
void GetFirstToken(const std::string& text, std::string& token, size_t& offset, const TCharSet& delims,
                   bool skipLeading, bool quoted);
// The N-th token (N from 1; quotes kept, leading blanks skipped); true when it is not empty.
bool GetNthToken(const std::string& text, std::string& token, int n, const TCharSet& delims);
// The word at offset StartPos (0 .. length): StartPos and EndPos become its bounds (EndPos
// exclusive). LineMode takes only line breaks as the word's left bound and honours quotes. True
// when a word was found.
bool GetWordAtPos(const std::string& s, size_t& startPos, size_t& endPos, std::string& word,
                  const TCharSet& delims, bool lineMode);
// Moves P back to the first byte of the word before it (skipping delimiters right before P),
// not before Begin; true when the word is not empty (its length in Len).
bool PrevWordStart(const char*& p, size_t& len, const char* begin, const TCharSet& delims);
// After blanks P must stand on Open; S = the text up to the next Close and P moves past Close.
// False (P unchanged, S empty) otherwise, also when a zero byte comes before Close.
bool ExtractEnclosedFrom(const char*& p, char open, char close, std::string& s);
const char* ExtractEnclosed(char open, char close, const char* p, std::string& s);  // null on failure
// The pair of OpenCh/CloseCh around offset Pos (FindCharPair); Text holds the pair with both
// characters, or only what lies between them with ExcludeDelims.
bool ExtractBetweenChars(std::string_view s, std::string& text, char openCh, char closeCh, size_t pos,
                         bool backward, bool excludeDelims);
// What lies between the nearest Delims character before Pos (else the start of S) and the next
// CloseDelims (Delims when empty) character at or after Pos (else the end); true when not empty.
bool ExtractBetweenDelims(std::string_view s, std::string& text, size_t pos, const TCharSet& delims,
                          const TCharSet& closeDelims = {});
std::string RemoveOuterChars(std::string_view s, char first, char last);
std::string RemoveOuterChar(std::string_view s, char ch);
// Lower-cases (ASCII) the names of the tags in S ("<A HREF>" -> "<a HREF>"); "<!" and "<?" are left.
void LowerCaseTagNames(std::string& s);
// S without every "<...>" span; an unclosed "<" removes the rest.
std::string StripTags(std::string_view s);

// ---- Delimited item lists --------------------------------------------------------------------

// Items are read with NewDelimStringGetter over Delims (double quotes group).
bool ListHasItem(std::string_view list, std::string_view item, std::string_view delims);
void IncludeListItemVar(std::string& list, std::string_view item, std::string_view delims);
std::string IncludeListItem(std::string_view list, std::string_view item, std::string_view delims);
std::string ExcludeListItem(std::string_view list, std::string_view item, std::string_view delims);
size_t CountListItems(std::string_view list, std::string_view delims);
// Token = S up to the first byte of Delims, which is removed from S with it (all of S when none).
void CutToken(std::string& s, std::string_view delims, std::string& token);
// The parts that NewDelimStringGetter hands out with Options (dsPlain is set when QuoteChars is
// empty and cleared otherwise) and their start offsets; a text without parts gives one part, S
// itself, at offset 0.
void SplitStrWithPos(std::string_view s, std::string_view delims, std::vector<std::string>& parts,
                     std::vector<size_t>& positions, std::string_view quoteChars = "\"", uint8_t options = 0);
void SplitStr(std::string_view s, std::string_view delims, std::vector<std::string>& parts,
              std::string_view quoteChars = "\"", uint8_t options = 0);

// ---- Filling and conversions -----------------------------------------------------------------

// S filled with Ch up to Width: Align 1 before S, 2 after, 0 both sides with the missing count
// halved (an odd difference yields Width - 1). S when it is already as long.
std::string PadChars(char ch, std::string_view s, size_t width, int align);
std::string PadSpaces(std::string_view s, size_t width, int align);
// "1, 255,16" -> "01FF10" (the low byte of each decimal item); empty when an item is not an integer.
std::string ByteListToHex(std::string_view list);
// "01FF10" -> "1,255,16"; an odd last digit is ignored; empty when a pair is not hexadecimal.
std::string HexToByteList(std::string_view hex);
std::string DefaultIfEmpty(std::string_view s, std::string_view def);

}  // namespace orvik
