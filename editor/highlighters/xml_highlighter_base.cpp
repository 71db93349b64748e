#include "editor/highlighters/xml_highlighter_base.h"
#include "platform/synedit/fast_cast.h"

#include <algorithm>
#include <functional>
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

// The share of one open element in the digest of the open names: the digests of the levels add up,
// so closing an element subtracts its share again.
std::uint64_t NameShare(const std::string& lowerName, int level) {
    std::uint64_t h = std::hash<std::string>{}(lowerName) ^ (std::uint64_t(level) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

void LowerAscii(const std::string& src, std::string& dst) {
    dst.assign(src);
    for (auto& c : dst)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
}

}  // namespace

// TSynHighlighterXmlRangeList -----------------------------------------------------------------

TSynHighlighterXmlRangeList::TSynHighlighterXmlRangeList(TSynEditStrings* lines)
    : TSynHighlighterRangeList(lines), FRecords(std::size_t(Count())), FNameHashes(std::size_t(Count()), 0) {}

TSynHighlighterXmlRangeList::~TSynHighlighterXmlRangeList() = default;

const LineTagRecord* TSynHighlighterXmlRangeList::TagRecord(int index) const {
    if (index < 0 || index >= int(FRecords.size())) return nullptr;
    return FRecords[std::size_t(index)].get();
}

[[gnu::hot]] void TSynHighlighterXmlRangeList::SetTagRecord(int index, const LineTagRecord& record) {
    if (index < 0 || index >= int(FRecords.size())) return;
    auto& slot = FRecords[std::size_t(index)];
    if (record.Names.empty() && record.Counts.empty()) slot.reset();
    else if (slot) *slot = record;
    else slot = std::make_unique<LineTagRecord>(record);
}

std::uint64_t TSynHighlighterXmlRangeList::NameHash(int index) const {
    if (index < 0 || index >= int(FNameHashes.size())) return 0;
    return FNameHashes[std::size_t(index)];
}

void TSynHighlighterXmlRangeList::SetNameHash(int index, std::uint64_t hash) {
    if (index < 0 || index >= int(FNameHashes.size())) return;
    FNameHashes[std::size_t(index)] = hash;
}

void TSynHighlighterXmlRangeList::InsertRows(int index, int count) {
    TSynHighlighterRangeList::InsertRows(index, count);
    index = std::clamp(index, 0, int(FRecords.size()));
    std::vector<std::unique_ptr<LineTagRecord>> fresh(std::size_t(std::max(count, 0)));
    FRecords.insert(FRecords.begin() + index, std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    FNameHashes.insert(FNameHashes.begin() + index, std::size_t(std::max(count, 0)), 0);
}

void TSynHighlighterXmlRangeList::DeleteRows(int index, int count) {
    TSynHighlighterRangeList::DeleteRows(index, count);
    if (index < 0 || index >= int(FRecords.size())) return;
    count = std::min(count, int(FRecords.size()) - index);
    FRecords.erase(FRecords.begin() + index, FRecords.begin() + index + count);
    FNameHashes.erase(FNameHashes.begin() + index, FNameHashes.begin() + index + count);
}

[[gnu::hot]] void TSynHighlighterXmlRangeList::ClearRows() {
    TSynHighlighterRangeList::ClearRows();
    FRecords.clear();
    FNameHashes.clear();
}

// TSynCustomXmlHighlighter --------------------------------------------------------------------

SYN_DEFINE_ABSTRACT_CLASS(TSynCustomXmlHighlighter, TSynCommonFoldHighlighter)

TSynCustomXmlHighlighter::TSynCustomXmlHighlighter() = default;
TSynCustomXmlHighlighter::~TSynCustomXmlHighlighter() = default;

std::unique_ptr<TSynHighlighterRangeList> TSynCustomXmlHighlighter::CreateRangeList(TSynEditStrings* lines) {
    return std::make_unique<TSynHighlighterXmlRangeList>(lines);
}

TSynHighlighterXmlRangeList* TSynCustomXmlHighlighter::XmlRanges() const {
    return FastCast<TSynHighlighterXmlRangeList>(CurrentRanges());
}

[[gnu::hot]] void TSynCustomXmlHighlighter::SetLine(const std::string& line, int lineIndex) {
    // A further part of the line (after an embedded block): the tags of the part before are this
    // line's too, so its end tags still find the elements opened earlier on it.
    if (ContinuingLine && lineIndex == FLineIndex) {
        TSynCommonFoldHighlighter::SetLine(line, lineIndex);
        return;
    }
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
    FNameHash = list && lineIndex > 0 ? list->NameHash(lineIndex - 1) : 0;
    TSynCommonFoldHighlighter::SetLine(line, lineIndex);
}

[[gnu::hot]] void TSynCustomXmlHighlighter::OpenFoldBlockByType(int foldType) {
    if (IsFoldConfigEnabled(foldType)) StartCodeFoldBlock(foldType, true);
    else StartCodeFoldBlock(foldType + GetFoldConfigInternalCount(), false);
}

[[gnu::hot]] void TSynCustomXmlHighlighter::CloseFoldBlockByType() {
    EndCodeFoldBlock(TopFoldBlockType() < GetFoldConfigInternalCount());
}

[[gnu::hot]] void TSynCustomXmlHighlighter::OpenTag(int foldType, int, const std::string& name) {
    if (IsScanning()) {
        FNames.resize(std::size_t(FOpenedCount));
        FNames.emplace_back();
        LowerAscii(name, FNames.back());
        const TSynCustomHighlighterRange& cur = *CurrentRange();
        FNameHash += NameShare(FNames.back(), ElementLevel(cur, cur.NestFoldStackSize()));
        if (FOpenNamesValid) PushOpenName(FNames.back());
    }
    ++FOpenedCount;
    OpenFoldBlockByType(foldType);
}

[[gnu::hot]] void TSynCustomXmlHighlighter::PushOpenName(const std::string& lowerName) {
    FNamePositions[lowerName].push_back(int(FOpenNames.size()));
    FOpenNames.push_back(lowerName);
}

[[gnu::hot]] void TSynCustomXmlHighlighter::PopOpenName() {
    if (FOpenNames.empty()) return;
    const int level = int(FOpenNames.size()) - 1;
    if (level >= FKnownLevel) {
        auto it = FNamePositions.find(FOpenNames.back());
        // An emptied entry stays: names come again, and a new entry would allocate again.
        if (it != FNamePositions.end() && !it->second.empty() && it->second.back() == level) it->second.pop_back();
    }
    FOpenNames.pop_back();
    FKnownLevel = std::min(FKnownLevel, int(FOpenNames.size()));
}

void TSynCustomXmlHighlighter::ResetOpenNames() {
    const TSynCustomHighlighterRange& cur = *CurrentRange();
    const int open = ElementLevel(cur, cur.NestFoldStackSize());
    FOpenNames.assign(std::size_t(open), std::string());
    if (FNamePositions.size() > 4096) FNamePositions.clear();  // many names seen: start afresh
    for (auto& entry : FNamePositions) entry.second.clear();
    // This line's elements still open are the innermost ones.
    const int own = std::min({FOpenedCount, int(FNames.size()), open});
    for (int i = 0; i < own; ++i) {
        const int level = open - own + i;
        FOpenNames[std::size_t(level)] = FNames[std::size_t(i)];
        FNamePositions[FNames[std::size_t(i)]].push_back(level);
    }
    FKnownLevel = open - own;
    FWalkLine = FLineIndex - 1;
    FOpenNamesValid = true;
}

bool TSynCustomXmlHighlighter::ExtendOpenNames() {
    // The next earlier line that opened some of the elements still unknown: those above its lowest
    // level and below the known ones (its later names closed since). Nothing is left to read once
    // no unknown element is open, so a document's top level is never searched past.
    const TSynHighlighterXmlRangeList* list = XmlRanges();
    while (list && FWalkLine >= 0 && FKnownLevel > 0) {
        const int j = FWalkLine--;
        const TSynCustomHighlighterRange* r = list->Range(j);
        if (!r) break;
        const int low = ElementLevel(*r, r->MinimumNestFoldBlockLevel);
        if (low >= FKnownLevel) continue;
        const LineTagRecord* rec = list->TagRecord(j);
        for (int level = FKnownLevel - 1; level >= low; --level) {
            const int k = level - low;
            std::string name = rec && k < int(rec->Names.size()) ? rec->Names[std::size_t(k)] : std::string();
            FNamePositions[name].push_front(level);
            FOpenNames[std::size_t(level)] = std::move(name);
        }
        FKnownLevel = low;
        return true;
    }
    FWalkLine = -1;
    return false;
}

[[gnu::hot]] int TSynCustomXmlHighlighter::CountBlocksToClose(const std::string& name) {
    const TSynCustomHighlighterRange& cur = *CurrentRange();
    const int open = ElementLevel(cur, cur.NestFoldStackSize());
    if (name.empty()) return open > 0 ? 1 : 0;
    if (!FOpenNamesValid || int(FOpenNames.size()) != open) ResetOpenNames();
    LowerAscii(name, FNameBuf);
    // The innermost open element of that name closes, with every element inside it. Known levels
    // lie above unknown ones, so a known match is the innermost.
    while (true) {
        auto it = FNamePositions.find(FNameBuf);
        if (it != FNamePositions.end() && !it->second.empty()) {
            const int n = open - it->second.back();
            return n > 0 && n <= open ? n : 0;
        }
        if (!ExtendOpenNames()) return 0;
    }
}

[[gnu::hot]] void TSynCustomXmlHighlighter::CloseTag(int, const std::string& name) {
    int n = 0;
    const bool scanning = IsScanning();
    if (scanning) {
        n = CountBlocksToClose(name);
        FCounts.resize(std::size_t(FEndTagCount));
        FCounts.push_back(std::uint16_t(std::min(n, 0xFFFF)));
        if (n > 0) {
            // The names of the elements that close leave the digest.
            const TSynCustomHighlighterRange& cur = *CurrentRange();
            const int open = ElementLevel(cur, cur.NestFoldStackSize());
            if (!FOpenNamesValid || int(FOpenNames.size()) != open) ResetOpenNames();
            while (FKnownLevel > open - n && ExtendOpenNames()) {
            }
        }
    } else if (FEndTagCount < int(FLoaded.Counts.size())) {
        n = FLoaded.Counts[std::size_t(FEndTagCount)];
    }
    ++FEndTagCount;
    for (; n > 0; --n) {
        if (scanning && FOpenNamesValid && !FOpenNames.empty()) {
            FNameHash -= NameShare(FOpenNames.back(), int(FOpenNames.size()) - 1);
            PopOpenName();
        }
        if (FOpenedCount > 0) {
            --FOpenedCount;
            if (int(FNames.size()) > FOpenedCount) FNames.resize(std::size_t(FOpenedCount));
        }
        CloseFoldBlockByType();
    }
}

[[gnu::hot]] bool TSynCustomXmlHighlighter::UpdateRangeInfoAtLine(int index) {
    bool changed = TSynCommonFoldHighlighter::UpdateRangeInfoAtLine(index);
    TSynHighlighterXmlRangeList* list = XmlRanges();
    if (!list) return changed;
    LineTagRecord rec;
    rec.Names.assign(FNames.begin(), FNames.begin() + std::min(FOpenedCount, int(FNames.size())));
    rec.Counts.assign(FCounts.begin(), FCounts.begin() + std::min(FEndTagCount, int(FCounts.size())));
    if (!(rec == FLoaded)) {
        changed = true;
        list->SetTagRecord(index, rec);
        FLoaded = std::move(rec);
    }
    if (list->NameHash(index) != FNameHash) {
        // Other elements are open below this line: their end tags must count again.
        changed = true;
        list->SetNameHash(index, FNameHash);
    }
    if (FOpenNamesValid && IsScanning()) FOpenNamesLine = index;
    return changed;
}

int TSynCustomXmlHighlighter::PerformScan(int startIndex, int endIndex) {
    FOpenNamesValid = false;
    const int last = TSynCommonFoldHighlighter::PerformScan(startIndex, endIndex);
    FOpenNamesValid = false;
    FOpenNamesLine = -1;
    return last;
}

}  // namespace orvik
