// The script blocks of pages and ".wsf" files, the comment-only check and the back-end's path
// manager, on small fixture files.
#include "debug/activescript/ms_debugger.h"
#include "debug/activescript/ms_script_blocks.h"

#include "debug/framework/debug_hooks.h"
#include "foundation/text/strings.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// Writes small page and ".wsf" files into a temporary user folder, has the back-end read their
// script blocks and compares the result field by field. Write makes a file and Read points the
// debugger at it, so both share the fixture's User and Debugger, which gtest builds anew for each
// test. A test that needs other settings fills the debugger's fields itself and calls
// ReadScriptBlocks directly. The plain tests at the end check the comment-only test and the URL
// form of file names without the fixture.
class ScriptBlocksTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = User.Tmp.Path() + "/" + name;
        TIsolatedUser::WriteFile(path, text);
        return path;
    }
    // The blocks the back-end reads for File (a page unless it is a ".wsf" file).
    TScriptletInfoRecWArray Read(const std::string& file) {
        Debugger.MainFile = file;
        // Only the ending decides, and it is case-sensitive: ".html" and ".hta" count as pages,
        // and so would ".WSF".
        Debugger.PageHasScriptBlocks = !file.ends_with(".wsf");
        // Some tests read several files with one debugger, and a read moves this index (it is 0
        // after a page with two blocks), so each read starts from the same value.
        Debugger.PreviousBlock = -1;
        // A fatal assertion needs a function that returns void, so a failure is noted here and the
        // caller still gets the list.
        EXPECT_TRUE(ReadScriptBlocks(Debugger));
        return Debugger.ScriptBlocks;
    }
    TIsolatedUser User;
    TMSDebugger Debugger;
};

TEST_F(ScriptBlocksTest, LanguagesOfTheScriptElements) {
    struct Case {
        const char* Name;
        const char* Tag;
        // Without a usable language a ".html" page gets JavaScript and a ".hta" page VBScript, and
        // the type "module" counts as none. The language attribute wins over the type. A type
        // loses its "text/" and the blanks around the rest but keeps its case, hence "vbscript" in
        // one row and "VBScript" in another.
        const char16_t* Language;
    } cases[] = {
        {"a.html", "<SCRIPT>", u"JavaScript"},
        {"b.html", "<Script language=\"JScript\">", u"JavaScript"},
        {"c.html", "<script type=\"text/vbscript\">", u"vbscript"},
        {"d.html", "<script type=\"module\">", u"JavaScript"},
        {"e.hta", "<script type=\"module\">", u"VBScript"},
        {"f.hta", "<script>", u"VBScript"},
        {"g.html", "<script language=\"PerlScript\" type=\"text/x\">", u"PerlScript"},
        {"h.html", "<script type=\" text/ VBScript \">", u"VBScript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto blocks = Read(Write(c.Name, std::string("<html>\n") + c.Tag + "\nx = 1\n</script>\n"));
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].Language, c.Language);
        EXPECT_EQ(blocks[0].Text, u"x = 1");
        EXPECT_FALSE(blocks[0].IsExternal);
    }
}

TEST_F(ScriptBlocksTest, LinesTextAndSizes) {
    // The body starts on the tag's line (after the ">"), the text on the next line.
    const std::string file = Write("p.html",
                                   "<html>\n"                  // 1
                                   "<script>\n"                // 2
                                   "  var a = 'é';\n"          // 3
                                   "  b();\n"                  // 4
                                   "</script>\n"               // 5
                                   "<script>c();</script>\n");  // 6
    const auto blocks = Read(file);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].FirstLine, 2);
    EXPECT_EQ(blocks[0].FirstLineOffset, 1);
    EXPECT_EQ(blocks[0].Text, u"var a = 'é';\n  b();");
    // 12 units for the first line without its indent, 1 for the break, and 2 + 4 for the second
    // line, whose indent is kept.
    EXPECT_EQ(blocks[0].TextLength, 19);  // UTF-16 units
    // 24 bytes: the untrimmed body with both outer breaks and both indents, where "é" takes two
    // bytes in UTF-8.
    EXPECT_EQ(blocks[0].SizeInFile, std::string("\n  var a = 'é';\n  b();\n").size());  // bytes
    EXPECT_EQ(blocks[0].EndLine, 5);
    EXPECT_EQ(blocks[1].FirstLine, 6);
    EXPECT_EQ(blocks[1].Text, u"c();");
    EXPECT_EQ(blocks[1].EndLine, 7);
    EXPECT_EQ(Debugger.PreviousBlock, 0);
}

TEST_F(ScriptBlocksTest, CDataKeepsTheTextBeforeAndBetweenTheMarkers) {
    const auto blocks = Read(Write("x.wsf",
                                   "<job>\n<script language=\"JScript\">\nvar a;<![CDATA[\nvar b;\n]]>tail\n"
                                   "</script>\n</job>\n"));
    ASSERT_EQ(blocks.size(), 1u);
    // "tail" stands after the closing marker and is dropped. The break before that marker is
    // trimmed, while the one after the opening marker stays between the two statements.
    EXPECT_EQ(blocks[0].Text, u"var a;\nvar b;");
    EXPECT_EQ(blocks[0].Language, u"JavaScript");
}

