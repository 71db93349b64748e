// The back-end's debug documents and breakpoints against the stand-in host: script blocks of a
// ".wsf" file, plain scripts matched by name, pages matched by file, the readiness of a page and
// the breakpoint operations during a session.
#include "debug/activescript/ms_debugger.h"

#include "debug/activescript/ms_script_utils.h"
#include "debug/files/debug_files.h"
#include "foundation/text/strings.h"
#include "support/active_script_host.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

class DocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Host.Start();
        App = Host.AddApplication(4242, u"host");
        SetActiveDebugger(&Debugger);
        Debugger.SetPathsManager(std::make_unique<TMSPathManager>());
        Debugger.Application = App;
    }
    // BreakState() outlives the fixture, so modes or a location left in it would reach the next
    // test. Running is cleared because a test may have set it without any session behind it.
    void TearDown() override {
        Debugger.Running.store(false);
        Debugger.Application.reset();
        BreakState().BlockMode = false;
        BreakState().ScriptFileMode = false;
        BreakState().BreakLocation = NoBreakLocation();
        SetActiveDebugger(nullptr);
        Host.Stop();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = User.Tmp.Path() + "/" + name;
        TIsolatedUser::WriteFile(path, text);
        return path;
    }
    // Does by hand what the start of a session would leave behind. A failed ASSERT_TRUE in here
    // ends only this helper, not the calling test, which is why the tests that depend on the
    // blocks check ScriptBlocks.size() themselves.
    void Open(const std::string& file, bool blockMode, bool scriptFileMode, bool page) {
        Debugger.MainFile = file;
        Debugger.MainFileW = UTF8ToWide(file);
        BreakState().BlockMode = blockMode;
        BreakState().ScriptFileMode = scriptFileMode;
        Debugger.PageHasScriptBlocks = page;
        Debugger.GetDebugFileIndex(file, true);
        if (blockMode || page) ASSERT_TRUE(ReadScriptBlocks(Debugger));
    }
    // Puts the entry into the file's list only; the engine hears nothing until one of the Plant
    // methods is called. That separates it from DoSetBreakpoint, which reaches the document at
    // once.
    void AddBreakpoint(const std::string& file, int line, bool active = true) {
        const int index = Debugger.GetDebugFileIndex(file, true);
        TDebugDocLineInfoRec entry;
        ASSERT_TRUE(Debugger.AddLineInfo(index, line, 0, &entry));
        TDebugFileLock rec = Debugger.DebugFiles->FindByIndex(index);
        rec->Lines.back().Active = active;
    }
    // Passes false so that asking about an unknown file does not create it; a null record counts
    // as no entries.
    std::size_t Entries(const std::string& file) {
        TDebugFileLock rec = Debugger.DebugFiles->FindOrAdd(file, false, -1);
        return rec ? rec->Lines.size() : 0;
    }

    TIsolatedUser User;
    TScopedTestUser Names;
    TActiveScriptHost Host;
    std::shared_ptr<TStandInApplication> App;
    TMSDebugger Debugger;
};

// Line 10 holds the second script's tag and its first statement.
const char* const kWsf =
    "<job>\n"                             // 1
    "<script language=\"JScript\">\n"     // 2
    "var a = 1;\n"                        // 3
    "</script>\n"                         // 4
    "<!-- 5 -->\n\n\n\n\n"                // 5-9
    "<script language=\"VBScript\">x = 1\n"  // 10
    "y = 2\n"                             // 11
    "z = 3\n"                             // 12
    "w = 4\n"                             // 13
    "</script>\n"                         // 14
    "</job>\n";

