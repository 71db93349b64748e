/*
 * Checks the rules by which file names are compared, split, extended and resolved. Most tests run
 * a table of inputs and expected results, and print the input when a row fails. Whole names
 * compare by their exact bytes, while extensions ignore case, also outside ASCII. The tables need
 * no files on disk; the test for full paths does change the current folder of the process and has
 * to put it back.
 */
#include "foundation/qx_utils_files.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <vector>

using namespace orvik;

TEST(FileNames, ComparisonIsCaseSensitiveAndOrdered) {
    EXPECT_TRUE(IsSameFileName("/a/B.txt", "/a/B.txt"));
    EXPECT_FALSE(IsSameFileName("/a/b.txt", "/a/B.txt")) << "two names that differ in case are two files";
    EXPECT_FALSE(IsSameFileName("/a/b", "/a/b/"));
    // Only the sign of the result is checked. A name sorts before a longer one that begins with
    // it, as "a" does before "ab".
    EXPECT_LT(CompareFileNames("a", "b"), 0);
    EXPECT_GT(CompareFileNames("b", "a"), 0);
    EXPECT_LT(CompareFileNames("a", "ab"), 0);
    // UTF-8 byte order is code point order: "é" (U+00E9) sorts after "z".
    EXPECT_GT(CompareFileNames("\xC3\xA9", "z"), 0);
    // Both names must lead to the same function, so that code using either one gets the same
    // order.
    EXPECT_EQ(FileNameCompare, &CompareFileNames);

    // The part to look for comes first and the full name second.
    EXPECT_TRUE(FileNameStartsWith("/home/u/", "/home/u/x.js"));
    EXPECT_FALSE(FileNameStartsWith("/Home/u/", "/home/u/x.js"));
    // A prefix longer than the name is simply no match.
    EXPECT_FALSE(FileNameStartsWith("/home/u/x.js/more", "/home/u/x.js"));
    EXPECT_TRUE(FileNameEndsWith(".min.js", "/a/b.min.js"));
    EXPECT_FALSE(FileNameEndsWith(".MIN.js", "/a/b.min.js"));
    EXPECT_TRUE(FileNameEndsWith("", "x"));
}

TEST(FileNames, ExtensionsIgnoreCase) {
    struct Case { const char* name; const char* ext; bool has; };
    // An empty extension asks whether the name has one at all: "a.b" does, "a" does not. Only the
    // text from the last dot of the last path part counts, so "/x.y/a" has none and "a.tar.gz" has
    // ".gz". The match is on the whole extension, hence ".js" does not fit "a.jsx".
    const Case cases[] = {
        {"a.JS", ".js", true},       {"a.js", ".JS", true},      {"/x.y/a", ".y", false},
        {"a", "", false},            {"a.b", "", true},          {"", "", false},
        {"", ".js", false},          {"a.jsx", ".js", false},    {"a.tar.gz", ".gz", true},
        {"\xC3\x89t\xC3\xA9.\xC3\x89T\xC3\x89", ".\xC3\xA9t\xC3\xA9", true},  // "Été.ÉTÉ" has ".été"
    };
    for (const auto& c : cases) EXPECT_EQ(c.has, HasFileExt(c.name, c.ext)) << c.name << " " << c.ext;
}

