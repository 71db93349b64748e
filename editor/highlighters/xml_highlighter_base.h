// The base of the XML-like highlighters: elements fold from their start tag to the end tag of the
// same name. An end tag closes the innermost open element of its name together with every element
// left open inside it; one that matches nothing closes nothing. The names opened on each line and
// the number of blocks each end tag closed are kept per line (LineTagRecord), so that only a range
// scan has to search for names; every other scan of a line replays the stored counts.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"
#include "platform/synedit/range_list.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvik {

struct LineTagRecord {
    std::vector<std::string> Names;     // elements opened on the line and still open at its end, lower case
    std::vector<std::uint16_t> Counts;  // per end tag, in order: how many blocks it closed
    bool operator==(const LineTagRecord&) const = default;
};

// The range list that keeps a LineTagRecord per line; records follow their lines through edits.
class TSynHighlighterXmlRangeList : public TSynHighlighterRangeList {
public:
    explicit TSynHighlighterXmlRangeList(TSynEditStrings* lines);
    ~TSynHighlighterXmlRangeList() override;

    // Null when the line has no record.
    const LineTagRecord* TagRecord(int index) const;
    // Stores the record of a line; an empty record is dropped.
    void SetTagRecord(int index, const LineTagRecord& record);
    // A digest of the names of every element open at the line's end (0 for none).
    std::uint64_t NameHash(int index) const;
    void SetNameHash(int index, std::uint64_t hash);

protected:
    void InsertRows(int index, int count) override;
    void DeleteRows(int index, int count) override;
    void ClearRows() override;

private:
    std::vector<std::unique_ptr<LineTagRecord>> FRecords;
    std::vector<std::uint64_t> FNameHashes;
};

class TSynCustomXmlHighlighter : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynCustomXmlHighlighter)
public:
    TSynCustomXmlHighlighter();
    ~TSynCustomXmlHighlighter() override;

    void SetLine(const std::string& line, int lineIndex) override;
    bool UpdateRangeInfoAtLine(int index) override;
    int PerformScan(int startIndex, int endIndex) override;

    // Opens a block of FoldType for the element Name (recorded while ranges are scanned).
    void OpenTag(int foldType, int position, const std::string& name);
    // Closes the blocks an end tag of Name closes; an empty name closes the innermost element.
    void CloseTag(int position, const std::string& name);
    // A type whose fold configuration is disabled is tracked as type + 9 without raising the level.
    void OpenFoldBlockByType(int foldType);
    void CloseFoldBlockByType();

protected:
    std::unique_ptr<TSynHighlighterRangeList> CreateRangeList(TSynEditStrings* lines) override;

private:
    int CountBlocksToClose(const std::string& name);
    // The names of the open elements by level, while ranges are scanned. Only the levels from
    // FKnownLevel up are known; lower ones are read from the records of the lines above when an end
    // tag needs them, walking back from FWalkLine, so every line is read at most once per scan.
    void ResetOpenNames();
    bool ExtendOpenNames();
    void PushOpenName(const std::string& lowerName);
    void PopOpenName();
    TSynHighlighterXmlRangeList* XmlRanges() const;

    LineTagRecord FLoaded;                // the line's record from the previous scan
    std::vector<std::string> FNames;      // names opened on the line and still open (a stack)
    std::vector<std::uint16_t> FCounts;   // close counts of the line's end tags so far
    int FOpenedCount = 0;
    int FEndTagCount = 0;
    // While ranges are scanned: the digest of the names of the open elements. Ranges hold no
    // names, so a line whose range stayed equal may still end with other elements open (a start
    // tag renamed above it); the digest tells, and the scan goes on while it differs.
    std::uint64_t FNameHash = 0;
    std::string FNameBuf;
    std::vector<std::string> FOpenNames;  // one per open element level, outermost first
    std::unordered_map<std::string, std::deque<int>> FNamePositions;  // name -> its known levels, innermost last
    int FKnownLevel = 0;
    int FWalkLine = -1;
    bool FOpenNamesValid = false;
    int FOpenNamesLine = -1;  // the line at whose end FOpenNames holds; -1 when none
};

}  // namespace orvik
