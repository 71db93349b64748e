/*
 * Records where a multi-language highlighter changes scheme while it scans ranges, and turns those
 * records into one list of language sections with byte offsets. During a scan, SetLine empties the
 * line's record and SchemeSwitching refills it as tokens are read, so scanning a line again
 * replaces its old switches. CollectLanguageSections then walks the lines in order and joins the
 * switches across line ends. The functions that take a plain text put it in a temporary line
 * buffer and run the scan and the collection over it.
 */
#include "editor/highlighters/multi/language_sections.h"
#include "platform/synedit/fast_cast.h"

#include "foundation/text/strings.h"
#include "platform/synedit/text_lines.h"

#include <algorithm>
#include <iterator>

namespace orvik {

// TSynMultiCommonRangeList -------------------------------------------------------------------

void TLineSchemeSwitches::push_back(const TSchemeSwitch& value) {
    if (FCount == 0) {
        FFirst = value;
    } else {
        if (!FMore) FMore = std::make_unique<std::vector<TSchemeSwitch>>();
        FMore->push_back(value);
    }
    ++FCount;
}

void TLineSchemeSwitches::clear() {
    // FFirst keeps its old value; FCount alone decides what is valid.
    FCount = 0;
    if (FMore) FMore->clear();  // kept for the next scan of the line
}

TSynMultiCommonRangeList::~TSynMultiCommonRangeList() = default;

const TLineSchemeSwitches* TSynMultiCommonRangeList::Switches(int index) const {
    if (index < 0 || index >= int(FSwitches.size())) return nullptr;
    const TLineSchemeSwitches& s = FSwitches[std::size_t(index)];
    return s.empty() ? nullptr : &s;
}

void TSynMultiCommonRangeList::AddSwitch(int index, const TSchemeSwitch& value) {
    if (index < 0) return;
    // Grows on the first switch at or past the end, straight to the full line count, so later
    // lines of the same scan seldom resize again.
    if (index >= int(FSwitches.size())) FSwitches.resize(std::size_t(std::max(index + 1, Count())));
    FSwitches[std::size_t(index)].push_back(value);
}

void TSynMultiCommonRangeList::ClearSwitches(int index) {
    if (index >= 0 && index < int(FSwitches.size())) FSwitches[std::size_t(index)].clear();
}

int TSynMultiCommonRangeList::RecordCount() const {
    return int(std::count_if(FSwitches.begin(), FSwitches.end(), [](const auto& s) { return !s.empty(); }));
}

void TSynMultiCommonRangeList::InsertRows(int index, int count) {
    TSynHighlighterRangeList::InsertRows(index, count);
    // FSwitches may be shorter than the line list, and a missing entry reads as "no switches", so
    // rows inserted at or past its end need nothing here.
    if (index < int(FSwitches.size()) && count > 0) {
        std::vector<TLineSchemeSwitches> none(static_cast<std::size_t>(count));
        // Moved, not copied: each entry owns its further switches through a unique_ptr.
        FSwitches.insert(FSwitches.begin() + std::max(0, index), std::make_move_iterator(none.begin()),
                         std::make_move_iterator(none.end()));
    }
}

void TSynMultiCommonRangeList::DeleteRows(int index, int count) {
    TSynHighlighterRangeList::DeleteRows(index, count);
    if (index < 0 || index >= int(FSwitches.size())) return;
    // With 10 entries, deleting 5 rows at index 8 erases only the 2 that exist.
    count = std::min(count, int(FSwitches.size()) - index);
    FSwitches.erase(FSwitches.begin() + index, FSwitches.begin() + index + count);
}

void TSynMultiCommonRangeList::ClearRows() {
    TSynHighlighterRangeList::ClearRows();
    FSwitches.clear();
}

// TSynMultiCommonSyn -------------------------------------------------------------------------

SYN_DEFINE_MULTI_CLASS(TSynMultiCommonSyn, TSynMultiSyn)

TSynMultiCommonSyn::TSynMultiCommonSyn() = default;
TSynMultiCommonSyn::TSynMultiCommonSyn(bool ownInstances) : TSynMultiSyn(ownInstances) {}

std::unique_ptr<TSynHighlighterRangeList> TSynMultiCommonSyn::CreateRangeList(TSynEditStrings* lines) {
    return std::make_unique<TSynMultiCommonRangeList>(lines);
}

const TSynMultiCommonRangeList* TSynMultiCommonSyn::SwitchRangesFor(TSynEditStrings* lines) const {
    return FastCast<const TSynMultiCommonRangeList>(RangeListFor(lines));
}

[[gnu::hot]] void TSynMultiCommonSyn::SetLine(const std::string& line, int lineIndex) {
    // Outside a scan no switches are recorded, so clearing here then would lose them for good.
    if (IsScanning())
        if (auto* list = FastCast<TSynMultiCommonRangeList>(CurrentRanges())) list->ClearSwitches(lineIndex);
    TSynMultiSyn::SetLine(line, lineIndex);
}

// DoSwitch calls this before it hands over the line, so ScanPos is still the first byte of the new
// scheme's part.
void TSynMultiCommonSyn::SchemeSwitching(int newScheme) {
    auto* list = FastCast<TSynMultiCommonRangeList>(CurrentRanges());
    if (!list) return;
    const TSynCustomHighlighter* h = HighlighterOf(newScheme);
    list->AddSwitch(LineIndex(), TSchemeSwitch{newScheme, ScanPos, h ? h->Tag : 0});
}

// Sections -----------------------------------------------------------------------------------

bool CollectLanguageSections(std::vector<TLanguageSection>& sections, TSynEditStrings& lines,
                             TSynMultiCommonSyn& highlighter) {
    sections.clear();
    const std::int64_t breakLen = lines.GetTextLineBreakStyle() == TSynLineBreakStyle::CRLF ? 2 : 1;
    const TSynMultiCommonRangeList* list = highlighter.SwitchRangesFor(&lines);
    const TSynCustomHighlighter* def = highlighter.DefaultHighlighter();
    // Text before the first switch belongs to the default highlighter and starts at offset 0.
    TLanguageSection open{-1, def ? def->Tag : 0, 0, 0};
    std::int64_t lineOffset = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        if (const TLineSchemeSwitches* switches = list ? list->Switches(i) : nullptr) {
            for (std::size_t k = 0; k < switches->size(); ++k) {
                const TSchemeSwitch& sw = (*switches)[k];
                // The end is inclusive: a switch at position 5 of a line starting at offset 10
                // ends the open section at 14 and starts the next at 15. Two switches at one
                // position leave a section whose end is one below its start.
                open.EndOffset = lineOffset + sw.Position - 1;
                sections.push_back(open);
                open = TLanguageSection{sw.SchemeIndex, sw.LanguageKind, lineOffset + sw.Position, 0};
            }
        }
        // With CRLF breaks, a first line "abc" puts the second line at offset 5.
        lineOffset += std::int64_t(lines.Get(i).size()) + breakLen;
    }
    // The last section ends at the length counting a break after the last line (kept as it is).
    if (open.StartOffset > 0) {
        open.EndOffset = lineOffset;
        sections.push_back(open);
    }
    return !sections.empty();
}

