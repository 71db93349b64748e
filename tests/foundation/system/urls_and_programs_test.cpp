/*
 * Runs the URL, file-name and program-lookup helpers over tables of inputs and expected outputs,
 * then over real folders and files. The program tests work inside a TIsolatedUser and the folder
 * tests inside a TempDir, so their expected paths are put together at run time. Some tests change
 * state that belongs to the whole process (the current folder, the value-edit handlers, the
 * confirm-box hook) and put it back in their closing lines. The expected values assume
 * slash-separated, case-sensitive file names.
 */
#include "foundation/system/urls_and_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "foundation/lists/string_lists.h"
#include "foundation/system/folder_search_batch.h"
#include "foundation/core/helpers.h"
#include "support/user_env_fixture.h"

using namespace orvik;

TEST(UrlKind, Table) {
    struct Case {
        const char* s;
        uint8_t kind;
    } cases[] = {
        {"HTTP://x", ukHttp},      {"https://x", ukHttps}, {"ftp://x", ukFtp},      {"Mailto:x", ukMailto},
        {"file:/C:/x", ukFile},    {"FILE:///x", ukFile},  {"File:/x", ukPath},     {"/home/x", ukPath},
        {"svn://x", ukOther},      {"", ukPath},           {"a/b://c", ukOther},
    };
    for (const Case& c : cases) EXPECT_EQ(GetUrlKind(c.s), c.kind) << c.s;
    EXPECT_TRUE(IsUrl("svn://x"));
    EXPECT_FALSE(IsUrl("/x"));
    EXPECT_EQ(GetUrlSchemePrefix(ukFtp), "ftp://");
    // The mailto kind has an empty prefix although "Mailto:x" is recognised as that kind, so a
    // caller cannot rebuild such a URL from the prefix.
    EXPECT_EQ(GetUrlSchemePrefix(ukMailto), "");
    EXPECT_TRUE(IsLoopbackHost("LocalHost"));
    EXPECT_TRUE(IsLoopbackHost("127.0.0.1"));
    EXPECT_FALSE(IsLoopbackHost("127.0.0.2"));
    EXPECT_TRUE(IsIPv4Address("10.0.0.1"));
    // Four parts with a number at the end are not enough: the letters in the first three make this
    // an ordinary host name.
    EXPECT_FALSE(IsIPv4Address("a.b.c.1"));
}

TEST(UrlSplit, PartsOfAnHttpUrl) {
    // One TUrlInfo serves the whole test on purpose: SplitUrl takes its input from Url and writes
    // the other fields of the same struct, so values left by an earlier call can show.
    TUrlInfo info;
    info.Url = "http://example.com:8080/dir/page.html?x=1#top";
    ASSERT_TRUE(SplitUrl(info));
    // SplitUrl also rewrites its input: "#top" is cut from Url, while the query stays there and
    // appears again in both Document and Query.
    EXPECT_EQ(info.Url, "http://example.com:8080/dir/page.html?x=1");
    EXPECT_EQ(info.Host, "www.example.com");
    EXPECT_EQ(info.Port, "8080");
    EXPECT_EQ(info.Domain, "example.com");
    EXPECT_EQ(info.Subdomain, "www");
    EXPECT_EQ(info.Folder, "/dir/");
    EXPECT_EQ(info.Document, "page.html?x=1");
    EXPECT_EQ(info.Extension, ".html");
    EXPECT_EQ(info.Query, "x=1");
    EXPECT_EQ(GetUrlSchemeHost(info), "http://www.example.com:8080");

    // With more than two labels the last two form the domain and the rest, "a.b", is the
    // subdomain. Port still holds "8080" from the first URL, so the empty value expected below
    // proves that it was cleared.
    info.Url = "http://a.b.example.com/";
    ASSERT_TRUE(SplitUrl(info));
    EXPECT_EQ(info.Domain, "example.com");
    EXPECT_EQ(info.Subdomain, "a.b");
    EXPECT_EQ(info.Port, "") << "the host part was split again";

    // "localhost" is accepted with a single label and gets no "www", whereas "intranet" in the
    // list of failures further down is refused.
    info.Url = "http://localhost/a/b.js";
    ASSERT_TRUE(SplitUrl(info));
    EXPECT_EQ(info.Domain, "localhost");
    EXPECT_EQ(info.Subdomain, "");
    EXPECT_EQ(info.Folder, "/a/");

    // Seeds Port by hand so that an untouched field can be told from a cleared one. The URL below
    // has no slash after its host, yet Folder still becomes "/".
    info.Port = "99";
    info.Url = "http://host.org";
    ASSERT_TRUE(SplitUrl(info));
    EXPECT_EQ(info.Port, "99") << "a URL without a path keeps the earlier port";
    EXPECT_EQ(info.Folder, "/");

    // Refused are a single-label host other than localhost, an https URL, empty text and a plain
    // path. A caller has to check the result before reading the fields.
    for (const char* bad : {"http://intranet/", "https://example.com/", "", "/home/x"}) {
        info.Url = bad;
        EXPECT_FALSE(SplitUrl(info)) << bad;
    }
}

