// The event-style XML scanner: walks markup once, keeps the current token (tag, attribute,
// value, comment, CDATA) and calls the owner's handler at each one; it also answers which tag
// and attribute a position lies in and which element encloses a position. Not a validating
// parser. Positions are 0-based byte offsets into the scanned text, spans end-exclusive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/base_classes.h"

namespace orvik {

class TStringListUTF8;
struct THtmlTagLists;

struct TAttrValueRec {
    std::string Value;
    size_t NameStart = 0;
    size_t NameEnd = 0;
    size_t ValueStart = 0;
    size_t ValueEnd = 0;
};
using TAttrValueRecArray = std::vector<TAttrValueRec>;

// Token kinds; callers compare the numbers.
enum : uint8_t {
    tkSlashClose = 0,  // ParseTagAt's position is the ">" of a "/>"
    tkTagName = 1,
    tkTagComplete = 2,
    tkAttrNoValue = 3,
    tkAttrValue = 4,
    tkComment = 5,
    tkNothing = 6,
    tkCData = 7,
    tkRaw = 8,
};
// Raw sub-kinds of the HTML scanner.
enum : uint8_t { rkServerBlock = 8, rkScript = 9, rkStyle = 10 };

// Where a scan is: the token handler sees BeforeFirst and AfterLast once each around the tokens.
enum class TScanState : uint8_t { BeforeFirst, Scanning, AfterLast };

class TXmlParser : public TCustomParser {
public:
    explicit TXmlParser(TParserCallback callback = nullptr, TParserHandler handler = nullptr);
    ~TXmlParser() override;

    // Saved token state (SaveState / RestoreState).
    std::string SavedTagName, SavedAttrName, SavedAttrValue;
    uint8_t SavedTokenKind = tkNothing;
    size_t SavedTokenStart = 0, SavedTokenEnd = 0;

    size_t Pos = 0;
    char FirstChar = 0;  // the byte right after the current "<"
    // As written; a closing tag keeps its "/" ("/a"); "?xml", "!DOCTYPE", "?php", "%", "?" are names too.
    std::string TagName;
    std::string AttrName;
    std::string AttrValue;
    std::string UpperTagName;
    uint8_t TokenKind = tkNothing;
    size_t TokenStart = 0, TokenEnd = 0;
    size_t TagStart = 0;  // the "<"
    size_t TagEnd = 0;    // after the ">"
    size_t AttrNameStart = 0, AttrNameEnd = 0;
    bool KeepTagStack = false;
    // The current tag opens no element (self-closing, void, processing instruction, declaration).
    bool TagClosed = false;
    // Open elements, each the upper-case name framed by #1; TagStackCount of them are live.
    int TagStackCount = 0;
    std::unique_ptr<TStringListUTF8> TagStack;
    // The current tag's attribute names, each with its AttrValues index as object; sorted once
    // the tag is complete.
    std::unique_ptr<TStringListUTF8> AttrNames;
    TAttrValueRecArray AttrValues;
    std::string ServerChars = "%?";
    TScanState ParseState = TScanState::BeforeFirst;
    uint8_t RawKind = 0;     // the raw sub-kind (HTML scanner)

    uint8_t GetTokenKind() const;
    int GetAttrCount() const;
    // Sorted order; empty / null out of range.
    void GetAttrName(int index, std::string& name) const;
    void GetAttributeValue(const std::string& name, std::string& value) const;
    bool FindAttribute(const std::string& name, TAttrValueRec*& rec);
    TAttrValueRec* GetAttrRec(int index);
    // The scanned text from StartPos up to EndPos, cut at a NUL; empty unless EndPos > StartPos.
    void CopyText(size_t startPos, size_t endPos, std::string& s) const;
    void SaveState();
    void RestoreState();
    void Reset();

    // Analyses the one tag that contains Pos, without events. The kind left tells where Pos lies:
    // 1 tag name, 3 attribute name, 4 attribute value, 6 outside any tag (true), 0 on the ">" of
    // a "/>" (false). False when there is no "<" before Pos or Pos lies outside the text.
    virtual bool ParseTagAt(std::string_view buf, size_t pos);
    // The name (as written) of the innermost element open at Pos; empty when none. Restore
    // brings the token state back afterwards.
    void GetTagAtPos(std::string_view buf, size_t pos, std::string& name, bool restore);
    // Read a tag name or an attribute value at Pos of Buf (which becomes the scanned text).
    void ReadTagNameAt(size_t& pos, std::string_view buf, std::string& name, size_t limit);
    void ReadAttrValueAt(size_t& pos, std::string_view buf, std::string& value, size_t limit);

    // The scanned text (valid while the scan's text lives).
    std::string_view Source() const { return std::string_view(Buffer, Length); }

protected:
    void Parse() override;
    virtual void UpdateTagStack();
    // Called at every "<" with P on FirstChar: -1 stops the scan, 0 means the construct was
    // consumed (the scan resumes at P), 1 an ordinary tag whose ">" is at P.
    virtual int ParseSpecialTag(size_t& p);
    // True skips the rest of the tag.
    virtual bool AfterTagName();
    // True when the tag's content was consumed as raw text.
    virtual bool IsRawTextTag();

    void SetBuffer(std::string_view buf);
    void SetTagName(const std::string& name);
    void Event();
    bool IsServerChar(size_t p) const;
    bool At(size_t p, std::string_view s) const;
    // Reader results: the position is npos ("-1") when the tag ended there or the limit was met.
    void ReadTagName(size_t& pos, size_t limit, std::string& name);
    void ReadAttrName(size_t& pos, size_t limit, std::string& name, bool& noValue);
    void ReadAttrValue(size_t& pos, size_t limit, std::string& value);
    void AddAttribute();
    int FindTagEnd(size_t& p);
    bool SkipQuoted(size_t& p, char quote) const;
    // -1 past the end, 0 stopped before a "<" or ">" met first (P on it), 1 P on the block's ">".
    int SkipServerBlock(size_t& p, char ch) const;
    bool ReadUntil(size_t& p, uint8_t kind, bool skipClose, std::string_view close);
    bool ReadUntilCloseTag(size_t& p, uint8_t kind, bool skipClose, std::string_view close);
    void SortAttrNames();
    void ClearAttributes();

    // The tag lists of the current scan.
    std::shared_ptr<const THtmlTagLists> FTagLists;
    bool FSilent = false;  // no events (positional questions)
    std::string FFramed;   // reused for the framed tag name
};

}  // namespace orvik
