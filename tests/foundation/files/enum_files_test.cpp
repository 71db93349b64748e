/*
 * Walks small directory trees and compares what the enumerator reports with exact, ordered lists.
 * The fixture builds one tree with hidden names, nested folders and a link back to its root, plus
 * a second folder for runs over several roots. The tests reach the same walk through list,
 * callback and object forms. They check masks, depth, options, attributes, link loops and stop
 * codes. Mask matching is also tested alone, without files.
 */
#include "foundation/lists/string_lists.h"
#include "foundation/files/encodings.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace orvik;

namespace {

// root/ a.js b.jsx c.txt LICENSE Makefile .hidden bin/x.js .git/config src/d.js src/sub/e.ts src/up -> ..
class EnumTree : public ::testing::Test {
protected:
    // Only files are named, so CreateEmptyFile must also create the folders they need. If an
    // ASSERT fails here, gtest does not run the test body.
    void SetUp() override {
        root = FDir.Path() + "/root";
        for (const char* f : {"a.js", "b.jsx", "c.txt", "LICENSE", "Makefile", ".hidden", "bin/x.js", ".git/config",
                              "src/d.js", "src/sub/e.ts"})
            ASSERT_TRUE(CreateEmptyFile(root + "/" + f));
        // The target is relative to src, so src/up leads back to root and forms a loop for a walk
        // that follows links blindly.
        ASSERT_EQ(0, symlink("..", (root + "/src/up").c_str()));
        other = FDir.Path() + "/other";
        ASSERT_TRUE(CreateEmptyFile(other + "/f.js"));
    }

    // Runs one walk from root and returns the entries in the order they were reported, so
    // comparisons check order as well as content. The default attr of 63 has all six low bits set;
    // tests clear single bits to filter entries out.
    std::vector<std::string> List(const std::string& include, int maxDepth, uint8_t options,
                                  const std::string& exclude = "", int attr = 63) {
        TStringList list;
        EnumFilesToList(root, list, include, maxDepth, options, exclude, attr);
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
        return out;
    }

