// The language sections of mixed text: the switch records of the scanned lines and the sections
// made of them, their byte offsets with LF and CRLF breaks, records that follow their lines, scans
// that record nothing, other highlighters, worker threads and the code model's hook.
#include "editor/highlighters/javascript.h"
#include "foundation/threads/thread.h"
#include "support/highlighter_checks.h"
#include "test_multi_highlighters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace orvik;
using namespace orvik::mltest;

namespace {

std::string Describe(const std::vector<TLanguageSection>& sections) {
    std::string out;
    for (const auto& s : sections)
        out += "(" + std::to_string(s.SchemeIndex) + "," + std::to_string(s.LanguageKind) + "," +
               std::to_string(s.StartOffset) + "," + std::to_string(s.EndOffset) + ")";
    return out;
}

}  // namespace

TEST(LanguageSections, Table) {
    struct TCase {
        const TSynHighlighterClass* Cls;
        std::string Text;
        bool Result;
        std::string Sections;
    } cases[] = {
        {&TTestMarkerMultiSyn::StaticClass(), "plain\ntext only\n", false, ""},
        {&TTestMarkerMultiSyn::StaticClass(), "", false, ""},
        // CRLF, a first line of two characters: the switch at position 4 of line 2 closes the
        // first section at 7; the last one ends at the sum of line and break lengths.
        {&TTestMarkerMultiSyn::StaticClass(), "ab\r\ncd<%x%>\r\n", true, "(-1,1,0,7)(0,6,8,10)(-1,1,11,13)"},
        // No final line break: its length is still counted for the last line.
        {&TTestMarkerMultiSyn::StaticClass(), "x<%y", true, "(-1,1,0,2)(0,6,3,5)"},
        {&TTestMarkerMultiSyn::StaticClass(), "x<%y\n", true, "(-1,1,0,2)(0,6,3,5)"},
        {&TTestMarkerMultiSyn::StaticClass(), "a\n<%\nb\n%>\nc", true, "(-1,1,0,3)(0,6,4,8)(-1,1,9,12)"},
        // An empty block: entered and left behind both markers.
        {&TTestMarkerMultiSyn::StaticClass(), "<%%>", true, "(-1,1,0,3)(0,6,4,3)(-1,1,4,5)"},
        // A switch at position 0 of the first line and none after it: (0, -1) is the only section.
        {&TTestHookMultiSyn::StaticClass(), "[abc\nd", true, "(-1,1,0,-1)"},
        {&TTestHookMultiSyn::StaticClass(), "[a]b", true, "(-1,1,0,-1)(0,6,0,1)(-1,1,2,5)"},
        // Not a multi highlighter that records switches.
        {&TSynJScriptSyn::StaticClass(), "a<%b%>", false, ""},
        {&TSynMultiSyn::StaticClass(), "a<%b%>", false, ""},
    };
    for (const auto& c : cases) {
        std::vector<TLanguageSection> sections{TLanguageSection{}};
        EXPECT_EQ(ScanTextWithHighlighter(sections, c.Text, *c.Cls), c.Result) << hltest::Escaped(c.Text);
        EXPECT_EQ(Describe(sections), c.Sections) << hltest::Escaped(c.Text);
    }
}

TEST(LanguageSections, OtherHighlightersGiveNoSections) {
    auto script = CreateHighlighter<TSynJScriptSyn>();
    std::vector<TLanguageSection> sections{TLanguageSection{}};
    EXPECT_FALSE(ScanTextSections(sections, "a<%b%>", script.get()));
    EXPECT_TRUE(sections.empty());
    EXPECT_FALSE(ScanTextSections(sections, "a<%b%>", nullptr));
}

