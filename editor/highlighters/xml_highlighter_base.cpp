#include "editor/highlighters/xml_highlighter_base.h"

#include <algorithm>
#include <iterator>

namespace orvik {

namespace {

// Element blocks form the bottom of the fold stack: a comment, CDATA section, processing
// instruction or DOCTYPE consumes everything up to its end, so nothing opens inside it and it is
// always the innermost block. The element level of the first N blocks is therefore N less the
// non-element blocks on top of them.
int ElementLevel(const TSynCustomHighlighterRange& range, int n) {
    n = std::min(n, range.NestFoldStackSize());
    while (n > 0 && range.FoldStack[std::size_t(n - 1)].BlockType != ftBracket) --n;
    return n;
}

void LowerAscii(const std::string& src, std::string& dst) {
    dst.assign(src);
    for (auto& c : dst)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
}

}  // namespace

// TSynHighlighterXmlRangeList -----------------------------------------------------------------

TSynHighlighterXmlRangeList::TSynHighlighterXmlRangeList(TSynEditStrings* lines)
    : TSynHighlighterRangeList(lines), FRecords(std::size_t(Count())) {}

TSynHighlighterXmlRangeList::~TSynHighlighterXmlRangeList() = default;

const LineTagRecord* TSynHighlighterXmlRangeList::TagRecord(int index) const {
    if (index < 0 || index >= int(FRecords.size())) return nullptr;
    return FRecords[std::size_t(index)].get();
}

void TSynHighlighterXmlRangeList::SetTagRecord(int index, const LineTagRecord& record) {
    if (index < 0 || index >= int(FRecords.size())) return;
    auto& slot = FRecords[std::size_t(index)];
    if (record.Names.empty() && record.Counts.empty()) slot.reset();
    else if (slot) *slot = record;
    else slot = std::make_unique<LineTagRecord>(record);
}

void TSynHighlighterXmlRangeList::InsertRows(int index, int count) {
    TSynHighlighterRangeList::InsertRows(index, count);
    index = std::clamp(index, 0, int(FRecords.size()));
    std::vector<std::unique_ptr<LineTagRecord>> fresh(std::size_t(std::max(count, 0)));
    FRecords.insert(FRecords.begin() + index, std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
}

void TSynHighlighterXmlRangeList::DeleteRows(int index, int count) {
    TSynHighlighterRangeList::DeleteRows(index, count);
    if (index < 0 || index >= int(FRecords.size())) return;
    count = std::min(count, int(FRecords.size()) - index);
    FRecords.erase(FRecords.begin() + index, FRecords.begin() + index + count);
}

void TSynHighlighterXmlRangeList::ClearRows() {
    TSynHighlighterRangeList::ClearRows();
    FRecords.clear();
}

// TSynCustomXmlHighlighter --------------------------------------------------------------------

SYN_DEFINE_ABSTRACT_CLASS(TSynCustomXmlHighlighter, TSynCommonFoldHighlighter)

TSynCustomXmlHighlighter::TSynCustomXmlHighlighter() = default;
TSynCustomXmlHighlighter::~TSynCustomXmlHighlighter() = default;

std::unique_ptr<TSynHighlighterRangeList> TSynCustomXmlHighlighter::CreateRangeList(TSynEditStrings* lines) {
    return std::make_unique<TSynHighlighterXmlRangeList>(lines);
}

TSynHighlighterXmlRangeList* TSynCustomXmlHighlighter::XmlRanges() const {
    return dynamic_cast<TSynHighlighterXmlRangeList*>(CurrentRanges());
}

void TSynCustomXmlHighlighter::SetLine(const std::string& line, int lineIndex) {
    // The record is loaded before the base scans the first token: that token may already be the
    // name of a tag whose '<' ended the line before.
    const TSynHighlighterXmlRangeList* list = XmlRanges();
    const LineTagRecord* rec = list ? list->TagRecord(lineIndex) : nullptr;
    if (rec) FLoaded = *rec;
    else FLoaded = LineTagRecord{};
    FNames.clear();
    FCounts.clear();
    FOpenedCount = 0;
    FEndTagCount = 0;
    if (!IsScanning() || FOpenNamesLine != lineIndex - 1) FOpenNamesValid = false;
    FOpenNamesLine = -1;
    TSynCommonFoldHighlighter::SetLine(line, lineIndex);
}

void TSynCustomXmlHighlighter::OpenFoldBlockByType(int foldType) {
    if (IsFoldConfigEnabled(foldType)) StartCodeFoldBlock(foldType, true);
    else StartCodeFoldBlock(foldType + GetFoldConfigInternalCount(), false);
}

void TSynCustomXmlHighlighter::CloseFoldBlockByType() {
    EndCodeFoldBlock(TopFoldBlockType() < GetFoldConfigInternalCount());
}

void TSynCustomXmlHighlighter::OpenTag(int foldType, int, const std::string& name) {
    if (IsScanning()) {
        FNames.resize(std::size_t(FOpenedCount));
        FNames.emplace_back();
        LowerAscii(name, FNames.back());
        if (FOpenNamesValid) PushOpenName(FNames.back());
    }
    ++FOpenedCount;
    OpenFoldBlockByType(foldType);
}

void TSynCustomXmlHighlighter::PushOpenName(const std::string& lowerName) {
    FNamePositions[lowerName].push_back(int(FOpenNames.size()));
    FOpenNames.push_back(lowerName);
}

void TSynCustomXmlHighlighter::PopOpenName() {
    if (FOpenNames.empty()) return;
    auto it = FNamePositions.find(FOpenNames.back());
    if (it != FNamePositions.end()) {
        it->second.pop_back();
        if (it->second.empty()) FNamePositions.erase(it);
    }
    FOpenNames.pop_back();
}

void TSynCustomXmlHighlighter::RebuildNameStack() {
    const TSynCustomHighlighterRange& cur = *CurrentRange();
    const int open = ElementLevel(cur, cur.NestFoldStackSize());
    std::vector<std::string> names(static_cast<std::size_t>(open));
    // This line's elements still open are the innermost ones.
    const int own = std::min({FOpenedCount, int(FNames.size()), open});
    for (int i = 0; i < own; ++i) names[std::size_t(open - own + i)] = FNames[std::size_t(i)];
    // Below them, each earlier line holds the elements it opened that are still open: those above
    // its lowest level, up to the level still open (its later names closed since). The walk ends
    // once no element is left open, so a document's top level is never searched past.
    const TSynHighlighterXmlRangeList* list = XmlRanges();
    int level = open - own;
    for (int j = FLineIndex - 1; list && j >= 0 && level > 0; --j) {
        const TSynCustomHighlighterRange* r = list->Range(j);
        if (!r) break;
        const int low = ElementLevel(*r, r->MinimumNestFoldBlockLevel);
        if (low >= level) continue;
        const LineTagRecord* rec = list->TagRecord(j);
        for (int p = low; p < level; ++p)
            if (rec && p - low < int(rec->Names.size())) names[std::size_t(p)] = rec->Names[std::size_t(p - low)];
        level = low;
    }
    FOpenNames.clear();
    FNamePositions.clear();
    for (const auto& n : names) PushOpenName(n);
    FOpenNamesValid = true;
}

int TSynCustomXmlHighlighter::CountBlocksToClose(const std::string& name) {
    const TSynCustomHighlighterRange& cur = *CurrentRange();
    const int open = ElementLevel(cur, cur.NestFoldStackSize());
    if (name.empty()) return open > 0 ? 1 : 0;
    if (!FOpenNamesValid || int(FOpenNames.size()) != open) RebuildNameStack();
    LowerAscii(name, FNameBuf);
    // The innermost open element of that name closes, with every element inside it.
    auto it = FNamePositions.find(FNameBuf);
    if (it == FNamePositions.end() || it->second.empty()) return 0;
    const int n = open - it->second.back();
    return n > 0 && n <= open ? n : 0;
}

void TSynCustomXmlHighlighter::CloseTag(int, const std::string& name) {
    int n = 0;
    if (IsScanning()) {
        n = CountBlocksToClose(name);
        FCounts.resize(std::size_t(FEndTagCount));
        FCounts.push_back(std::uint16_t(std::min(n, 0xFFFF)));
    } else if (FEndTagCount < int(FLoaded.Counts.size())) {
        n = FLoaded.Counts[std::size_t(FEndTagCount)];
    }
    ++FEndTagCount;
    for (; n > 0; --n) {
        if (FOpenNamesValid) PopOpenName();
        if (FOpenedCount > 0) {
            --FOpenedCount;
            if (int(FNames.size()) > FOpenedCount) FNames.resize(std::size_t(FOpenedCount));
        }
        CloseFoldBlockByType();
    }
}

bool TSynCustomXmlHighlighter::UpdateRangeInfoAtLine(int index) {
    bool changed = TSynCommonFoldHighlighter::UpdateRangeInfoAtLine(index);
    TSynHighlighterXmlRangeList* list = XmlRanges();
    if (!list) return changed;
    LineTagRecord rec;
    rec.Names.assign(FNames.begin(), FNames.begin() + std::min(FOpenedCount, int(FNames.size())));
    rec.Counts.assign(FCounts.begin(), FCounts.begin() + std::min(FEndTagCount, int(FCounts.size())));
    const TSynCustomHighlighterRange& cur = *CurrentRange();
    if (!(rec == FLoaded)) {
        changed = true;
        if (rec.Names != FLoaded.Names) {
            // Every range may stay equal (a start tag renamed), yet the end tags of this line's
            // elements further down must count again: go on until those elements have closed.
            const int low = ElementLevel(cur, cur.MinimumNestFoldBlockLevel);
            FRecountLevel = FRecountLevel < 0 ? low : std::min(FRecountLevel, low);
        }
        list->SetTagRecord(index, rec);
        FLoaded = std::move(rec);
    }
    if (FRecountLevel >= 0) {
        if (ElementLevel(cur, cur.NestFoldStackSize()) > FRecountLevel) changed = true;
        else FRecountLevel = -1;
    }
    if (FOpenNamesValid && IsScanning()) FOpenNamesLine = index;
    return changed;
}

int TSynCustomXmlHighlighter::PerformScan(int startIndex, int endIndex) {
    FRecountLevel = -1;
    FOpenNamesValid = false;
    const int last = TSynCommonFoldHighlighter::PerformScan(startIndex, endIndex);
    FRecountLevel = -1;
    FOpenNamesValid = false;
    FOpenNamesLine = -1;
    return last;
}

}  // namespace orvik