bool ScanTextSections(std::vector<TLanguageSection>& sections, const std::string& text,
                      TSynCustomHighlighter* highlighter) {
    sections.clear();
    // A null highlighter also gives null here and returns false.
    auto* multi = dynamic_cast<TSynMultiCommonSyn*>(highlighter);
    if (!multi) return false;
    static const TSynLineBreakStyle styles[] = {TSynLineBreakStyle::LF, TSynLineBreakStyle::CRLF,
                                                TSynLineBreakStyle::CR};
    const int style = DetectLineBreak(text, 0);
    // The detected style sets the break length used for the offsets; a result outside 0 to 2 falls
    // back to LF.
    TSynEditStringList lines(text, styles[style >= 0 && style <= 2 ? style : 0]);
    TSynEditStrings* previous = multi->CurrentLines();
    multi->AttachToLines(&lines);
    multi->SetCurrentLines(&lines);
    multi->ScanRanges();
    const bool result = CollectLanguageSections(sections, lines, *multi);
    // The buffer is local and the highlighter keeps a list of attached buffers that its destructor
    // walks, so it must be detached before this function returns.
    multi->DetachFromLines(&lines);
    if (previous && previous != &lines) multi->SetCurrentLines(previous);
    return result;
}

bool ScanTextWithHighlighter(std::vector<TLanguageSection>& sections, const std::string& text,
                             const TSynHighlighterClass& cls) {
    sections.clear();
    if (!cls.InheritsFrom(TSynMultiCommonSyn::StaticClass()) || !cls.CreateWithOwnInstances) return false;
    std::unique_ptr<TSynCustomHighlighter> hl = cls.CreateWithOwnInstances();
    return ScanTextSections(sections, text, hl.get());
}

void InstallLanguageSectionsHook() {
    SetScanTextSectionsHook([](std::vector<TLanguageSection>& sections, const std::string& text,
                               const std::string& className) {
        const TSynHighlighterClass* cls = FindHighlighterClass(className);
        // Sections is emptied here because the scan that would do it is not reached.
        if (!cls) {
            sections.clear();
            return false;
        }
        return ScanTextWithHighlighter(sections, text, *cls);
    });
}

}  // namespace orvik