TEST_F(ScriptBlocksTest, TrailingCommentOnlyBlocksAreDroppedForPagesOnly) {
    const std::string body =
        "<script>\nrun();\n</script>\n"
        "<script>\n// later\n' and more\n</script>\n"
        "<script>\n/* a */ // b\n</script>\n";
    // Blocks two and three hold nothing but comments and no code follows them, so only run() is
    // left.
    EXPECT_EQ(Read(Write("t.html", "<html>" + body)).size(), 1u);
    // Exactly 3, not 4, also shows that a read replaces the blocks of the read before it.
    EXPECT_EQ(Read(Write("t.wsf", "<job>" + body + "</job>")).size(), 3u);
}

TEST_F(ScriptBlocksTest, ExternalScripts) {
    Write("lib/one.js", "\xEF\xBB\xBF  one();  \n");
    Write("two.js", "two();");
    const std::string page = Write("site/page.html",
                                   "<script src=\"../lib/one.js\"></script>\n"
                                   "<script src=\"../two.js\"></script>\n"
                                   "<script>main();</script>\n"
                                   "<script src=\"missing.js\"></script>\n"
                                   "<script>more();</script>\n");
    const auto blocks = Read(page);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_TRUE(blocks[0].IsExternal);
    EXPECT_EQ(blocks[0].SourceFile, UTF8ToWide(User.Tmp.Path() + "/lib/one.js"));
    EXPECT_EQ(blocks[0].Text, u"one();");  // mark removed, trimmed
    // The file has 14 bytes. The 3 of the mark are not counted, but the blanks and the line break
    // are: 2 + 6 + 2 + 1 = 11.
    EXPECT_EQ(blocks[0].SizeInFile, 11);
    EXPECT_EQ(blocks[0].TextLength, 6);
    // A script that cannot be read still takes its place in the list, so the blocks after it keep
    // their index, but it is not marked external.
    EXPECT_FALSE(blocks[3].IsExternal);
    EXPECT_EQ(blocks[3].SourceFile, UTF8ToWide(User.Tmp.Path() + "/site/missing.js"));
    EXPECT_TRUE(blocks[3].Text.empty());
    // The nearest external script before each inline one, one per run of external scripts.
    EXPECT_EQ(Debugger.ScriptFileNames, (std::set<std::u16string>{u"two.js", u"missing.js"}));
}

TEST_F(ScriptBlocksTest, NoMainFileGivesOneZeroBlockAndARunReadsNothing) {
    Debugger.MainFile = User.Tmp.Path() + "/none.wsf";
    Debugger.PageHasScriptBlocks = false;
    // A missing main file is not a failure: the read returns true and leaves one block with empty
    // fields.
    ASSERT_TRUE(ReadScriptBlocks(Debugger));
    ASSERT_EQ(Debugger.ScriptBlocks.size(), 1u);
    const TScriptletInfoRecW& b = Debugger.ScriptBlocks[0];
    EXPECT_TRUE(b.Text.empty() && b.Language.empty() && b.SourceFile.empty());
    EXPECT_EQ(b.FirstLine, 0);
    EXPECT_EQ(b.EndLine, 0);

    Debugger.MainFile = Write("r.html", "<script>a();</script>");
    // With NoDebug set the read succeeds as well, but the list ends up empty, without even the
    // zero block of the call before.
    Debugger.NoDebug = true;
    ASSERT_TRUE(ReadScriptBlocks(Debugger));
    EXPECT_TRUE(Debugger.ScriptBlocks.empty());
}

TEST(ScriptBlocks, CommentOnlyScripts) {
    struct Case {
        const char16_t* Text;
        bool CommentOnly;
    } cases[] = {
        {u"' c", true},
        {u"// c", true},
        {u"/* a */ // b", true},
        {u"/* a", true},
        {u"  \r\n\t", true},
        {u"// one\r\n' two\n\n/* x */", true},
        {u"/* a */ x", false},
        {u"x", false},
        {u"/* a\n b */", false},  // an open comment is not carried to the next line
        {u"// c\nrun()", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsCommentOnlyScript(c.Text), c.CommentOnly) << WideToUTF8(c.Text);
}

TEST(ScriptBlocks, ThePathManagerEncodesOnlyBlanks) {
    TMSPathManager manager;
    std::string url;
    manager.FileNameToUrl("/w/a b/#1 100%.html", url);
    EXPECT_EQ(url, "file:///w/a%20b/#1%20100%.html");
    // Backslashes become slashes. A drive path has no leading slash of its own, so it needs one
    // more than "/w/a b" to reach the same three after "file:".
    manager.FileNameToUrl("C:\\w\\x y.hta", url);
    EXPECT_EQ(url, "file:///C:/w/x%20y.hta");
}

}  // namespace
