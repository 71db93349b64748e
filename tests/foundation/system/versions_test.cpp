/*
 * Checks how version texts are compared, split into numbers and read from the output of a program.
 * TestChild() is a helper program that prints the text given in its arguments, which lets a table
 * fix the exact output; the last test writes small shell scripts instead.
 */
#include "foundation/system/versions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/process_helpers.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// Parts are compared as numbers, so 1.10 is above 1.9. Comparison ends without a difference where
// one side runs out or is no number: "1.2" equals "1.2.5". Wholly empty text ranks below "1".
TEST(Versions, CompareAsTable) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"1.10", "1.9", 1},  {"2", "10", -1},        {"", "1", -1},       {"1", "", 1},
        {"", "", 0},         {"1.2", "1.2.5", 0},    {"1.2.x", "1.2.7", 0}, {"1.2.3", "1.2.3", 0},
        {" 1 . 3", "1.2", 1}, {"x.1", "y.2", 0},     {"3.0.0", "3.0.1", -1}, {"10.0", "9.99", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, CompareVersions(c.a, c.b)) << c.a << " vs " << c.b;
}

TEST(Versions, SplitIntoParts) {
    // The -1 values show whether each part is really written, even when the answer is 0.
    int major = -1, minor = -1, release = -1, build = -1;
    SplitVersion("12.4.0", &major, &minor, &release, &build);
    EXPECT_EQ(12, major);
    EXPECT_EQ(4, minor);
    EXPECT_EQ(0, release);
    EXPECT_EQ(0, build);
    // Four parts are read and the fifth, 5, is dropped.
    SplitVersion("1.2rc.3.4.5", &major, &minor, &release, &build);
    EXPECT_EQ(1, major);
    EXPECT_EQ(0, minor);  // not a number
    EXPECT_EQ(3, release);
    EXPECT_EQ(4, build);
    // A null pointer skips a part the caller does not want.
    SplitVersion("", &major, nullptr, nullptr, &build);
    EXPECT_EQ(0, major);
    EXPECT_EQ(0, build);
}

TEST(Versions, ReadFromAProgramsOutput) {
    struct Case {
        const char* output;
        const char* version;
    } cases[] = {
        {"npm 9.6.7\\n", "9.6.7"},
        {"v20.1\\n", ""},                          // no word starts with a digit
        {"tool 1.2.3\\nbuilt 2020\\n", "1.2.3"},   // the version ends with its line
        {"  7.1\\n", "7.1"},
        {"", ""},
    };
    // The doubled backslash in the table puts a backslash and an "n" into the argument, not a line
    // break.
    for (const Case& c : cases)
        EXPECT_EQ(c.version, GetProgramVersion(TestChild(), std::string("print,\"") + c.output + "\"")) << c.output;
    EXPECT_EQ(12, GetProgramMajorVersion(TestChild(), "print,\"node 12.4.0\""));
    int major = 0, minor = 0, release = 0;
    GetProgramVersionParts(TestChild(), "print,\"Python 3.11.2\"", &major, &minor, &release, nullptr);
    EXPECT_EQ(3, major);
    EXPECT_EQ(11, minor);
    EXPECT_EQ(2, release);
    // program files record no version of their own here
    EXPECT_EQ("", GetProgramVersion(TestChild(), ""));
    EXPECT_EQ("", GetProgramVersion("/nonexistent/tool", "--version"));
}

TEST(Versions, CompareTwoPrograms) {
    TempDir dir;
    auto script = [&](const std::string& name, const std::string& version) {
        std::string path = dir.Path() + "/" + name;
        // The temporary stream closes at the end of this statement; a script still open for
        // writing could not be run.
        std::ofstream(path) << "#!/bin/sh\necho \"tool " << version << "\"\n";
        chmod(path.c_str(), 0755);
        return path;
    };
    std::string newer = script("newer", "1.10.0"), older = script("older", "1.9.2");
    EXPECT_EQ(1, CompareProgramVersions(newer, older, "--version"));
    EXPECT_EQ(-1, CompareProgramVersions(older, newer, "--version"));
    // A missing program has an empty version, which ranks below 1.9.2.
    EXPECT_EQ(1, CompareProgramVersions(older, dir.Path() + "/missing", "--version"));
}

}  // namespace
}  // namespace orvik