    TempDir FDir;
    std::string root, other;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(EnumTree, MasksOptionsAndDepth) {
    struct Case { const char* what; const char* include; int depth; uint8_t options; const char* exclude; int attr; V want; };
    // Names come in byte order, so dots precede capitals and capitals precede small letters, and a
    // folder's content follows directly after the folder. Depth 0 stays in the root, and depth 1
    // also lists src/sub but does not enter it. The exclude list has two meanings: with
    // efInvertDirs matching folders are skipped, without it only matching folders are listed and
    // entered. It does not affect files, so .hidden stays in both cases. Clearing attribute 16
    // keeps folders from being entered too, even at depth 5.
    const Case cases[] = {
        {"whole tree, files only, relative; the link back up is not entered", "*.*", INT32_MAX, efNoDirs, "", 63,
         V{".git/config", ".hidden", "LICENSE", "Makefile", "a.js", "b.jsx", "bin/x.js", "c.txt", "src/d.js",
           "src/sub/e.ts"}},
        {"depth 0: root entries, folders too", "*.*", 0, 0, "", 63,
         V{".git", ".hidden", "LICENSE", "Makefile", "a.js", "b.jsx", "bin", "c.txt", "src"}},
        {"folders only with full paths (17)", "*.*", 1, efNoFiles | efFullPath, "", 63,
         V{root + "/.git", root + "/bin", root + "/src", root + "/src/sub", root + "/src/up"}},
        {"two masks", "*.js;*.jsx", 1, efNoDirs, "", 63, V{"a.js", "b.jsx", "bin/x.js", "src/d.js"}},
        {"two masks inverted", "*.js;*.jsx", 0, efNoDirs | efInvertFiles, "", 63,
         V{".hidden", "LICENSE", "Makefile", "c.txt"}},
        {"masks ignore case", "*.JS", 0, efNoDirs, "", 63, V{"a.js"}},
        {"sets and single characters", "[a-b].js?", 0, efNoDirs, "", 63, V{"b.jsx"}},
        {"exclude .*;bin with option 8", "*.*", 1, efNoDirs | efInvertDirs, ".*;bin", 63,
         V{".hidden", "LICENSE", "Makefile", "a.js", "b.jsx", "c.txt", "src/d.js"}},
        {"without option 8 only matching folders are entered", "*.*", 1, 0, ".*;bin", 63,
         V{".git", ".git/config", ".hidden", "LICENSE", "Makefile", "a.js", "b.jsx", "bin", "bin/x.js", "c.txt"}},
        {"hidden names need the hidden attribute", "*.*", 1, 0, "", 63 & ~2,
         V{"LICENSE", "Makefile", "a.js", "b.jsx", "bin", "bin/x.js", "c.txt", "src", "src/d.js", "src/sub", "src/up"}},
        {"folders need the folder attribute", "*.*", 5, 0, "", 63 & ~16,
         V{".hidden", "LICENSE", "Makefile", "a.js", "b.jsx", "c.txt"}},
        {"names without extension", "*.js", 0, efNoDirs | efNoExt | efFullPath, "", 63, V{root + "/a"}},
        {"relative even with full paths", "*.js", 1, efNoDirs | efFullPath | efRelative | efInvertDirs, ".*;bin;src", 63,
         V{"a.js"}},
        {"an empty include list matches everything", "", 0, efNoDirs, "", 63,
         V{".hidden", "LICENSE", "Makefile", "a.js", "b.jsx", "c.txt"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, List(c.include, c.depth, c.options, c.exclude, c.attr)) << c.what;
}

TEST_F(EnumTree, LinksDoNotLoop) {
    // src/up leads back to root: it is entered once from the root's walk but never into itself again.
    std::vector<std::string> all = List("*.*", INT32_MAX, 0);
    // A generous limit for a tree of this size, which a looping walk would exceed.
    EXPECT_LT(all.size(), 100u);
    for (const auto& e : all) EXPECT_EQ(std::string::npos, e.find("up/src/up")) << e;
    // This link points at the folder that contains it, the shortest possible loop.
    ASSERT_EQ(0, symlink(".", (root + "/self").c_str()));
    all = List("*.*", INT32_MAX, 0);
    // rfind with position 0 only tests for a prefix. The entry "self" itself may be listed, but
    // nothing beneath it.
    for (const auto& e : all) EXPECT_NE(0u, e.rfind("self/", 0)) << e << ": the link to itself is not entered";
}

// With ListingOnly, plain files are reported from the directory listing alone, so their size and
// time stay 0. Links are still looked up, because the listing does not say what they lead to.
TEST_F(EnumTree, ListingOnlyLooksUpLinksAndFoldersButNotFiles) {
    ASSERT_TRUE(SaveTextFile(root + "/c.txt", "12345"));
    ASSERT_EQ(0, symlink((root + "/c.txt").c_str(), (root + "/link.txt").c_str()));
    // Mode 0444 would show as a read-only bit if the file were looked up, so its absence proves
    // that it was not.
    ASSERT_EQ(0, chmod((root + "/LICENSE").c_str(), 0444));
    TPelmoraEnumFiles walk;
    walk.AddDir(root);
    walk.ListingOnly = true;
    std::map<std::string, TSearchRec> seen;
    // The folder argument ends with a slash, so adding the name gives the full path used as key.
    walk.EnumWithMethod([&](const TSearchRec& r, const std::string& folder, int&) { seen[folder + r.Name] = r; });
    // In Attr, 32 marks a file, 16 a folder and 2 a hidden name, so .hidden has 34. The link
    // reports the 5 bytes of the file it points to.
    struct {
        const char* Name;
        uint32_t Attr;
        int64_t Size;
    } const cases[] = {
        {"c.txt", 32, 0},       // a file: from the listing, no size
        {".hidden", 2 | 32, 0},
        {"LICENSE", 32, 0},     // not looked up, so no read-only bit
        {"link.txt", 32, 5},    // a link is followed
        {"src", 16, 0},
        {"src/sub/e.ts", 32, 0},
    };
    for (const auto& c : cases) {
        // Checked before the lookups below, because operator[] on a map would insert an empty
        // record for a missing key.
        ASSERT_TRUE(seen.count(root + "/" + c.Name)) << c.Name;
        EXPECT_EQ(seen[root + "/" + c.Name].Attr, c.Attr) << c.Name;
        EXPECT_EQ(seen[root + "/" + c.Name].Size, c.Size) << c.Name;
    }
    EXPECT_EQ(seen[root + "/c.txt"].Time, 0);
    for (const auto& [name, rec] : seen) EXPECT_EQ(std::string::npos, name.find("up/src/up")) << "links still do not loop";
}

TEST_F(EnumTree, StopCodesAndCallbacks) {
    std::vector<std::string> seen;
    // The callback steers the walk through stop, which it receives by reference. It is called for
    // a folder before the folder is entered, so esSkipDir can still keep the content out.
    EnumFiles(root, [&](const TSearchRec& r, const std::string& folder, int& stop) {
        seen.push_back(folder + r.Name);
        if (r.Name == "src") stop = esSkipDir;
    }, "*.*", INT32_MAX, efRelative);
    EXPECT_EQ((V{".git", ".git/config", ".hidden", "LICENSE", "Makefile", "a.js", "b.jsx", "bin", "bin/x.js",
                 "c.txt", "src"}),
              seen) << "stop 2 keeps the folder's content out; the walk goes on";

    seen.clear();
    EnumFiles(root, [&](const TSearchRec& r, const std::string& folder, int& stop) {
        seen.push_back(r.Name);
        if (r.Name == "bin") stop = esStop;
    });
    EXPECT_EQ((V{".git", "config", ".hidden", "LICENSE", "Makefile", "a.js", "b.jsx", "bin"}), seen)
        << "stop 1 on a folder ends the run before entering it";

    // Several roots; a stop inside the first ends the whole run.
    seen.clear();
    std::vector<std::string> folders;
    // The missing root in the middle is passed over without a report, and the walk continues with
    // the next one.
    EnumFilesInDirs({root + "/src/sub", FDir.Path() + "/missing", other},
                    [&](const TSearchRec& r, const std::string& folder, int&) {
                        seen.push_back(r.Name);
                        folders.push_back(folder);
                    });
    EXPECT_EQ((V{"e.ts", "f.js"}), seen);
    EXPECT_EQ((V{root + "/src/sub/", other + "/"}), folders);

    seen.clear();
    // The stop is set on the only file of the first root, and f.js in the second root is never
    // reported.
    EnumFilesInDirs({root + "/src/sub", other}, [&](const TSearchRec& r, const std::string&, int& stop) {
        seen.push_back(r.Name);
        stop = esStop;
    });
    EXPECT_EQ((V{"e.ts"}), seen);

    // The plain procedure form and the search record.
    struct Data { std::vector<TSearchRec> recs; } data;
    TPelmoraEnumFiles e;
    e.AddDir(other);
    ASSERT_TRUE(SaveTextFile(other + "/f.js", "12345"));
    // A lambda without captures converts to a plain function pointer, so its state has to come in
    // through the void pointer.
    e.EnumWithProc([](const TSearchRec& r, const std::string&, int&, void* d) {
        static_cast<Data*>(d)->recs.push_back(r);
    }, &data);
    ASSERT_EQ(1u, data.recs.size());
    EXPECT_EQ("f.js", data.recs[0].Name);
    EXPECT_EQ(5, data.recs[0].Size);
    // 48 covers the folder and file bits, so the result 32 means a file and not a folder.
    EXPECT_EQ(32u, data.recs[0].Attr & 48);
    EXPECT_GT(data.recs[0].Time, 40000.0);
}

TEST_F(EnumTree, ListsAppendAndMissingFolders) {
    TStringList list;
    list.Add("keep");
    EnumFilesToList(FDir.Path() + "/missing", list, "*.*", INT32_MAX, 0, "", 63, true);
    EXPECT_EQ(1, list.Count()) << "append keeps the list";
    // Without the append argument the list is emptied first, even though there is nothing to add.
    EnumFilesToList(FDir.Path() + "/missing", list);
    EXPECT_EQ(0, list.Count()) << "a missing folder leaves an empty list";
    list.Add("keep");
    EnumFilesToList(other, list, "*.*", INT32_MAX, efFullPath, "", 63, true);
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ(other + "/f.js", list[1]);

    TPelmoraEnumFiles e;
    e.AddDirs({other, root + "/bin"});
    e.SetIncludeMask("*.js");
    // Replaces the two old entries with the two new ones. Roots are walked in the order they were
    // added, and names are relative to their own root.
    e.EnumToStrings(list);
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ("f.js", list[0]);
    EXPECT_EQ("x.js", list[1]);
}

TEST(Masks, Matching) {
    struct Case { const char* name; const char* mask; bool want; };
    // "*.*" also matches names without a dot, and case is ignored beyond ASCII, as É against é
    // shows. An opening bracket without a closing one is an ordinary character, and "!" negates a
    // set. An empty mask matches nothing.
    const Case cases[] = {
        {"Makefile", "*.*", true}, {"LICENSE", "*.*", true}, {"a.b", "*", true},
        {"a.JS", "*.js", true},    {"a.js.bak", "*.js", false}, {"x", "?", true},
        {"xy", "?", false},        {"b7", "[a-c][0-9]", true}, {"d7", "[a-c][0-9]", false},
        {"d7", "[!a-c]7", true},   {"a[b", "a[b", true},       {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9*", true},
        {".git", ".*", true},      {"git", ".*", false},      {"a", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, MatchesMask(c.name, c.mask)) << c.name << " ~ " << c.mask;
    EXPECT_TRUE(MatchesMaskList("bin", ".*;bin"));
    // An empty list matches everything, unlike a single empty mask. A list with only blanks and
    // separators counts as empty too.
    EXPECT_TRUE(MatchesMaskList("x", ""));
    EXPECT_TRUE(MatchesMaskList("x", " ; "));
    EXPECT_FALSE(MatchesMaskList("x", "a;b"));
}