TEST(FileNames, EnsureFileExt) {
    struct Case { const char* name; const char* ext; bool keep; const char* want; };
    // With keep set, a name that already has some extension is left alone, so "a.txt" stays;
    // without it ".js" is appended after the ".txt". A dot in a folder name is not an extension,
    // which is why "/d.x/a" still becomes "/d.x/a.js".
    const Case cases[] = {
        {"a.txt", ".js", false, "a.txt.js"},
        {"a.txt", ".js", true, "a.txt"},
        {"a", ".js", false, "a.js"},
        {"a", ".js", true, "a.js"},
        {"a.JS", ".js", false, "a.JS"},
        {"a.JS", ".js", true, "a.JS"},
        {"/d.x/a", ".js", true, "/d.x/a.js"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, EnsureFileExt(c.name, c.ext, c.keep)) << c.name << c.keep;
}

TEST(FileNames, Parts) {
    struct Case { const char* in; const char* dir; const char* path; const char* name; const char* ext; const char* strip; };
    // GetFileDir drops the slash at the end except for the root, while GetFilePath keeps it. A
    // name that starts with its only dot is all extension: "/a/.bashrc" has the extension
    // ".bashrc" and strips to "/a/".
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b", "/a/b/", "c.txt", ".txt", "/a/b/c"},
        {"/c.txt", "/", "/", "c.txt", ".txt", "/c"},
        {"c.txt", "", "", "c.txt", ".txt", "c"},
        {"/a.d/c", "/a.d", "/a.d/", "c", "", "/a.d/c"},
        {"/a/b/", "/a/b", "/a/b/", "", "", "/a/b/"},
        {"/a/.bashrc", "/a", "/a/", ".bashrc", ".bashrc", "/a/"},
        {"a\\b.txt", "", "", "a\\b.txt", ".txt", "a\\b"},  // a backslash is part of a name here
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.dir, GetFileDir(c.in)) << c.in;
        EXPECT_EQ(c.path, GetFilePath(c.in)) << c.in;
        EXPECT_EQ(c.name, GetFileName(c.in)) << c.in;
        EXPECT_EQ(c.ext, GetFileExt(c.in)) << c.in;
        EXPECT_EQ(c.strip, StripFileExt(c.in)) << c.in;
        EXPECT_EQ(c.strip, RemoveFileExt(c.in)) << c.in;
    }
    EXPECT_EQ("/a/b.js", ReplaceFileExt("/a/b.ts", ".js"));
    // Without an old extension the new one is appended.
    EXPECT_EQ("/a/b.js", ReplaceFileExt("/a/b", ".js"));
    EXPECT_EQ("jquery.min", ExtractFileNameOnly("/x/jquery.min.js"));
    // With true, ".min" goes as well and the blanks around the name are trimmed.
    EXPECT_EQ("jquery", ExtractFileNameOnly("/x/ jquery .min.js", true));
    EXPECT_EQ("/a/", IncludeTrailingPathDelimiter("/a"));
    EXPECT_EQ("/a/", IncludeTrailingPathDelimiter("/a/"));
    EXPECT_EQ("/a", ExcludeTrailingPathDelimiter("/a/"));
    // The root keeps its slash, as an empty string would no longer be an absolute path.
    EXPECT_EQ("/", ExcludeTrailingPathDelimiter("/"));
}

TEST(FileNames, AbsoluteAndFullPaths) {
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_FALSE(IsAbsolutePath("x/y"));
    EXPECT_FALSE(IsAbsolutePath("C:\\x")) << "no drive letters here";
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_EQ("/a/c", GetFullPath("/a/b/../c"));
    EXPECT_EQ("/a/c/", GetFullPath("/a/./c/"));
    EXPECT_EQ("/", GetFullPath("/a/.."));

    TempDir dir;
    std::string old = GetCurrentFolder();
    ASSERT_EQ(0, chdir(dir.Path().c_str()));
    // The folder is asked for again instead of using dir.Path(), because the system may report it
    // under another path, for instance when a link is part of the temporary path.
    std::string cwd = GetCurrentFolder();
    EXPECT_EQ(cwd + "/x/y.txt", GetFullPath("x/y.txt"));
    EXPECT_EQ(GetFileDir(cwd), GetFullPath(".."));
    // The current folder belongs to the whole process, so later tests would run in a removed
    // directory without this.
    ASSERT_EQ(0, chdir(old.c_str()));

    // StepUpDir changes the string in place. At the root it returns false and leaves the path as
    // it was; a bare name becomes empty and still counts as a step.
    std::string p = "/a/b/c";
    EXPECT_TRUE(StepUpDir(p));
    EXPECT_EQ("/a/b", p);
    p = "/";
    EXPECT_FALSE(StepUpDir(p));
    EXPECT_EQ("/", p);
    p = "name";
    EXPECT_TRUE(StepUpDir(p));
    EXPECT_EQ("", p);
}