TEST_F(DocumentsTest, ScriptBlocksOfAWsfFile) {
    const std::string file = Write("job.wsf", kWsf);
    Open(file, true, false, false);
    ASSERT_EQ(Debugger.ScriptBlocks.size(), 2u);
    const TScriptletInfoRecW& second = Debugger.ScriptBlocks[1];
    ASSERT_EQ(second.FirstLine, 10);
    // Nine lines precede the block, so a document line counted from 1 plus 9 gives the file line:
    // 3 + 9 = 12, as the stop further down shows.
    ASSERT_EQ(second.FirstLineOffset, 9);
    // An engine's block document is the element's body: its line 0 is the tag's line.
    auto first = Host.AddDocument(*App, u"JScript - script block", u"\nvar a = 1;\n", {1});
    auto block = Host.AddDocument(*App, u"VBScript - script block", u"x = 1\ny = 2\nz = 3\nw = 4", {0, 1, 2});
    AddBreakpoint(file, 10);  // the block's first line, on its tag's line
    AddBreakpoint(file, 12);
    AddBreakpoint(file, 13);  // no code there: skipped without a word
    AddBreakpoint(file, 11, false);
    AddBreakpoint(file, 3);

    Debugger.PlantFileBreakpoints(Debugger.MainFileW, 1);
    EXPECT_EQ(block->Document->Breakpoints,
              (std::map<std::uint32_t, BREAKPOINT_STATE>{{0, BREAKPOINT_ENABLED}, {2, BREAKPOINT_ENABLED}}));
    EXPECT_EQ(first->Document->Breakpoints, (std::map<std::uint32_t, BREAKPOINT_STATE>{{1, BREAKPOINT_ENABLED}}));

    // During the run a new breakpoint goes to its block's document line.
    Debugger.Running.store(true);
    EXPECT_EQ(Debugger.FindBlockForLine(Debugger.MainFileW, 11), 1);
    EXPECT_EQ(Debugger.FindBlockForLine(Debugger.MainFileW, 7), -1);
    EXPECT_TRUE(Debugger.DoSetBreakpoint(file, 11, 0, true));
    EXPECT_EQ(block->Document->Breakpoints[1], BREAKPOINT_ENABLED);
    EXPECT_TRUE(Debugger.DoSetBreakpoint(file, 12, 0, false));
    EXPECT_EQ(block->Document->Breakpoints[2], BREAKPOINT_DELETED);

    // A stop at the block document's third line is file line 12.
    TBreakState& s = BreakState();
    FillDocumentInfo(block->Document, block->Document->ContextAt(2), s.BreakLocation);
    ASSERT_EQ(s.BreakLocation.Line, 3);
    // Each flag starts as the opposite of what is expected, so a call that leaves one unwritten
    // fails the test.
    bool changed = false, inMain = false, noFile = true;
    Debugger.ResolveStopLocation(changed, inMain, noFile);
    EXPECT_FALSE(noFile);
    EXPECT_TRUE(inMain);
    EXPECT_TRUE(changed);
    EXPECT_EQ(s.BreakLocation.Line, 12);
    EXPECT_EQ(Debugger.LocationFile, Debugger.MainFileW);
    EXPECT_EQ(Debugger.CurrentBlock, 1);
    // changed still holds true from the first call, so false here must have been written by the
    // second one, which finds the same stop already resolved.
    Debugger.ResolveStopLocation(changed, inMain, noFile);
    EXPECT_FALSE(changed);

    // Removing the file's breakpoints deletes them in the documents and empties the file's list.
    Debugger.DoRemoveBreakpoints(file);
    EXPECT_EQ(Entries(file), 0u);
    EXPECT_EQ(block->Document->Breakpoints[0], BREAKPOINT_DELETED);
}

// Covers both directions of the match between blocks and documents. The blocks' texts are 7, 7 and
// 27 characters long, counting the two line breaks inside the third.
TEST_F(DocumentsTest, EqualTextsTakeTheFirstBlockAndSizesTheNearest) {
    const std::string file = Write("twice.wsf",
                                   "<job><script>same();</script>\n<script>same();</script>\n"
                                   "<script>\nlonger_than_the_others();\n</script></job>\n");
    Open(file, true, false, false);
    ASSERT_EQ(Debugger.ScriptBlocks.size(), 3u);
    auto node = Host.AddDocument(*App, u"JScript - script block", u"same();", {0});
    std::shared_ptr<IDebugDocument> found;
    // Asks for the second block although one document exists: its text equals that block's too, so
    // it is found. The way back from the document is ambiguous and yields the first block, 0.
    ASSERT_TRUE(Debugger.FindDocument(Debugger.MainFileW, 1, found));
    EXPECT_EQ(found, node->Document);
    TDebugDocumentInfoRec info;
    FillDocumentInfo(node->Document, nullptr, info);
    std::u16string name;
    int block = -1;
    ASSERT_TRUE(Debugger.ResolveDocumentFile(info, name, block));
    EXPECT_EQ(block, 0);

    // Without text, the block nearest in size; a later block that is nearer still wins.
    info = TDebugDocumentInfoRec{};
    // 25 is 2 away from the third block's 27 but 18 away from the others' 7, so index 2 wins.
    info.DocumentSize = 25;
    ASSERT_TRUE(Debugger.ResolveDocumentFile(info, name, block));
    EXPECT_EQ(block, 2);
    info = TDebugDocumentInfoRec{};
    // Two blocks fit exactly, and the earlier one is kept on a tie. The expected index changes
    // from 0 to 2 and back to 0, so a result left over from the previous call cannot pass.
    info.DocumentSize = 7;
    ASSERT_TRUE(Debugger.ResolveDocumentFile(info, name, block));
    EXPECT_EQ(block, 0);
}

