// The navigation history and the jumps over a fake window of frames.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "documents/navigation/navigation_history.h"

using namespace orvik;

namespace {

// The window is played by four containers: the files on disk, the open ones, the active one and a
// caret for each. The site's callbacks read and change them, so a jump can be followed without
// real frames. Gotos records the moves that were really made.
class Navigation : public testing::Test {
protected:
    void SetUp() override {
        ClearNavigationHistory();
        TNavigationSite& s = NavigationSite();
        s = TNavigationSite();
        s.ActiveLocation = [this](std::string& f, int32_t& c) {
            if (Active.empty()) return false;
            f = Active;
            c = Carets[Active];
            return true;
        };
        s.FrameCaret = [this](const std::string& f, int32_t& c) {
            if (!Open.count(f)) return false;
            c = Carets[f];
            return true;
        };
        s.OpenFile = [this](const std::string& f) {
            if (!OnDisk.count(f)) return false;
            Open.insert(f);
            Active = f;
            return true;
        };
        s.ColumnLineToOffset = [](const std::string&, int32_t col, int32_t line) { return (line - 1) * 10 + col - 1; };
        s.GotoOffset = [this](const std::string& f, int32_t o, bool) {
            Carets[f] = o;
            Active = f;
            Gotos.push_back(f + ":" + std::to_string(o));
        };
        OnDisk = {"a.vbs", "b.vbs", "c.vbs"};
        Open = {"a.vbs"};
        Active = "a.vbs";
        Carets["a.vbs"] = 7;
    }
    void TearDown() override {
        // The callbacks hold a pointer to this fixture, so the global site must be emptied before
        // the fixture is destroyed.
        NavigationSite() = TNavigationSite();
        ClearNavigationHistory();
    }

    std::set<std::string> OnDisk, Open;
    std::string Active;
    std::map<std::string, int32_t> Carets;
    std::vector<std::string> Gotos;
};

TEST_F(Navigation, BackAndForwardWalkTheFirstJump) {
    ASSERT_TRUE(JumpToFileLine(21, "b.vbs", true));
    const auto& h = NavigationHistory();
    ASSERT_EQ(h.Entries().size(), 2u);
    // The first jump records two places, where it came from and where it went. The index names the
    // entry that Back goes to, so standing on entry 1 means index 0, and -1 means that nothing
    // lies further back. The jump's position counts from 1, so 21 lands on offset 20.
    EXPECT_EQ(h.Index(), 0);
    EXPECT_EQ(h.Entries()[0].FileName, "a.vbs");
    EXPECT_EQ(h.Entries()[0].Offset, 7);
    EXPECT_EQ(h.Entries()[1].FileName, "b.vbs");
    EXPECT_EQ(h.Entries()[1].Offset, 20);
    NavigateBack();
    EXPECT_EQ(h.Index(), -1);
    EXPECT_EQ(Active, "a.vbs");
    EXPECT_EQ(Carets["a.vbs"], 7);
    NavigateForward();
    EXPECT_EQ(h.Index(), 0);
    EXPECT_EQ(Active, "b.vbs");
    EXPECT_EQ(Carets["b.vbs"], 20);
    // Outside the history Back and Forward do nothing.
    const size_t gotos = Gotos.size();
    NavigateForward();
    NavigateBack();
    NavigateBack();
    EXPECT_EQ(h.Index(), -1);
    // Of the three calls just the first Back moves. Forward has nothing ahead of it and the second
    // Back nothing behind.
    EXPECT_EQ(Gotos.size(), gotos + 1);
}

TEST_F(Navigation, AJumpAfterGoingBackDropsTheForwardPart) {
    JumpToFileLine(5, "b.vbs", true);
    JumpToFileLine(9, "c.vbs", true);
    NavigateBack();
    EXPECT_EQ(NavigationHistory().Index(), 0);
    JumpToFileLine(1, "a.vbs", true);
    const auto& e = NavigationHistory().Entries();
    // The history was a, b, c with the window back on b. The new jump replaces c with its own
    // target and does not record b a second time.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].FileName, "a.vbs");
    EXPECT_EQ(e[2].Offset, 0);
    EXPECT_FALSE(NavigationHistory().CanForward());
}

TEST_F(Navigation, TheIndexStopsAtOneHundred) {
    for (int i = 0; i < 150; ++i) JumpToFileLine(i + 1, i % 2 ? "a.vbs" : "b.vbs", false);
    // The entries are always two more than the index after a jump, as with 0 and 2 after the
    // first. The limit of 100 therefore leaves 102 entries, however many jumps follow.
    EXPECT_EQ(NavigationHistory().Index(), 100);
    EXPECT_EQ(NavigationHistory().Entries().size(), 102u);
}

TEST_F(Navigation, NothingIsRecordedForAFileThatCannotOpenOrAnOriginNotOpen) {
    EXPECT_FALSE(JumpToFileLine(3, "missing.vbs", true));
    // The file c.vbs is on disk but not open, so it has no caret to start from. The jump is given
    // up before the target is touched, and the caret of a.vbs stays at 7.
    EXPECT_FALSE(JumpFromFileLineTo(2, 3, "c.vbs", "a.vbs", true));
    EXPECT_TRUE(NavigationHistory().Entries().empty());
    EXPECT_TRUE(Gotos.empty());
    EXPECT_EQ(Carets["a.vbs"], 7);
}

TEST_F(Navigation, ColumnAndLineLandWhereTheOffsetLands) {
    JumpToFileLineCol(4, 3, "b.vbs", true);
    const int32_t byColLine = Carets["b.vbs"];
    // Adding 1 turns the offset 23 back into a position that counts from 1, so both ways of
    // jumping must end at the same place.
    JumpToFileLine(byColLine + 1, "b.vbs", true);
    EXPECT_EQ(Carets["b.vbs"], byColLine);
    EXPECT_EQ(byColLine, 23);
    // An offset of 0 or less goes to the start.
    JumpToFileLine(0, "b.vbs", true);
    EXPECT_EQ(Carets["b.vbs"], 0);
}

}  // namespace
