/*
 * Checks that the properties of .editorconfig files arrive in a TEditorConfig, and which of these
 * files count for a document. Each test builds a small folder tree, writes the files into it and
 * parses a document name inside it; the document itself is not created. Parsing either resets the
 * object first or lays the new values over the old ones, and a bit mask, Present, tells which
 * properties the last parse found. The search for the files is tested apart from the parsing: it
 * goes upwards from the document's folder and lists the nearest file first.
 */
#include "editor/editorconfig/editor_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_util.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Creates the missing folders and replaces a file that is already there, so a test can rewrite a
// config halfway through. Binary mode keeps the line breaks as given, and the stream closes at the
// end of the statement, before anything parses the file.
void WriteFile(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
}

// A fresh tree whose top ".editorconfig" says "root = true", so nothing above it leaks in.
class EditorConfigTree : public ::testing::Test {
protected:
    std::string Root() const { return FDir.Path(); }
    // Writes the top file and returns a document name below it. Neither "src" nor the document
    // exists on disk; the name alone decides which sections apply. A second call replaces the
    // earlier top file.
    std::string Config(const std::string& body) {
        WriteFile(Root() + "/.editorconfig", "root = true\n\n" + body);
        return Root() + "/src/file.js";
    }
    // Googletest builds a new fixture object for each test, so no test sees another one's tree.
    TempDir FDir;
};

// One row: the properties to write and every field expected after parsing them.
struct TParseCase {
    const char* Name;
    const char* Section;  // the properties under "[*.js]"
    bool UseTabs;
    int IndentSize;
    int TabWidth;
    TSynLineBreakStyle Eol;
    const char* Charset;
    int MaxLineLength;
    bool Trim;
    bool FinalNewline;
    // The ecp flags expected in Present. A flag says that the property was there, not that its
    // value was usable.
    std::uint16_t Present;
};

