/*
 * Checks how names enter and leave the recent files and projects, and how such a list is read from
 * and written to an ini section. TRecentLists::Update sorts a name into one of the two lists,
 * using a callback to recognise projects. The lists run from newest to oldest, and a late
 * insertion goes further down instead of to the front. The ini test uses real files because
 * reading drops entries that do not exist.
 */
#include "shell/desktop/recent_lists.h"

#include <gtest/gtest.h>

#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

bool IsProj(const std::string& name) { return HasFileExt(name, ".orvpr"); }

// The names run from prefix0.js at the front, so the number left at the end shows which entry was
// dropped.
TStrArray Numbered(const std::string& prefix, int n) {
    TStrArray r;
    for (int i = 0; i < n; ++i) r.push_back(prefix + std::to_string(i) + ".js");
    return r;
}

TEST(RecentListsTest, Recording) {
    TempDir tmp;
    struct TCase {
        const char* What;
        int FilesBefore;
        std::string Name;
        bool Late, Remove, FilesOnly;
        int FilesAfter, ProjectsAfter;
        int Position;  // in its list; -1 when absent
    };
    std::string folder = tmp.Path();
    // A late file goes to index 20 or, in a shorter list, to the end: 30 entries give 20, 5 give
    // 5. A folder counts as a project unless files only is asked for.
    const TCase cases[] = {
        {"the 101st drops the last", 100, "/n.js", false, false, false, 100, 0, 0},
        {"late at 20", 30, "/n.js", true, false, false, 31, 0, 20},
        {"late at the end of a shorter list", 5, "/n.js", true, false, false, 6, 0, 5},
        {"a template never", 5, "/t.qxt", false, false, false, 5, 0, -1},
        {"a project file", 5, "/p.orvpr", false, false, false, 5, 1, 0},
        {"a folder", 5, folder, false, false, false, 5, 1, 0},
        {"a folder, files only", 5, folder, false, false, true, 5, 0, -1},
        {"remove", 5, "/f2.js", false, true, false, 4, 0, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TRecentLists lists;
        lists.Files = Numbered("/f", c.FilesBefore);
        lists.Update(c.Name, c.Late, c.Remove, c.FilesOnly, false, &IsProj);
        EXPECT_EQ(int(lists.Files.size()), c.FilesAfter);
        EXPECT_EQ(int(lists.Projects.size()), c.ProjectsAfter);
        // A name expected in neither list is looked for in Files.
        const TStrArray& list = c.ProjectsAfter ? lists.Projects : lists.Files;
        int pos = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == c.Name) pos = int(i);
        EXPECT_EQ(pos, c.Position);
        EXPECT_FALSE(lists.Changed);
    }
    // The 101st: the last entry went, not the new one's neighbour.
    TRecentLists lists;
    // Entries f0 to f99 fill the list; the new name pushes out f99, so f98 is last.
    lists.Files = Numbered("/f", 100);
    lists.Update("/n.js", false, false, false, true, &IsProj);
    EXPECT_EQ(lists.Files.back(), "/f98.js");
    EXPECT_TRUE(lists.Changed);
    // Projects: limit 5 for late insertion.
    lists.Projects = {"/a.orvpr", "/b.orvpr", "/c.orvpr", "/d.orvpr", "/e.orvpr", "/f.orvpr"};
    // The late project takes index 5 and moves /f.orvpr behind it.
    lists.Update("/g.orvpr", true, false, false, true, &IsProj);
    EXPECT_EQ(lists.Projects[5], "/g.orvpr");
}

TEST(RecentListsTest, IniForm) {
    TIsolatedUser user;
    std::string file = user.Tmp.Path() + "/s.ini";
    std::string a = user.Tmp.Path() + "/a.js";
    TIsolatedUser::WriteFile(a, "");
    // One existing file, one missing file, a folder and a name that does not exist. The flag
    // passed to ReadRecentList below decides whether the folder is kept.
    TIsolatedUser::WriteFile(file, "[OpenFiles]\n0=" + a + "\n1=/gone.js\n2=" + user.Tmp.Path() + "\n3=zzz\n");
    IPtr<IFPIniFileUTF8> ini = NewIniFile(file);
    auto exists = [](const std::string& n) { return CheckFileExists(n); };
    EXPECT_EQ(ReadRecentList(ini.get(), "OpenFiles", false, exists), (TStrArray{a}));
    EXPECT_EQ(ReadRecentList(ini.get(), "OpenFiles", true, exists), (TStrArray{a, user.Tmp.Path()}));
    WriteRecentList(ini.get(), "OpenFiles", {"/x.js", "/y.js"});
    // The file is read back as raw text, so the changes must be on disk first. The old section had
    // four entries; the missing "gone" shows they were replaced, not merged.
    ini->UpdateFile();
    std::string text = TIsolatedUser::ReadFile(file);
    EXPECT_NE(text.find("0=/x.js"), std::string::npos);
    EXPECT_NE(text.find("1=/y.js"), std::string::npos);
    EXPECT_EQ(text.find("gone"), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
