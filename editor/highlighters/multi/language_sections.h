// The language sections of a mixed-language text: a multi-language highlighter that records, per
// line and while ranges are scanned, where the scheme changes, and the scan that runs such a
// highlighter over a plain text and turns the records into sections with byte offsets (for the
// code model, also on worker threads).
#pragma once

#include "codemodel/languages/language_sections_hook.h"
#include "editor/highlighters/multi/multi_highlighter.h"
#include "platform/synedit/range_list.h"

#include <memory>
#include <string>
#include <vector>

namespace orvik {

// One switch within a line.
struct TSchemeSwitch {
    int SchemeIndex = -1;   // -1 for the default highlighter
    int Position = 0;       // 0-based byte position in the line where the new scheme starts
    int LanguageKind = 0;   // Tag of the new scheme's highlighter
};

// The switches of one line. Most lines that switch do so once: the first is held in place, only
// further ones go to the heap.
class TLineSchemeSwitches {
public:
    std::size_t size() const { return std::size_t(FCount); }
    bool empty() const { return FCount == 0; }
    const TSchemeSwitch& operator[](std::size_t i) const { return i == 0 ? FFirst : (*FMore)[i - 1]; }
    void push_back(const TSchemeSwitch& value);
    void clear();

private:
    TSchemeSwitch FFirst;
    int FCount = 0;
    std::unique_ptr<std::vector<TSchemeSwitch>> FMore;
};

// The range list whose line items also hold the switches of their lines; the records follow the
// lines through inserts, deletes and moves, and are released with their lines.
class TSynMultiCommonRangeList : public TSynHighlighterRangeList {
public:
    using TSynHighlighterRangeList::TSynHighlighterRangeList;
    ~TSynMultiCommonRangeList() override;
    // The switches of a line (null when none were recorded).
    const TLineSchemeSwitches* Switches(int index) const;
    void AddSwitch(int index, const TSchemeSwitch& value);
    void ClearSwitches(int index);
    // Lines that hold switch records (for tests and checks).
    int RecordCount() const;

protected:
    void InsertRows(int index, int count) override;
    void DeleteRows(int index, int count) override;
    void ClearRows() override;

private:
    std::vector<TLineSchemeSwitches> FSwitches;
};

// The multi-language highlighter that records its scheme switches while it scans ranges: the base
// of the HTML, Windows Script File and JSX highlighters.
class TSynMultiCommonSyn : public TSynMultiSyn {
    SYN_DECLARE_CLASS(TSynMultiCommonSyn)
public:
    TSynMultiCommonSyn();
    explicit TSynMultiCommonSyn(bool ownInstances);
    void SetLine(const std::string& line, int lineIndex) override;
    const TSynMultiCommonRangeList* SwitchRangesFor(TSynEditStrings* lines) const;

protected:
    std::unique_ptr<TSynHighlighterRangeList> CreateRangeList(TSynEditStrings* lines) override;
    void SchemeSwitching(int newScheme) override;
};

// Runs a new instance of Cls (its form with private sub-highlighters) over Text; Sections is
// emptied first. False for a class that is no TSynMultiCommonSyn or a text without switches.
// Builds and frees everything it uses, so it may run on any thread.
bool ScanTextWithHighlighter(std::vector<TLanguageSection>& sections, const std::string& text,
                             const TSynHighlighterClass& cls);
// The same with a given highlighter (attached to a buffer of its own for the scan; its current
// lines are restored afterwards). False with no sections unless it is a TSynMultiCommonSyn.
bool ScanTextSections(std::vector<TLanguageSection>& sections, const std::string& text,
                      TSynCustomHighlighter* highlighter);
// The sections of scanned Lines; true when at least one was produced.
bool CollectLanguageSections(std::vector<TLanguageSection>& sections, TSynEditStrings& lines,
                             TSynMultiCommonSyn& highlighter);
// Installs the code model's section-scan hook: the class is looked up by name among the
// registered highlighter classes.
void InstallLanguageSectionsHook();

}  // namespace orvik
