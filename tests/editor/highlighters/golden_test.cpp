// Golden files: every "<name>.txt" under tests/fixtures/highlighters/<language>/ is scanned by the
// language's highlighter and its dump compared with "<name>.txt.golden" (ORVIK_UPDATE_GOLDEN=1
// rewrites them; check each change by hand). Every fixture also passes the consistency check.
// Each highlighter adds its language to the table below.
#include "editor/highlighters/lua_highlighter.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/tcl_highlighter.h"
#include "editor/highlighters/yaml_highlighter.h"
#include "editor/highlighters/ini_batch_highlighters.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/plain_text.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/xml_highlighter.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "multi/test_multi_highlighters.h"
#include "support/highlighter_checks.h"
#include "test_highlighters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orvik;

namespace {

// Holds a factory instead of an instance because each fixture needs a new highlighter, and
// CheckConsistency takes the factory itself.
struct TGoldenLanguage {
    const char* Folder;
    hltest::THighlighterFactory Make;
};

// Folder must name an existing directory under the fixture root. A fixture folder without a row
// here is not visited.
const TGoldenLanguage kLanguages[] = {
    {"base", [] { return CreateHighlighter<TTestSyn>(); }},
    {"text", [] { return CreateHighlighter<TSynTextSyn>(); }},
    {"javascript", [] { return CreateHighlighter<TSynJScriptSyn>(); }},
    {"typescript", [] { return CreateHighlighter<TSynTypeScriptSyn>(); }},
    {"java", [] { return CreateHighlighter<TSynJavaSyn>(); }},
    {"dart", [] { return CreateHighlighter<TSynDartSyn>(); }},
    {"php", [] { return CreateHighlighter<TSynPHPSyn>(); }},
    {"vbscript", [] { return CreateHighlighter<TSynVBScriptSyn>(); }},
    {"ini", [] { return CreateHighlighter<TSynIniSyn>(); }},
    {"batch", [] { return CreateHighlighter<TSynBatSyn>(); }},
    {"xml", [] { return CreateHighlighter<TSynXMLSyn>(); }},
    {"html", [] { return CreateHighlighter<TSynHTMLSyn>(); }},
    {"css", [] { return CreateHighlighter<TSynCssSyn>(); }},
    {"python", [] { return CreateHighlighter<TSynPythonSyn>(); }},
    {"cython", [] { return CreateHighlighter<TSynPythonPxdSyn>(); }},
    {"yaml", [] { return CreateHighlighter<TSynYAMLSyn>(); }},
    {"lua", [] { return CreateHighlighter<TSynLuaSyn>(); }},
    {"tcl", [] { return CreateHighlighter<TSynTclTkSyn>(); }},
    {"multi", [] { return CreateHighlighter<mltest::TTestMarkerMultiSyn>(true); }},
    {"htmlmulti", [] { return CreateHighlighter<TqxSynHtmlMultiSyn>(true); }},
    {"wsf", [] { return CreateHighlighter<TqxSynWsfSyn>(true); }},
    {"jsx", [] { return CreateHighlighter<TqxSynJsxSyn>(true); }},
    {"tsx", [] { return CreateHighlighter<TqxSynTsxSyn>(true); }},
};

// Binary mode keeps CR and LF bytes as stored, so that DetectLineBreakStyle sees the real line
// ends. A file that can't be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(HighlighterGolden, FixturesMatchAndAreConsistent) {
    const std::filesystem::path root = std::filesystem::path(ORVIK_SOURCE_DIR) / "tests/fixtures/highlighters";
    int checked = 0;
    for (const auto& lang : kLanguages) {
        const auto folder = root / lang.Folder;
        // Stops the whole test at the first missing folder, so languages further down the table
        // are not checked in that run. Without it, directory_iterator would throw.
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // extension() gives the last suffix only, so "a.txt.golden" counts as ".golden" and is
            // not taken as input.
            if (entry.path().extension() != ".txt") continue;
            const std::string text = ReadFile(entry.path());
            const TSynLineBreakStyle style = DetectLineBreakStyle(text);
            auto hl = lang.Make();
            // Declared after hl, so the lines are destroyed first at the end of each pass, while
            // the highlighter still exists.
            TSynEditStringList lines(text, style);
            hl->SetCurrentLines(&lines);
            hl->ScanRanges();
            std::string errors;
            const std::string dump = hltest::DumpHighlighter(*hl, &errors);
            // The dump collects token errors separately from its text. They are reported even when
            // the text equals the golden file, for instance after a faulty dump has been written
            // as the new golden.
            EXPECT_EQ(errors, "") << entry.path();
            EXPECT_EQ(hltest::CompareGolden(entry.path().string() + ".golden", dump), "") << entry.path();
            // Takes the raw text and the factory, not the scanned pair above, so the result
            // doesn't depend on the state that hl is left in.
            EXPECT_EQ(hltest::CheckConsistency(lang.Make, text, style), "") << entry.path();
            ++checked;
        }
    }
    // Keeps the loop from passing without having compared anything. The count runs over all
    // languages together, not per folder.
    EXPECT_GT(checked, 0);
}