TEST_F(EditorConfigTree, PropertiesThroughTheLibrary) {
    const TSynLineBreakStyle LF = TSynLineBreakStyle::LF, CRLF = TSynLineBreakStyle::CRLF,
                             CR = TSynLineBreakStyle::CR;
    // Several rows rest on defaults: an indent size of 2 and a tab width of 0 where neither is
    // given. A value that cannot be used keeps the default but sets its flag, as with "x4", "off"
    // and -3. For "tabs" the size is taken from the tab width, so both are 8. The switches treat
    // odd words differently: "no" leaves trimming on, "yes" leaves the final newline off.
    const TParseCase cases[] = {
        {"tabs", "indent_style = tab\nindent_size = tab\ntab_width = 8\n", true, 8, 8, LF, "", 0, true, true,
         ecpIndentStyle | ecpIndentSize | ecpTabWidth},
        {"spaces without size", "indent_style = space\n", false, 2, 0, LF, "", 0, true, true, ecpIndentStyle},
        // The library gives the tab width of an indent size that has none.
        {"size", "indent_style = space\nindent_size = 4\n", false, 4, 4, LF, "", 0, true, true,
         ecpIndentStyle | ecpIndentSize | ecpTabWidth},
        {"bad size keeps default", "indent_size = x4\n", false, 2, 0, LF, "", 0, true, true,
         ecpIndentSize | ecpTabWidth},
        {"crlf capitals", "end_of_line = CRLF\n", false, 2, 0, CRLF, "", 0, true, true, ecpEndOfLine},
        {"cr capitals", "end_of_line = CR\n", false, 2, 0, CR, "", 0, true, true, ecpEndOfLine},
        {"lf", "end_of_line = lf\n", false, 2, 0, LF, "", 0, true, true, ecpEndOfLine},
        {"utf8 bom any case", "charset = UTF-8-BOM\n", false, 2, 0, LF, "utf8bom", 0, true, true, ecpCharset},
        {"utf8", "charset = utf-8\n", false, 2, 0, LF, "utf8", 0, true, true, ecpCharset},
        {"latin1", "charset = latin1\n", false, 2, 0, LF, "ansi", 0, true, true, ecpCharset},
        {"utf16be", "charset = utf-16be\n", false, 2, 0, LF, "ucs2be", 0, true, true, ecpCharset},
        {"utf16le", "charset = UTF-16LE\n", false, 2, 0, LF, "ucs2le", 0, true, true, ecpCharset},
        {"max off", "max_line_length = off\n", false, 2, 0, LF, "", 0, true, true, ecpMaxLineLength},
        {"max negative", "max_line_length = -3\n", false, 2, 0, LF, "", 0, true, true, ecpMaxLineLength},
        {"max 100", "max_line_length = 100\n", false, 2, 0, LF, "", 100, true, true, ecpMaxLineLength},
        {"trim no", "trim_trailing_whitespace = no\n", false, 2, 0, LF, "", 0, true, true, ecpTrimTrailingWhitespace},
        {"trim false", "trim_trailing_whitespace = FALSE\n", false, 2, 0, LF, "", 0, false, true,
         ecpTrimTrailingWhitespace},
        {"final newline yes", "insert_final_newline = yes\n", false, 2, 0, LF, "", 0, true, false,
         ecpInsertFinalNewline},
        {"unknown ignored", "quote_type = single\nindent_size = 3\n", false, 3, 3, LF, "", 0, true, true,
         ecpIndentSize | ecpTabWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Rewrites the top file for each row, so no property of an earlier row is left over.
        const std::string file = Config(std::string("[*.js]\n") + c.Section);
        TEditorConfig ec;
        // Starts with text in it to show that a successful parse clears the message.
        std::string err = "x";
        ASSERT_TRUE(ec.ParseFile(file, true, err));
        EXPECT_TRUE(err.empty());
        EXPECT_EQ(ec.UseTabs, c.UseTabs);
        EXPECT_EQ(ec.IndentSize, c.IndentSize);
        EXPECT_EQ(ec.TabWidth, c.TabWidth);
        EXPECT_EQ(ec.LineBreakStyle, c.Eol);
        EXPECT_EQ(ec.Charset, c.Charset);
        EXPECT_EQ(ec.MaxLineLength, c.MaxLineLength);
        EXPECT_EQ(ec.TrimTrailingWhitespace, c.Trim);
        EXPECT_EQ(ec.InsertFinalNewline, c.FinalNewline);
        EXPECT_EQ(ec.Present, c.Present);
    }
}

// The result tells whether the file had any property for the name, not whether parsing went well.
// The [*.py] section does not apply to a .js file.
TEST_F(EditorConfigTree, NoSectionKeepsValues) {
    const std::string file = Config("[*.py]\nindent_style = tab\n");
    TEditorConfig ec;
    EXPECT_FALSE(ec.Parse(file, true));
    EXPECT_FALSE(ec.UseTabs);
    // The size stays 0 here because nothing was found; the default of 2 is filled in once a parse
    // finds something, as the .py file shows below.
    EXPECT_EQ(ec.IndentSize, 0);
    EXPECT_TRUE(ec.InsertFinalNewline);
    EXPECT_TRUE(ec.TrimTrailingWhitespace);
    EXPECT_EQ(ec.LineBreakStyle, TSynLineBreakStyle::LF);
    EXPECT_EQ(ec.Present, 0);

    // A second parse without Reset keeps what the first one found.
    const std::string py = Root() + "/src/a.py";
    ASSERT_TRUE(ec.Parse(py, true));
    EXPECT_TRUE(ec.UseTabs);
    // Returns false and leaves the object as it was: UseTabs and the size of 2 both come from the
    // .py file.
    EXPECT_FALSE(ec.Parse(file, false));
    EXPECT_TRUE(ec.UseTabs);
    EXPECT_EQ(ec.IndentSize, 2);
    // With Reset the defaults come back.
    EXPECT_FALSE(ec.Parse(file, true));
    EXPECT_FALSE(ec.UseTabs);
}

// The first parse resets and the second does not; swapping the flags would lose the program-wide
// values. The size goes from 3 to 5, and the line break stays CRLF since the second file does not
// name one.
TEST_F(EditorConfigTree, LaterParseOverridesEarlier) {
    // The program-wide file first, then the document's own files on top.
    WriteFile(Root() + "/settings/.editorconfig", "root = true\n[*]\nindent_size = 3\nend_of_line = crlf\n");
    const std::string doc = Config("[*.js]\nindent_size = 5\n");
    TEditorConfig ec;
    ASSERT_TRUE(ec.Parse(Root() + "/settings/x.js", true));
    ASSERT_TRUE(ec.Parse(doc, false));
    EXPECT_EQ(ec.IndentSize, 5);
    EXPECT_EQ(ec.LineBreakStyle, TSynLineBreakStyle::CRLF);
    // Present describes the last parse alone: the end of line flag is missing although its value,
    // taken from the first parse, is still in force.
    EXPECT_EQ(ec.Present, ecpIndentSize | ecpTabWidth);
}

// A section header without its closing bracket gives no properties and no message. The caller sees
// the same result as for a file with no matching section.
TEST_F(EditorConfigTree, BrokenSectionHeaderGivesFalse) {
    const std::string file = Config("[*.js\nindent_style = tab\n");
    TEditorConfig ec;
    std::string err;
    EXPECT_FALSE(ec.ParseFile(file, true, err));
    EXPECT_TRUE(err.empty());
    EXPECT_FALSE(ec.UseTabs);
}

// Changes the current folder of the whole process, which other tests share.
TEST_F(EditorConfigTree, RelativeNameIsMadeAbsolute) {
    Config("[*.js]\nindent_size = 7\n");
    const auto old = fs::current_path();
    fs::current_path(Root());
    TEditorConfig ec;
    const bool ok = ec.Parse("src/file.js", true);
    // Goes back before the ASSERT, which would leave the test on failure and keep the process in
    // the temporary tree.
    fs::current_path(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ec.IndentSize, 7);
    // An empty name is refused, not taken as the current folder.
    EXPECT_FALSE(ec.Parse("", true));
}

TEST_F(EditorConfigTree, FindFilesStopsAtRoot) {
    // Root()/.editorconfig (root) / x/.editorconfig (root) / x/y/.editorconfig / x/y/z/file.
    Config("[*]\n");
    // The root entry is recognised in any letter case and behind a comment line, as long as it
    // stands before the first section.
    WriteFile(Root() + "/x/.editorconfig", "; top of the project\nROOT = True\n[*]\nindent_size = 2\n");
    WriteFile(Root() + "/x/y/.editorconfig", "[*]\nindent_size = 4\n");
    const std::string file = Root() + "/x/y/z/file.js";
    fs::create_directories(Root() + "/x/y/z");
    std::vector<std::string> files;
    ASSERT_TRUE(TEditorConfig::FindEditorConfigFiles(file, files));
    // The top file is missing from the list: x/.editorconfig is a root file, so it is listed
    // itself and the search ends there.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], Root() + "/x/y/.editorconfig");
    EXPECT_EQ(files[1], Root() + "/x/.editorconfig");

    // A relative name is taken from the current folder.
    const auto old = fs::current_path();
    fs::current_path(Root() + "/x");
    std::vector<std::string> relative;
    TEditorConfig::FindEditorConfigFiles("y/z/file.js", relative);
    fs::current_path(old);
    // Names found from a relative start are absolute too, so both lists are equal.
    EXPECT_EQ(relative, files);

    // A "root" entry inside a section is no root entry.
    WriteFile(Root() + "/x/.editorconfig", "[*]\nroot = true\n");
    // files still holds the two names from the first search. Three entries and not five show that
    // the list is emptied at the start.
    ASSERT_TRUE(TEditorConfig::FindEditorConfigFiles(file, files));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2], Root() + "/.editorconfig");
}