// On the loopback address the first folder belongs to the root, with or without a port:
// "/app/x/y.html" keeps "/app/". A file directly under the host, such as "/index.html", has no
// folder to keep. For other hosts the root ends right after the host, and a file path has no root
// at all.
TEST(UrlRoot, LoopbackKeepsTheFirstFolder) {
    EXPECT_EQ(GetUrlRoot("http://127.0.0.1:8000/app/x.html"), "http://127.0.0.1:8000/app/");
    EXPECT_EQ(GetUrlRoot("http://127.0.0.1/app/x/y.html"), "http://127.0.0.1/app/");
    EXPECT_EQ(GetUrlRoot("http://127.0.0.1/index.html"), "http://127.0.0.1/");
    EXPECT_EQ(GetUrlRoot("http://www.example.com/a/b/c.html"), "http://www.example.com/");
    EXPECT_EQ(GetUrlRoot("/proj"), "");
}

TEST(UrlCombine, Table) {
    struct Case {
        // The base is a folder whether or not it ends in a slash: "/proj/src" with "../../a.js"
        // drops src, then proj, and gives "/a.js".
        const char* base;
        const char* rel;
        // A folder reached through dots has no trailing slash: "/proj/a/" with ".." gives "/proj".
        // Climbing above "/" stays at "/". An empty rel gives empty text and not the base, and an
        // empty base leaves rel as it is.
        const char* out;
    } cases[] = {
        {"/proj/", "../lib/a.js", "/lib/a.js"},
        {"/proj/src", "../../a.js", "/a.js"},
        {"/proj", "/x.js", "/x.js"},  // an absolute path is a whole file name here
        {"http://h/a/b/", "../c.html", "http://h/a/c.html"},
        {"http://127.0.0.1:8000/app/x/", "/y.js", "http://127.0.0.1:8000/app/y.js"},
        {"http://www.example.com/a/", "/y.js", "http://www.example.com/y.js"},
        {"/proj", "http://x/", "http://x/"},
        {"/proj", ".", "/proj"},
        {"/proj/a/", "..", "/proj"},
        {"/proj", "./a.js", "/proj/a.js"},
        {"/proj/a", "../.eslintrc", "/proj/.eslintrc"},  // a dot file of the parent folder
        {"/proj/a/b", "../..", "/proj"},
        {"/proj/a", "../.", "/proj"},
        {"/proj", "sub/a.js", "/proj/sub/a.js"},
        {"/", "a.js", "/a.js"},
        {"/", "..", "/"},
        {"", "a.js", "a.js"},
        {"/proj", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CombineUrl(c.base, c.rel), c.out) << c.base << " + " << c.rel;
}

// The arguments come in the opposite order to CombineUrl, path first and base second. Empty text
// differs too: here it yields the base itself, where CombineUrl yields an empty result.
TEST(UrlCombine, ResolvePathOrUrl) {
    struct Case {
        const char* path;
        const char* base;
        const char* out;
    } cases[] = {
        {"", "/prog/", "/prog/"},
        {"data", "/prog/", "/prog/data"},
        {"../data", "/prog/bin/", "/prog/data"},
        {"/abs/x", "/prog/", "/abs/x"},
        {"http://h/x", "/prog/", "http://h/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePathOrUrl(c.path, c.base), c.out) << c.path;
}

TEST(UrlRelative, Table) {
    struct Case {
        // A path that equals the base gives empty text. A path that is already relative, the root
        // "/" and any path against an empty base come back unchanged.
        const char* path;
        // Whole folder names are compared, not characters: "/proj/subx/a" shares just "/proj" with
        // "/proj/sub" and needs one step up, and "/pro" shares nothing with it and needs two.
        const char* base;
        // The largest number of ".." steps allowed; when more are needed, the path is returned as
        // it was. From "/proj/sub" to "/proj2/a.js" takes two steps, so a limit of 2 gives
        // "../../proj2/a.js" and a limit of 1 gives the full path back.
        int maxUp;
        const char* out;
    } cases[] = {
        {"/proj/src/a.js", "/proj", 2, "src/a.js"},
        {"/proj/src/a.js", "/proj/", 2, "src/a.js"},
        {"/proj2/a.js", "/proj/sub", 2, "../../proj2/a.js"},
        {"/proj2/a.js", "/proj/sub", 1, "/proj2/a.js"},
        {"/proj/subx/a", "/proj/sub", 2, "../subx/a"},
        {"/Proj/a", "/proj", 2, "../Proj/a"},  // file names differ in case here
        // A path that is the beginning of the base.
        {"/proj", "/proj/sub", 2, ".."},
        {"/proj/", "/proj/sub", 2, "../"},
        {"/proj", "/proj/sub/deep", 2, "../.."},
        {"/proj", "/proj/sub/deep/er", 2, "/proj"},
        {"/pro", "/proj/sub", 2, "../../pro"},
        {"/proj", "/proj", 2, ""},
        {"rel/a", "/proj", 2, "rel/a"},
        {"/", "/proj", 2, "/"},
        {"/a", "", 2, "/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeRelativeUrl(c.path, c.base, c.maxUp), c.out) << c.path << " vs " << c.base << " up " << c.maxUp;
    // MakeRelativeFileName takes no limit from its caller. This line and the next place its own
    // limit: one step up is still written with dots, three steps give the full name.
    EXPECT_EQ(MakeRelativeFileName("/x/a.txt", "/proj"), "../x/a.txt");
    EXPECT_EQ(MakeRelativeFileName("/x/y/z/a.txt", "/p/q/r"), "/x/y/z/a.txt");
    EXPECT_EQ(MakeRelativeFileName("http://h/a", "/proj"), "http://h/a");
}

TEST(UrlFiles, ConversionsAndCleaning) {
    // The query is cut at a literal "?" before the percent codes are decoded. In the other order
    // the "%3F" of the next check would turn into "?" and the name would be cut to "/tmp/a".
    EXPECT_EQ(UrlToFilePath("file:///home/u/a%20b.txt?x=1"), "/home/u/a b.txt");
    EXPECT_EQ(UrlToFilePath("file:///tmp/a%3Fb.txt"), "/tmp/a?b.txt") << "an encoded ? belongs to the name";
    // A plain path loses its tail from "?" on as well, so a file whose name really contains "?"
    // cannot go through here unencoded.
    EXPECT_EQ(UrlToFilePath("/plain/x?y"), "/plain/x");
    // The "#" has to become "%23", or a reader of the URL would take ".txt" for part of a
    // fragment.
    EXPECT_EQ(FileNameToEncodedUrl("/tmp/a b#.txt"), "file:///tmp/a%20b%23.txt");
    // The leading double slash of a path shrinks to one like the others, but the "//" after
    // "http:" in the next check must survive while backslashes turn into slashes.
    EXPECT_EQ(CleanPathOrUrl("//server//share/x"), "/server/share/x");
    EXPECT_EQ(CleanPathOrUrl("http://h\\a\\b"), "http://h/a/b");
}

TEST(UrlPrograms, PathOnlyNeverTheCurrentFolder) {
    TIsolatedUser user;
    const std::string onPath = user.Bin + "/orvik-t-tool";
    TIsolatedUser::WriteFile(onPath, "#!/bin/sh\n", 0755);
    const std::string work = user.Tmp.Path() + "/work";
    TIsolatedUser::WriteFile(work + "/orvik-t-local", "#!/bin/sh\n", 0755);
    // The same tool name now exists both in user.Bin and in the folder that becomes the current
    // one, so the result shows which place was searched.
    TIsolatedUser::WriteFile(work + "/orvik-t-tool", "#!/bin/sh\n", 0755);
    // The current folder is shared by the whole process; without the way back in the last line,
    // later tests would start inside this test's work folder.
    const std::string oldCwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(work.c_str()), 0);

    std::string full;
    EXPECT_TRUE(FindProgramFile("orvik-t-tool", full));
    EXPECT_EQ(full, onPath) << "PATH, not the current folder";
    // An ".exe" ending in the request is dropped for the lookup: the file found has none.
    EXPECT_TRUE(FindProgramFile("orvik-t-tool.exe", full));
    EXPECT_EQ(full, onPath);
    // The file does exist in the current folder, yet a bare name must not find it. The failure
    // also empties full, which still held onPath from the call before.
    EXPECT_FALSE(FindProgramFile("orvik-t-local", full));
    EXPECT_EQ(full, "");
    EXPECT_TRUE(FindProgramFile("./orvik-t-local", full)) << "a name with a folder is taken as written";
    // The "./" is resolved against the current folder, so the caller gets a full path that stays
    // valid after the folder changes.
    EXPECT_EQ(full, work + "/orvik-t-local");
    EXPECT_TRUE(FindProgramFile(onPath, full));
    EXPECT_FALSE(FindProgramFile("", full));

    // One string is both the request and the answer, so the bare name is gone after a successful
    // call.
    std::string name = "orvik-t-tool";
    EXPECT_TRUE(ResolveProgramPathInPlace(name));
    EXPECT_EQ(name, onPath);

    std::string install;
    // The name may carry a "bin/" folder and still lead to the tool in user.Bin, while "lib/"
    // below does not. The install folder comes back empty for this kind of hit.
    EXPECT_TRUE(FindInstalledProgram("bin/orvik-t-tool", full, install, "orvik-t-nothing*"));
    EXPECT_EQ(full, onPath);
    EXPECT_EQ(install, "");
    EXPECT_FALSE(FindInstalledProgram("lib/orvik-t-tool", full, install, ""));

    ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
}

TEST(UrlPrograms, RegisteredAppPathIsFound) {
    TIsolatedUser user;
    const std::string prog = user.Tmp.Path() + "/opt/orvik-t-app";
    TIsolatedUser::WriteFile(prog, "#!/bin/sh\n", 0755);
    std::string full;
    // The program lies outside the searched folders, so this miss proves that the later success
    // comes from the registration.
    EXPECT_FALSE(FindProgramFile("orvik-t-app", full));
    // The link has a different file name from its target. A lookup for "orvik-t-app" can therefore
    // succeed only if RegisterAppPath follows the link, and full must then name the target.
    const std::string link = user.Tmp.Path() + "/link-t-app";
    std::filesystem::create_symlink(prog, link);
    ASSERT_TRUE(RegisterAppPath(link));
    EXPECT_TRUE(FindProgramFile("orvik-t-app", full)) << "registered under the real name";
    EXPECT_EQ(full, prog);
    std::vector<std::string> folders;
    EXPECT_TRUE(GetProgramFilesFolders(folders));
    // Stops the test if the size is wrong, because the next line indexes the vector. The folder
    // names end in a slash.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], "/opt/");
}

// A batch lists each folder once for a mask and keeps the answer while it lives; exact names are
// still looked up each time; once the last batch ends, the folders are listed afresh.
TEST(UrlFolders, SearchBatchKeepsListingsUntilItsEnd) {
    TempDir tmp;
    const std::string a = tmp.Path() + "/a";
    std::filesystem::create_directories(a + "/b");
    TIsolatedUser::WriteFile(a + "/b/one.js", "");
    std::string full;
    {
        TFolderSearchBatch outer;
        // The mask is asked for before a matching file exists, so what the batch remembers here is
        // a miss; misses are kept just like hits.
        EXPECT_FALSE(FindFileInParentFolders("*.orvpr", a + "/b", full));
        // Both files appear after the first listing. "*.orvpr" has been asked already and keeps
        // its old answer, while "*.json" is still new to the batch and will see package.json.
        TIsolatedUser::WriteFile(a + "/x.orvpr", "");
        TIsolatedUser::WriteFile(a + "/package.json", "{}");
        {
            // A nested batch shares what the outer one has learned instead of starting with a
            // fresh listing.
            TFolderSearchBatch inner;
            EXPECT_FALSE(FindFileInParentFolders("*.orvpr", a + "/b", full)) << "the batch's first listing holds";
        }
        // The trailing slash in "/b/" makes no difference: the search meets the same remembered
        // listing as "/b".
        EXPECT_FALSE(FindFileInParentFolders("*.orvpr", a + "/b/", full)) << "an inner batch's end forgets nothing";
        EXPECT_TRUE(FindFileInParentFolders("*.json", a + "/b", full)) << "another mask is listed on its own";
        EXPECT_EQ(full, a + "/package.json");
        EXPECT_TRUE(FindFileInParentFolders("package.json", a + "/b", full)) << "exact names are not kept";
    }
    EXPECT_TRUE(FindFileInParentFolders("*.orvpr", a + "/b", full));
    EXPECT_EQ(full, a + "/x.orvpr");
    // Each thread has its own batches.
    TFolderSearchBatch batch;
    // Puts the hit into this thread's batch before the file is removed from disk.
    EXPECT_TRUE(FindFileInParentFolders("*.orvpr", a + "/b", full));
    std::filesystem::remove(a + "/x.orvpr");
    // Starts as true so that the expected false must have been written by the thread. The
    // immediate join makes the plain bool readable without a lock.
    bool foundElsewhere = true;
    std::thread([&] { foundElsewhere = FindFileInParentFolders("*.orvpr", a + "/b", full); }).join();
    // The other thread has no batch of its own, so it lists the disk and notices the removal at
    // once.
    EXPECT_FALSE(foundElsewhere);
}

TEST(UrlFolders, ParentsListsAndContainment) {
    TempDir tmp;
    const std::string a = tmp.Path() + "/a";
    TIsolatedUser::WriteFile(a + "/package.json", "{}");
    TIsolatedUser::WriteFile(a + "/x.orvpr", "");
    std::filesystem::create_directories(a + "/b/c");

    std::string full, folder;
    // The Ex form also returns the folder that holds the file, without a trailing slash. The
    // search starts two levels below it and accepts a start folder that ends in a slash.
    EXPECT_TRUE(FindFileInParentFoldersEx("package.json", a + "/b/c/", full, folder));
    EXPECT_EQ(full, a + "/package.json");
    EXPECT_EQ(folder, a);
    EXPECT_TRUE(FindFileInParentFolders("*.orvpr", a + "/b", full));
    EXPECT_EQ(full, a + "/x.orvpr");
    EXPECT_FALSE(FindFileInParentFolders("missing.json", a + "/b", full));
    EXPECT_EQ(full, "");
    // "/usr" exists in the root folder, which is never searched.
    EXPECT_FALSE(FindFileInParentFolders("us?", a + "/b", full));
    EXPECT_FALSE(FindFileInParentFolders("usr", "/usr/share", full));

    // The folders are separated by colons and tried in order: "/nowhere" does not exist, a/b has
    // no such file, and a matches with its trailing slash removed from the answer.
    EXPECT_TRUE(FindFileInFolderList("package.json", "/nowhere:" + a + "/b:" + a + "/", folder));
    EXPECT_EQ(folder, a);
    // The trailing colon leaves an empty entry, which must not count as a match, and the miss
    // clears the folder found before.
    EXPECT_FALSE(FindFileInFolderList("package.json", "/nowhere:", folder));
    EXPECT_EQ(folder, "");

    struct Case {
        const char* file;
        const char* folder;
        // The second flag is the stricter one: "/a/b/c/x.js" is in "/a/b" but not directly in it.
        bool in, directly;
    } cases[] = {
        {"/a/b/x.js", "/a/b", true, true},   {"/a/b/c/x.js", "/a/b/", true, false},
        {"/a/bc/x.js", "/a/b", false, false}, {"/a/B/x.js", "/a/b", false, false},
        {"/a/b/../b/x.js", "/a/b", true, true}, {"/x.js", "/", true, true},
    };
    for (const Case& c : cases) {
        // Names are compared folder by folder, so "/a/bc" is not inside "/a/b", and ".." parts are
        // resolved first, which makes "/a/b/../b/x.js" a direct child.
        EXPECT_EQ(FileIsInFolder(c.file, c.folder), c.in) << c.file << " in " << c.folder;
        EXPECT_EQ(FileIsDirectlyInFolder(c.file, c.folder), c.directly) << c.file << " in " << c.folder;
    }
    EXPECT_EQ(RemoveFileNameTail("/opt/node/bin/node", "/bin/node"), "/opt/node");
    // The tail is matched with its case, and a tail that does not fit leaves the name whole.
    EXPECT_EQ(RemoveFileNameTail("/opt/node/bin/node", "/BIN/node"), "/opt/node/bin/node");
    EXPECT_EQ(RemoveFileNamePrefix("/opt/node/bin", "/opt/"), "node/bin");
    EXPECT_EQ(RemoveFileNamePrefix("/opt", "/opt/node"), "/opt");

    std::string name;
    // The call creates the folder as well as choosing its name, counting up from 1. That is why
    // job1 is taken in the next round; job2 is taken by a plain file, which leaves job3.
    ASSERT_TRUE(MakeUniqueFileName(name, tmp.Path(), "job"));
    EXPECT_EQ(name, tmp.Path() + "/job1");
    TIsolatedUser::WriteFile(tmp.Path() + "/job2", "");
    ASSERT_TRUE(MakeUniqueFileName(name, tmp.Path() + "/", "job"));
    EXPECT_EQ(name, tmp.Path() + "/job3") << "a file of that name counts as taken";
    EXPECT_TRUE(std::filesystem::is_directory(name));
    // The parent given here is a file, so nothing can be created below it and the call must give
    // up instead of trying one number after another.
    EXPECT_FALSE(MakeUniqueFileName(name, tmp.Path() + "/a/package.json", "x"));
}

TEST(UrlLists, NamesValuesAndItems) {
    TStringListUTF8 src;
    src.SetTextStr("b=2\nA=1\nc=3,4\n");
    std::vector<std::string> names, values;
    // The first flag sorts by name and the values move along with their names. Both vectors are
    // refilled and not appended to: the second call into the same vectors gives three names again,
    // in source order.
    ListToNamesValues(names, values, src, true, false);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3,4"}));
    ListToNamesValues(names, values, src, false, true);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "A", "c"}));

    TempDir tmp;
    TIsolatedUser::WriteFile(tmp.Path() + "/nv.txt", "z=26\ny=25\n");
    LoadNamesValuesFile(names, values, tmp.Path() + "/nv.txt", true, true);
    EXPECT_EQ(names, (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(values, (std::vector<std::string>{"25", "26"}));
    // A missing file empties both vectors, which still held two entries each from the call before.
    LoadNamesValuesFile(names, values, tmp.Path() + "/none.txt", true, true);
    EXPECT_TRUE(names.empty() && values.empty());

    TStringListUTF8 items;
    // Each line is a name, "=" and items separated by commas. Blanks around the parts are dropped,
    // while a quoted item keeps its comma and its quotes.
    items.SetTextStr(" color = red, \"dark, blue\"\nsize=big\n");
    auto target = NewStringListUTF8();
    // The items of both lines land in one sorted list, where the quote character sorts before
    // letters. Each item's object slot holds the index of its name: red and "dark, blue" carry 0
    // for color, big carries 1 for size.
    SplitNameItemLists(items, names, target.get(), true, true);
    EXPECT_EQ(names, (std::vector<std::string>{"color", "size"}));
    ASSERT_EQ(target->GetCount(), 3);
    EXPECT_EQ(target->Get(0), "\"dark, blue\"");
    EXPECT_EQ(ObjToInt(target->GetObject(0)), 0);
    EXPECT_EQ(target->Get(1), "big");
    EXPECT_EQ(ObjToInt(target->GetObject(1)), 1);
    EXPECT_EQ(target->Get(2), "red");

    // LoadListFile hands over a raw pointer that the caller must delete, hence the unique_ptr.
    // With true it creates the missing file together with its folder.
    std::unique_ptr<TStringListUTF8> list(LoadListFile(tmp.Path() + "/new/list.txt", true));
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(tmp.Path() + "/new/list.txt"));
    list.reset(LoadListFile(tmp.Path() + "/nv.txt", false));
    EXPECT_EQ(list->Count(), 2);

    EXPECT_EQ(ReplaceTextIgnoreCase("aXa", "x", "-", false), "a-a");
    // The last flag chooses between the first match and all of them: "aXa" becomes "-Xa" with
    // false and "-X-" with true.
    EXPECT_EQ(ReplaceTextIgnoreCase("aXa", "A", "-", false), "-Xa");
    EXPECT_EQ(ReplaceTextIgnoreCase("aXa", "A", "-", true), "-X-");
}

TEST(UrlNumbers, ValueWithUnit) {
    struct Case {
        const char* value;
        // Units are separated by line feeds and tried in that order. For "10ms" with "s" listed
        // first, "s" is cut off, "10m" is left, and that is no number.
        const char* units;
        // The number counts ten-thousandths: 12.5 is 125000, and 0.00006 is 0.6 of a count and
        // rounds to 1. Text without a valid number gives -10000, the count for -1.
        TCurrency number;
        const char* unit;
    } cases[] = {
        {"12.5px", "px\nem", 125000, "px"},
        {"12", "px\nem", 120000, ""},
        {"abc", "px\nem", -10000, ""},
        {"1.5em", "px\nem", 15000, "em"},
        {"10ms", "s\nms", -10000, "s"},  // the first unit that ends the text wins
        {"10ms", "ms\ns", 100000, "ms"},
        {"-0.25", "", -2500, ""},
        {"0.00004", "", 0, ""},
        {"0.00006", "", 1, ""},
        {"", "px", -10000, ""},
        {"px", "px", -10000, "px"},
    };
    for (const Case& c : cases) {
        // Starts with junk because a value without a known unit must clear the string and not
        // leave it alone.
        std::string unit = "old";
        EXPECT_EQ(ParseValueWithUnit(unit, c.units, c.value), c.number) << c.value;
        EXPECT_EQ(unit, c.unit) << c.value;
    }
    EXPECT_EQ(FloatToStrWithSep(',', 1.5), "1,5");
    EXPECT_EQ(FloatToStrWithSep('.', 100), "100");
    // Large and small values switch to an exponent without a plus sign or padding zeros; the
    // separator applies to the digits in front of it.
    EXPECT_EQ(FloatToStrWithSep(',', 1e20), "1E20");
    EXPECT_EQ(FloatToStrWithSep(',', 1.5e-5), "1,5E-5");
}

// Exact ties go to the even count, whatever the nearest double of the text is; near-ties and
// other texts go to the nearest count.
TEST(UrlNumbers, ValueWithUnitRoundsTheDecimalText) {
    struct Case {
        const char* value;
        // 0.00015 is 1.5 counts and goes to 2, and 0.00025 is 2.5 and also goes to 2. The long
        // 0.00014999999999999999999 must give 1, though its nearest double is that of 0.00015. A
        // result past INT64_MAX counts as no number, while 1e-400 is simply 0.
        TCurrency number;
    } cases[] = {
        {"0.00005", 0},       {"0.00015", 2},        {"0.00025", 2},       {"2.00035", 20004},
        {"-0.00015", -2},     {"-0.00005", 0},       {"0.00035", 4},       {"1.00005", 10000},
        {"0.000050001", 1},   {"0.000149999", 1},    {"0.00014999999999999999999", 1},
        {"0.00015000000000000000001", 2},            {"-0.000250001", -3}, {"0.00004999", 0},
        {"1.5e-4", 2},        {"2.5E-4", 2},         {"15e-5", 2},         {"0.0000000001", 0},
        {"+0.00015", 2},      {"12.", 120000},       {".5", 5000},         {"0.000", 0},
        {"922337203685477.5807", INT64_MAX},         {"922337203685477.5808", -10000},
        {"-922337203685477.5807", -INT64_MAX},       {"1e400", -10000},    {"1e-400", 0},
        {"1e", -10000},       {".", -10000},         {"-", -10000},        {"1.2.3", -10000},
        {"inf", -10000},      {"nan", -10000},       {"0x10", -10000},     {"+-1", -10000},
    };
    for (const Case& c : cases) {
        std::string unit;
        EXPECT_EQ(ParseValueWithUnit(unit, "px", c.value), c.number) << c.value;
        // Repeats each text with a unit attached: cutting the unit off must leave the number's
        // rounding and its failures unchanged.
        EXPECT_EQ(ParseValueWithUnit(unit, "px", std::string(c.value) + "px"), c.number) << c.value << "px";
    }
}

namespace {
// Shared log of both handlers; its order shows who was called first.
std::vector<std::string> gHandlerCalls;
bool FirstHandler(int kind, std::string& value, const std::string&, const std::string&) {
    gHandlerCalls.push_back("first");
    // Answers kind 14 alone. Returning true ends the round, so value may be changed just on that
    // path.
    if (kind != 14) return false;
    value = "changed";
    return true;
}
// Never answers, so the call always passes on to the next handler; logging t1 shows that the
// caller's text arrives.
bool SecondHandler(int, std::string&, const std::string& t1, const std::string&) {
    gHandlerCalls.push_back("second:" + t1);
    return false;
}
}  // namespace

TEST(UrlHandlers, CalledInOrderUntilOneAnswers) {
    std::string value = "v";
    EXPECT_FALSE(CallValueEditHandlers(14, value, "", ""));
    RegisterValueEditHandler(FirstHandler, false);
    // True puts a handler in front of those already registered, which is why "second" runs before
    // "first".
    RegisterValueEditHandler(SecondHandler, true);
    EXPECT_TRUE(CallValueEditHandlers(14, value, "color", "red"));
    EXPECT_EQ(value, "changed");
    EXPECT_EQ(gHandlerCalls, (std::vector<std::string>{"second:color", "first"}));
    gHandlerCalls.clear();
    // Kind 3 is refused by both handlers, so both are called and the result is false.
    EXPECT_FALSE(CallValueEditHandlers(3, value, "x", ""));
    EXPECT_EQ(gHandlerCalls.size(), 2u);
    // The handler list outlives the test; without this call both functions would go on answering
    // for later tests in the same process.
    FinalizeValueEditHandlers();
    EXPECT_FALSE(CallValueEditHandlers(14, value, "", ""));
}

TEST(UrlPrompts, DownloadOfferAsksOnTheMainThreadOnly) {
    std::vector<std::string> asked;
    // The hook takes the place of the confirm box and answers no, so nothing goes further than the
    // question.
    SetConfirmBoxHook([&](const std::string& message, bool) {
        asked.push_back(message);
        return false;
    });
    // Starts as true so that false can come only from the call on the other thread.
    std::atomic<bool> offThread{true};
    std::thread([&] { offThread = OfferDownload("node", "https://example.org/node"); }).join();
    EXPECT_FALSE(offThread.load());
    EXPECT_TRUE(asked.empty()) << "nothing is shown off the main thread";
    // The result is false here too, but because the hook declined; the size of asked is what tells
    // this case from the silent refusal off the main thread.
    EXPECT_FALSE(OfferDownload("node", "https://example.org/node"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("\"node\" is not installed"), std::string::npos);
    EXPECT_NE(asked[0].find("https://example.org/node"), std::string::npos);
    EXPECT_FALSE(AskNotInstalled("tidy", " (apt)"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].find("Install? (apt)"), std::string::npos);
    // The hook refers to the local vector asked, so it must be removed before that goes out of
    // scope.
    SetConfirmBoxHook(nullptr);
}
