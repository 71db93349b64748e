// The lines that may be comment directives: the same lines, at the same offsets, as the delimited
// string getter's trimmed lines that start with "//@".
#include "parsers/jsitems/docs/directive_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text/delimited.h"

namespace orvik {
namespace {

using TLines = std::vector<std::pair<std::string, size_t>>;

// The reference side of the comparison: splits the text with the general getter and keeps the
// parts that begin with "//@". The offset is that of the trimmed part, so leading blanks are not
// counted.
TLines GetterLines(const std::string& text, const std::string& lineBreak) {
    TLines lines;
    IPtr<INextDelimStringGetter> getter = NewDelimStringGetter(text, lineBreak, dsTrimBlanks | dsSkipEmpty);
    std::string line;
    while (getter->Next(line))
        if (line.size() >= 3 && line.compare(0, 3, "//@") == 0) lines.emplace_back(line, getter->PartStart());
    return lines;
}

TLines DirectiveLines(const std::string& text, const std::string& lineBreak) {
    TLines lines;
    // The callback receives a view, and storing it in the pair copies the characters, so the
    // result does not depend on how long the view stays valid.
    ForEachDirectiveLine(text, lineBreak, [&](std::string_view line, size_t start) { lines.emplace_back(line, start); });
    return lines;
}

TEST(DirectiveLines, TheGettersLines) {
    struct TCase {
        std::string Text;
        // Offsets count from the start of the text to the first kept character: "var a;" and its
        // break take 7, two spaces and a tab 3 more, giving 10. A lone double quote hides the
        // following breaks even within single quotes, while a closed pair does not.
        TLines Expected;  // with "\n" breaks
    } cases[] = {
        {"//@require lib.js\nvar a;\n", {{"//@require lib.js", 0}}},
        {"var a;\n  \t//@require  lib.js  \nvar b;\n", {{"//@require  lib.js", 10}}},
        {"var a;\n\n\n//@helpBase http://x", {{"//@helpBase http://x", 9}}},
        {"var a = \"x;\n//@require lib.js\n\";\n", {}},  // a break inside quotes
        {"var a = '\"';\n//@require lib.js\n", {}},
        {"var a = '\"\"';\n//@require lib.js\n", {{"//@require lib.js", 14}}},
        {"\"\n//@a\n", {}},
        {"var a; //@require lib.js\n// @require x\n//@\n//", {{"//@", 39}}},
        {"", {}},
        {"\n\n", {}},
        {"//@x", {{"//@x", 0}}},
        {"//@x\n", {{"//@x", 0}}},
        {"\x01//@x\x02\n", {{"//@x", 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(DirectiveLines(c.Text, "\n"), c.Expected);
        EXPECT_EQ(GetterLines(c.Text, "\n"), c.Expected);
        // The same text with the other breaks, for each kind of break the text is split at.
        for (const std::string& to : {std::string("\r\n"), std::string("\r")}) {
            std::string text;
            for (char ch : c.Text) text += ch == '\n' ? to : std::string(1, ch);
            for (const char* lineBreak : {"\n", "\r", "\r\n"}) {
                SCOPED_TRACE(to.size() == 2 ? "CRLF text" : "CR text");
                // The two results are compared with each other because Expected holds only for
                // "\n" breaks: the "//@" at 39 follows two breaks and moves to 41 in CRLF text.
                EXPECT_EQ(DirectiveLines(text, lineBreak), GetterLines(text, lineBreak)) << lineBreak;
            }
        }
    }
}

// Real scripts: the data folder's definition files and scripts, the test fixtures.
TEST(DirectiveLines, TheGettersLinesOfRealScripts) {
    namespace fs = std::filesystem;
    // Counts what was found, so that the test cannot pass on folders that are missing or hold no
    // directive.
    size_t directives = 0;
    const auto check = [&](const fs::path& path) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec) || path.extension() != ".js") return;
        // Binary mode keeps carriage returns as they are on disk, on platforms that would
        // otherwise convert them.
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string text = ss.str();
        const TLines lines = DirectiveLines(text, "\n");
        EXPECT_EQ(lines, GetterLines(text, "\n")) << path;
        directives += lines.size();
    };
    std::error_code ec;
    // With an error code, a folder that cannot be opened yields the end iterator instead of an
    // exception, so the loop is simply skipped.
    for (fs::directory_iterator it(std::string(ORVIK_SOURCE_DIR) + "/data", ec), end; it != end; it.increment(ec))
        check(it->path());
    for (fs::recursive_directory_iterator it(std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures", ec), end; it != end;
         it.increment(ec))
        check(it->path());
    EXPECT_GT(directives, 0u);
}

}  // namespace
}  // namespace orvik
