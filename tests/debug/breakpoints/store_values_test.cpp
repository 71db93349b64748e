// The breakpoint stores' value format, columns, and toggling without and within a session.
#include <gtest/gtest.h>

#include "debug/breakpoints/breakpoint_store.h"
#include "foundation/settings/ini_files.h"
#include "../framework/scripted_debugger.h"

namespace orvik::test {
namespace {

// Checks the stored text of a breakpoint in both directions, then the column computed for a line,
// and last how a toggle acts on them. Without a session, toggling writes or deletes a key in the
// session store; within one, it changes the file's line entries and sends a DoSetBreakpoint call
// to the scripted back-end.
TEST(BreakpointValues, WrittenAndReadBack) {
    struct Case {
        int PassCount;
        std::string Condition;
        std::string Value;
    } cases[] = {
        {0, "", "1"},
        {5, "", "1,5"},
        {0, "C", "1,\"\",C"},
        {5, "C", "1,5,C"},
        {0, "f(a, b) > 1", "1,\"\",\"f(a, b) > 1\""},
        {2, "s == \"x\"", "1,2,\"s == \"\"x\"\"\""},
        {0, "a > 1", "1,\"\",a > 1"},
    };
    // Trailing empty fields are dropped, so a plain breakpoint is just 1. Quotes are added only
    // for a comma or a quote in the condition, with inner quotes doubled; spaces alone, as in a >
    // 1, need none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        TDebugDocLineInfoRec e;
        e.Active = true;
        e.Line = 3;
        e.PassCount = c.PassCount;
        e.Condition = c.Condition;
        EXPECT_EQ(BreakpointValue(e), c.Value);
        TDebugDocLineInfoRec back;
        ASSERT_TRUE(ReadBreakpointValue("3", c.Value, back));
        EXPECT_EQ(back.Line, 3);
        EXPECT_EQ(back.PassCount, c.PassCount);
        EXPECT_EQ(back.Condition, c.Condition);
    }
    TDebugDocLineInfoRec inactive;
    EXPECT_EQ(BreakpointValue(inactive), "") << "inactive entries are not written";
    TDebugDocLineInfoRec e;
    // The key is the line number, counted from 1, so zero, negative and non-numeric keys are
    // refused.
    for (const char* key : {"x", "0", "-3"}) EXPECT_FALSE(ReadBreakpointValue(key, "1", e)) << key;
    ASSERT_TRUE(ReadBreakpointValue("4", "1,many", e));
    EXPECT_EQ(e.PassCount, 0) << "a pass count that is no number reads 0";
}

TEST(BreakpointValues, ColumnsOfTheFirstNonBlank) {
    // Lines count from 1 and columns from 0. The result 0 is therefore ambiguous: the line may
    // start at the margin or not exist.
    EXPECT_EQ(FirstNonBlankColumn("   foo\nbar\n", 1), 3);
    EXPECT_EQ(FirstNonBlankColumn("   foo\nbar\n", 2), 0);
    EXPECT_EQ(FirstNonBlankColumn("   foo\nbar\n", 9), 0) << "a line beyond the text";
    EXPECT_EQ(FirstNonBlankColumn("\tx", 1), 1) << "a tab counts one byte";
}

class ToggleTest : public TFrameworkFixture {};

TEST_F(ToggleTest, WithoutAndWithinASession) {
    const std::string file = Script("a.js", "one();\n  two();\n");
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(SessionBreakpointStoreName());
    int changed = 0;
    RegisterAppEvent(BreakpointsChangedEvent(), AppEventProc(this, "bp", [&](void*, bool&, int&) { ++changed; }));
    Debugger->ToggleBreakpoint(file, 2, 2);
    EXPECT_EQ(ini->ReadString(file, "2", ""), "1");
    Debugger->ToggleBreakpoint(file, 2, 2);
    EXPECT_FALSE(ini->ValueExists(file, "2"));
    EXPECT_EQ(changed, 2);

    // Set before the session starts, so the store has an entry for LoadFileBreakpoints to read.
    Debugger->ToggleBreakpoint(file, 2, 2);
    ASSERT_TRUE(Debug(file));
    TDebugFileRec rec;
    ASSERT_TRUE(Debugger->GetDebugFileRecByName(file, rec, false));
    Debugger->LoadFileBreakpoints(rec.Index);
    // The record is filled by the call and does not follow later changes, so it is fetched again
    // after each step that alters the entries.
    Debugger->GetDebugFileRec(rec.Index, rec);
    ASSERT_EQ(rec.Lines.size(), 1u);
    EXPECT_EQ(rec.Lines[0].Column, 2) << "the first non-blank column";
    Calls.clear();
    Debugger->ToggleBreakpoint(file, 2, 2);
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoSetBreakpoint " + file + ":2:2 off"}));
    Debugger->GetDebugFileRec(rec.Index, rec);
    EXPECT_TRUE(rec.Modified);
    Debugger->ToggleBreakpoint(file, 1, 0);
    Calls.clear();
    Debugger->RemoveFileBreakpoints(file);
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoSetBreakpoint " + file + ":1:0 off"}));
    Debugger->GetDebugFileRec(rec.Index, rec);
    // Removal within a session may leave entries in the list, but none may stay active.
    for (const auto& e : rec.Lines) EXPECT_FALSE(e.Active);
    Debugger->Stop(0);
    // With the session over, the same call acts on the store and drops the file's whole section.
    Debugger->RemoveFileBreakpoints(file);
    EXPECT_FALSE(ini->SectionExists(file));
}

}  // namespace
}  // namespace orvik::test