TEST_F(EditorConfigTree, UnreadableFileIsListedAndEndsNothing) {
    // Root is not bound by file permissions, so the file below would be readable and the case
    // could not arise.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Config("[*]\n");
    WriteFile(Root() + "/x/.editorconfig", "root = true\n");
    // With no permissions the file cannot be opened, so its root entry stays unseen. It is listed
    // all the same, and the search goes on to the top file.
    fs::permissions(Root() + "/x/.editorconfig", fs::perms::none);
    std::vector<std::string> files;
    ASSERT_TRUE(TEditorConfig::FindEditorConfigFiles(Root() + "/x/file.js", files));
    // Gives the permissions back before the size check, which may leave the test early.
    fs::permissions(Root() + "/x/.editorconfig", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], Root() + "/x/.editorconfig");
    EXPECT_EQ(files[1], Root() + "/.editorconfig");
}

// Uses no fixture, so no root file stops the search, and the result depends on what the machine
// has above its temporary folder. That is why the loop checks for names inside the new folder and
// does not expect an empty list.
TEST(EditorConfigFind, NoFileFound) {
    TempDir dir;
    std::vector<std::string> files{"stale"};
    // Whatever lies above the temporary folder, nothing below it is listed.
    TEditorConfig::FindEditorConfigFiles(dir.Path() + "/a/b.js", files);
    for (const auto& f : files) EXPECT_EQ(f.find(dir.Path()), std::string::npos) << f;
    // An empty name gives false and also empties the list, whatever the search before had put in
    // it.
    EXPECT_FALSE(TEditorConfig::FindEditorConfigFiles("", files));
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace orvik