TEST_F(DocumentsTest, PlainScriptsMatchByNameAndPagesByFile) {
    const std::string script = Write("a/tool.js", "run();\n");
    Open(script, false, true, false);
    // Same file name in another folder: in script file mode the folder plays no part in the match.
    auto other = Host.AddDocument(*App, u"file:///elsewhere/tool.js", u"run();", {0});
    std::shared_ptr<IDebugDocument> found;
    ASSERT_TRUE(Debugger.FindDocument(Debugger.MainFileW, 0, found));
    EXPECT_EQ(found, other->Document);
    AddBreakpoint(script, 1);
    Debugger.PlantAllBreakpoints();
    EXPECT_EQ(other->Document->Breakpoints[0], BREAKPOINT_ENABLED);

    // The page half runs against a second host. TearDown stops this one again, so Stop has to bear
    // being called twice.
    Host.Stop();
    TActiveScriptHost pages;
    pages.Start();
    auto app = pages.AddApplication(7, u"page");
    Debugger.Application = app;
    const std::string pageText = "<html>\n<script>\nf();\n</script>\n</html>\n";
    const std::string page = Write("site/p.html", pageText);
    const std::string lib = Write("site/lib.js", "g();\n");
    Open(page, false, false, true);
    auto libNode = pages.AddDocument(*app, UTF8ToWide("file://" + lib), u"g();", {0});
    // The page's node hangs under the library's, so a search that looked only at the top level
    // would miss it.
    auto pageNode = pages.AddDocument(*app, UTF8ToWide("file://" + page), UTF8ToWide(pageText), {2}, libNode);
    ASSERT_TRUE(Debugger.FindDocument(Debugger.MainFileW, 0, found));
    EXPECT_EQ(found, pageNode->Document);  // found below the library's node
    ASSERT_TRUE(Debugger.FindDocument(UTF8ToWide(lib), 0, found));
    EXPECT_EQ(found, libNode->Document);
    // Differs from the page's path only in the case of one letter, and must not match.
    EXPECT_FALSE(Debugger.FindDocument(UTF8ToWide(User.Tmp.Path() + "/site/P.html"), 0, found));
    AddBreakpoint(page, 3);
    Debugger.PlantAllBreakpoints();
    EXPECT_EQ(pageNode->Document->Breakpoints[2], BREAKPOINT_ENABLED);
    // The second host is local to this test and is gone before TearDown runs, so the debugger has
    // to let go of its application here.
    Debugger.Application.reset();
    pages.Stop();
}

TEST_F(DocumentsTest, APageWithBreakpointsIsReadyOnceItsLastBlockHasCode) {
    const std::string pageText = "<html>\n<script>\na();\n</script>\n<p>\n<script>\nb();\n</script>\n</html>\n";
    const std::string page = Write("r.html", pageText);
    Open(page, false, false, true);
    ASSERT_EQ(Debugger.ScriptBlocks.size(), 2u);
    const int last = Debugger.ScriptBlocks.back().FirstLine - 1;  // 0-based
    // Only the first script's statement has code yet, like a page the engine is still loading.
    auto node = Host.AddDocument(*App, UTF8ToWide("file://" + page), UTF8ToWide(pageText), {2});

    // No breakpoints: ready at once.
    const int index = Debugger.GetDebugFileIndex(page, true);
    // Set to false first, so that the true expected below must come from LoadFileBreakpoints
    // finding no entries.
    Debugger.NoBreakpoints = false;
    Debugger.LoadFileBreakpoints(index);
    EXPECT_TRUE(Debugger.NoBreakpoints);
    Debugger.BreakpointsArmed = false;
    EXPECT_TRUE(Debugger.CheckReadyToPlant());
    EXPECT_TRUE(Debugger.BreakpointsArmed);

    // With breakpoints: not before the engine has code at the last block's first line.
    Debugger.NoBreakpoints = false;
    Debugger.BreakpointsArmed = false;
    EXPECT_FALSE(Debugger.CheckReadyToPlant());
    EXPECT_FALSE(Debugger.BreakpointsArmed);
    // Stands for the engine reaching the last block. Nothing else changes, so the same check can
    // simply be repeated until it succeeds.
    node->Document->CodeLines.insert(static_cast<std::uint32_t>(last));
    EXPECT_TRUE(Debugger.CheckReadyToPlant());
    EXPECT_TRUE(Debugger.BreakpointsArmed);
}

}  // namespace