TEST(LanguageSections, RecordsFollowTheirLines) {
    auto hl = CreateHighlighter<TTestMarkerMultiSyn>(true);
    TSynEditStringList lines("a<%b%>\nplain\nc<%d%>\ne<%f\ng%>\nh");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    const TSynMultiCommonRangeList* list = hl->SwitchRangesFor(&lines);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RecordCount(), 4);
    ASSERT_NE(list->Switches(3), nullptr);
    ASSERT_EQ(list->Switches(3)->size(), 1u);
    EXPECT_EQ((*list->Switches(3))[0].Position, 3);
    EXPECT_EQ((*list->Switches(3))[0].LanguageKind, kScriptKind);
    // Deleting lines releases their records; the others keep theirs (until scanned again).
    lines.DeleteLines(0, 3);
    EXPECT_EQ(list->RecordCount(), 2);
    ASSERT_NE(list->Switches(0), nullptr);
    EXPECT_EQ((*list->Switches(0))[0].Position, 3);
    ASSERT_NE(list->Switches(1), nullptr);
    EXPECT_EQ((*list->Switches(1))[0].SchemeIndex, -1);
    lines.Insert(0, "x");
    EXPECT_EQ(list->Switches(0), nullptr);
    ASSERT_NE(list->Switches(1), nullptr);
    lines.Move(1, 3);
    hl->ScanRanges();
    std::vector<TLanguageSection> sections;
    EXPECT_TRUE(CollectLanguageSections(sections, lines, *hl));
    lines.Clear();
    EXPECT_EQ(list->RecordCount(), 0);
}

TEST(LanguageSections, TokenWalksRecordNothing) {
    auto hl = CreateHighlighter<TTestMarkerMultiSyn>(true);
    TSynEditStringList lines("a<%b%>\nc<%d\ne%>");
    hl->SetCurrentLines(&lines);  // not scanned: painting and caret questions only
    for (int i = 0; i < lines.Count(); ++i) {
        hltest::LineTokens(*hl, i);
        hl->SchemeAtPos(2, i);
    }
    EXPECT_EQ(hl->SwitchRangesFor(&lines)->RecordCount(), 0);
    hl->ScanRanges();
    EXPECT_EQ(hl->SwitchRangesFor(&lines)->RecordCount(), 3);
}

namespace {

class TScanThread : public TThread {
public:
    explicit TScanThread(const std::string& text) : FText(text) {}
    ~TScanThread() override { WaitForNoThrow(); }
    std::string Result;
    bool Found = false;

protected:
    void Execute() override {
        for (int i = 0; i < 5; ++i) {
            std::vector<TLanguageSection> sections;
            Found = ScanTextWithHighlighter(sections, FText, TTestMarkerMultiSyn::StaticClass());
            std::string d = Describe(sections);
            if (i > 0 && d != Result) d = "unstable: " + d;
            Result = d;
        }
    }

private:
    std::string FText;
};

std::string MixedText() {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + " <% var x" + std::to_string(i) + " = {a: 1}; /* c\n c */ %> tail\r\n";
    return text;
}

}  // namespace

TEST(LanguageSections, WorkerThreadsGiveTheSingleThreadedResult) {
    const std::string text = MixedText();
    std::vector<TLanguageSection> expected;
    ASSERT_TRUE(ScanTextWithHighlighter(expected, text, TTestMarkerMultiSyn::StaticClass()));
    EXPECT_EQ(expected.size(), 401u);
    std::vector<std::unique_ptr<TScanThread>> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(std::make_unique<TScanThread>(text));
    for (auto& t : threads) t->Start();
    // Meanwhile the main thread scans with the shared instances.
    auto shared = CreateHighlighter<TTestMarkerMultiSyn>();
    ASSERT_FALSE(shared->OwnInstances());
    for (int i = 0; i < 5; ++i) {
        std::vector<TLanguageSection> mine;
        EXPECT_TRUE(ScanTextSections(mine, text, shared.get()));
        EXPECT_EQ(mine.size(), expected.size());
    }
    for (auto& t : threads) {
        t->WaitFor();
        EXPECT_TRUE(t->Found);
        EXPECT_EQ(t->Result, Describe(expected));
    }
}

TEST(LanguageSections, CodeModelHook) {
    std::vector<TLanguageSection> sections{TLanguageSection{}};
    SetScanTextSectionsHook(nullptr);
    EXPECT_FALSE(ScanTextSectionsByHook(sections, "a<%b%>", "TTestMarkerMultiSyn"));
    EXPECT_TRUE(sections.empty());
    RegisterPlaceableHighlighter(TTestMarkerMultiSyn::StaticClass());
    InstallLanguageSectionsHook();
    EXPECT_TRUE(ScanTextSectionsByHook(sections, "a<%b%>", "TTestMarkerMultiSyn"));
    EXPECT_EQ(Describe(sections), "(-1,1,0,2)(0,6,3,5)(-1,1,6,7)");
    EXPECT_FALSE(ScanTextSectionsByHook(sections, "a<%b%>", "TNoSuchSyn"));
    SetScanTextSectionsHook(nullptr);
}
