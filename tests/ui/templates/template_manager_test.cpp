/*
 * Tests the template catalogue from single records up to the background check. Records are encoded
 * to a fixed size and decoded again, with attention to field limits and to bytes that must survive
 * unchanged. The fixture tests then work on real catalogue, page list and site files in an
 * isolated user folder, where paths have to be initialised before a catalogue is touched. Error
 * boxes and file access go through global hooks, which are reset after each test.
 */
#include "ui/templates/template_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "foundation/files/atomic_file_testing.h"

namespace orvik::test {
namespace {

// Error boxes of the catalogue routines, collected instead of shown.
struct TErrorBoxes {
    std::vector<std::string> Texts;
    TErrorBoxes() {
        // The hook keeps this object's address, so the object must stay where it is while the hook
        // is set. There is one hook for the process, so a second collector would take over from
        // the first.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Texts.push_back(m); });
    }
    // Clears the hook, since it would otherwise write into a destroyed vector.
    ~TErrorBoxes() { SetErrorBoxHook(nullptr); }
};

// Expected differs from In where a field is longer than its place in the record and comes back
// cut.
struct TRecordCase {
    const char* Name;
    TTemplateRecord In;
    TTemplateRecord Expected;
};

// A page of -1 marks a deleted record. Fields without a parameter here, such as ImageIndex, keep
// their defaults.
TTemplateRecord Rec(std::string title, std::string description, std::string file, std::string image,
                    std::string author, int page) {
    TTemplateRecord r;
    r.Title = std::move(title);
    r.Description = std::move(description);
    r.FileName = std::move(file);
    r.ImageFile = std::move(image);
    r.Author = std::move(author);
    r.PageIndex = page;
    return r;
}

// Text that is too long is cut at the field's limit: 128 bytes for the title, 255 for description,
// file and image, 50 for the author. Limits count bytes, but a cut never splits a UTF-8 character.
TEST(TemplateCatalogue, RecordsRoundTripAtTheirFieldMaxima) {
    const std::string euro3 = "\xE2\x82\xAC";  // three bytes
    std::string longTitle;
    // The limit of 128 falls inside the 43rd character, so 42 whole ones remain, 42 * 3 = 126
    // bytes.
    for (int i = 0; i < 43; ++i) longTitle += euro3;  // 129 bytes: the last character does not fit
    const TRecordCase cases[] = {
        {"plain", Rec("Page", "A page", "page.html", "page.ico", "Me", 2),
         Rec("Page", "A page", "page.html", "page.ico", "Me", 2)},
        {"maxima", Rec(std::string(200, 't'), std::string(300, 'd'), std::string(300, 'f'), std::string(300, 'i'),
                       std::string(60, 'a'), 7),
         Rec(std::string(128, 't'), std::string(255, 'd'), std::string(255, 'f'), std::string(255, 'i'),
             std::string(50, 'a'), 7)},
        {"multi-byte title cut at a character", Rec(longTitle, "", "x", "", "", 0),
         Rec(longTitle.substr(0, 126), "", "x", "", "", 0)},
        {"multi-byte fields", Rec("Страница", "Описание|видно", "файл.js", "", "Автор", 1),
         Rec("Страница", "Описание|видно", "файл.js", "", "Автор", 1)},
    };
    for (const TRecordCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = EncodeTemplateRecord(c.In);
        ASSERT_EQ(bytes.size(), kTemplateRecordSize);
        // A field starts with its length in one byte. The cast matters because 128 is negative
        // where char is signed.
        EXPECT_EQ(uint8_t(bytes[0]), c.Expected.Title.size());
        // Compares the lowest byte of the index, enough for the small page numbers used here.
        EXPECT_EQ(uint8_t(bytes[960]), uint8_t(c.Expected.PageIndex));  // little-endian at 960
        const TTemplateRecord back = DecodeTemplateRecord(bytes);
        EXPECT_EQ(back.Title, c.Expected.Title);
        EXPECT_EQ(back.Description, c.Expected.Description);
        EXPECT_EQ(back.FileName, c.Expected.FileName);
        EXPECT_EQ(back.ImageFile, c.Expected.ImageFile);
        EXPECT_EQ(back.Author, c.Expected.Author);
        EXPECT_EQ(back.PageIndex, c.Expected.PageIndex);
    }

    // Reserved bytes are written back as read; a field in the legacy code page reads as its text.
    std::string raw = EncodeTemplateRecord(Rec("x", "", "", "", "", -1));
    raw[950] = 'R';
    raw[970] = 'S';
    // Sets the title by hand: the length 4, then four bytes. A lone E9 at the end is not valid
    // UTF-8, so the field is taken as legacy text and E9 becomes the two bytes C3 A9.
    raw[0] = 4;
    raw.replace(1, 4, "Caf\xE9");
    const TTemplateRecord legacy = DecodeTemplateRecord(raw);
    EXPECT_EQ(legacy.Title, "Caf\xC3\xA9");
    EXPECT_EQ(legacy.PageIndex, -1);
    // The encoder gets just the decoded record, so the reserved bytes must have travelled inside
    // it.
    const std::string again = EncodeTemplateRecord(legacy);
    EXPECT_EQ(again[950], 'R');
    EXPECT_EQ(again[970], 'S');
}

// A record of an older catalogue in the legacy code page: read as UTF-8 text that is longer than
// its field, it goes back as it was, and only what was changed is written anew.
TEST(TemplateCatalogue, LegacyRecordsGoBackAsTheyWere) {
    std::string raw = EncodeTemplateRecord(Rec("x", "", "page.html", "", "", 2));
    // The largest length the title can have, so the field is completely full.
    raw[0] = char(128);
    raw.replace(1, 128, std::string(128, '\xE9'));  // 128 "e acute" in the legacy code page
    // The description follows the title's length byte and 128 text bytes, so its own length is at
    // 1 + 128 = 129 and its text starts at 130.
    raw[129] = 4;
    raw.replace(130, 4, "Caf\xE9");
    raw[966] = 7;  // beside the image index: kept
    // The same title in UTF-8 takes 128 * 2 = 256 bytes, twice what the field holds.
    std::string e128;
    for (int i = 0; i < 128; ++i) e128 += "\xC3\xA9";
    TTemplateRecord r = DecodeTemplateRecord(raw);
    ASSERT_EQ(r.Title, e128);
    EXPECT_EQ(r.Description, "Caf\xC3\xA9");
    // It fits all the same, because the title can go back in the one-byte form it came from.
    EXPECT_TRUE(TemplateRecordFits(r));

    // Each case changes a fresh copy of the decoded record and states whether it can still be
    // stored and in which bytes.
    struct Case {
        const char* Name;
        std::function<void(TTemplateRecord&)> Change;
        bool Fits;
        std::string TitleBytes;  // as written; empty: not looked at
    } cases[] = {
        {"unchanged, its image index set by the chooser", [](TTemplateRecord& t) { t.ImageIndex = 5; }, true,
         std::string(128, '\xE9')},
        {"another field changed", [](TTemplateRecord& t) { t.Author = "\xC3\x9Cmit"; }, true, std::string(128, '\xE9')},
        {"the title changed within the legacy code page",
         [](TTemplateRecord& t) {
             t.Title.clear();
             // One byte each in the legacy code page (E8), so 128 of them fill the field exactly
             // although UTF-8 would need 256.
             for (int i = 0; i < 128; ++i) t.Title += "\xC3\xA8";
         },
         true, std::string(128, '\xE8')},
        {"the title changed to what fits in UTF-8", [](TTemplateRecord& t) { t.Title = "Neu"; }, true, "Neu"},
        {"the title changed to what fits nowhere",
         [](TTemplateRecord& t) {
             t.Title.clear();
             // 100 * 2 = 200 bytes are too many for UTF-8, and the legacy code page has no such
             // letter, so neither form can store the title.
             for (int i = 0; i < 100; ++i) t.Title += "\xC4\x81";
         },
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A copy of the decoded record rather than a new one, so it brings along whatever the
        // decoder kept of the original bytes.
        TTemplateRecord t = r;
        c.Change(t);
        std::string problem;
        EXPECT_EQ(TemplateRecordFits(t, &problem), c.Fits);
        if (!c.Fits) {
            // The message has to name the field that does not fit; such a record is not encoded
            // here.
            EXPECT_NE(problem.find("Title"), std::string::npos) << problem;
            continue;
        }
        const std::string bytes = EncodeTemplateRecord(t);
        ASSERT_EQ(bytes.size(), kTemplateRecordSize);
        // Looks at the stored bytes and not at the decoded text, since both forms could decode to
        // the same title.
        EXPECT_EQ(bytes.substr(1, uint8_t(bytes[0])), c.TitleBytes);
        const TTemplateRecord back = DecodeTemplateRecord(bytes);
        EXPECT_EQ(back.Title, t.Title);
        EXPECT_EQ(back.Description, "Caf\xC3\xA9");
        EXPECT_EQ(back.Author, t.Author);
        EXPECT_EQ(back.PageIndex, 2);
        // Five bytes: the length 4 and the four bytes of "Caf" and E9.
        EXPECT_EQ(bytes.substr(129, 5), raw.substr(129, 5)) << "the unchanged description keeps its bytes";
        // True for the first case alone. Equality with raw also shows that an image index set in
        // memory is not written to the file.
        if (t.ImageIndex == 5) EXPECT_EQ(bytes, raw) << "an unchanged record is written back byte for byte";
    }
}

// Starts each test in the user's own template folder. Tests may move the paths or replace the file
// hooks: SetUp sets the paths again and TearDown the hooks.
class TemplateCatalogueFiles : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Short;
    TErrorBoxes Boxes;

    void SetUp() override { InitTemplatePaths(""); }
    // The hooks are global, so a CanRead that refuses files would otherwise reach later tests.
    void TearDown() override { GetAtomicFileHooks() = AtomicFileHooks(); }

    // Writes the catalogue directly, without the routines under test. The file is the records one
    // after another with no header, so record i starts at i * kTemplateRecordSize.
    void WriteRecords(const std::vector<TTemplateRecord>& records) {
        std::string bytes;
        for (const auto& r : records) bytes += EncodeTemplateRecord(r);
        TIsolatedUser::WriteFile(TempCtFileName(), bytes);
    }
};

TEST_F(TemplateCatalogueFiles, PathsRecordsAndPages) {
    EXPECT_EQ(TempCtFileName(), GetUserTemplateFolder() + "Temp.ct");
    EXPECT_TRUE(CheckFileExists(TempPagesFileName())) << "a missing page list is created empty";
    EXPECT_EQ(TemplateCatalogueFolder(), GetUserTemplateFolder());

    // A site's template folder is used when it exists.
    const std::string site = User.Tmp.Path() + "/site/__SiteInfo__/Template";
    // The folder has to exist before InitTemplatePaths is called, which otherwise falls back to
    // the user's folder as shown below.
    std::filesystem::create_directories(site);
    InitTemplatePaths(site);
    EXPECT_EQ(TempCtFileName(), site + "/Temp.ct");
    InitTemplatePaths(User.Tmp.Path() + "/none");
    EXPECT_EQ(TempCtFileName(), GetUserTemplateFolder() + "Temp.ct");

    TTemplateRecord r;
    EXPECT_FALSE(ReadTemplateRecord(r, 0, "")) << "no catalogue";
    // Two records, so 0 and 1 are the valid indexes; 2 and -1 are refused below.
    WriteRecords({Rec("A", "", "a.txt", "", "", 0), Rec("B", "", "b.txt", "", "", 3)});
    EXPECT_TRUE(ReadTemplateRecord(r, 1, ""));
    EXPECT_EQ(r.Title, "B");
    EXPECT_FALSE(ReadTemplateRecord(r, 2, "")) << "past the count";
    EXPECT_FALSE(ReadTemplateRecord(r, -1, ""));
    // A refused read also empties the record, so the "B" read before does not linger.
    EXPECT_TRUE(r.Title.empty());

    // Records on page 3 with two lines in the page list: pages 2 and 3 are "New"; empty lines drop.
    TIsolatedUser::WriteFile(TempPagesFileName(), "General\n\nWeb\n");
    std::vector<TTemplateRecord> records;
    // Returns the highest page a record uses, which tells how long the page list has to be.
    const int highest = LoadTemplateRecords(records);
    EXPECT_EQ(highest, 3);
    std::vector<std::string> pages = LoadTemplatePages();
    // Pages count from 0, so a highest page of 3 needs 4 names: two from the file and two added.
    PadTemplatePages(pages, highest);
    EXPECT_EQ(pages, (std::vector<std::string>{"General", "Web", "New", "New"}));

    // A deleted record is not written back: the later ones move up by one.
    records[0].PageIndex = -1;
    // Deleting means marking with -1 and saving. B then has index 0 and index 1 is past the end,
    // so an index kept from before a save may mean another record.
    ASSERT_TRUE(SaveTemplateRecords(records));
    EXPECT_TRUE(ReadTemplateRecord(r, 0, ""));
    EXPECT_EQ(r.Title, "B");
    EXPECT_FALSE(ReadTemplateRecord(r, 1, ""));

    // Appending creates a missing catalogue; a page joins the list.
    std::filesystem::remove(TempCtFileName());
    ASSERT_TRUE(AppendTemplateRecord(Rec("C", "", "c.txt", "", "", 0)));
    ASSERT_TRUE(AppendTemplateRecord(Rec("D", "", "d.txt", "", "", 1)));
    EXPECT_EQ(GetFileSize(TempCtFileName()), int64_t(2 * kTemplateRecordSize));
    ASSERT_TRUE(AppendTemplatePage("Scripts"));
    // The padded "New" entries existed only in the vector, so they do not turn up in the file.
    EXPECT_EQ(LoadTemplatePages(), (std::vector<std::string>{"General", "Web", "Scripts"}));

    // Text up to the first bar is internal and dropped; later bars are part of the description,
    // and without a bar the whole text is shown.
    EXPECT_EQ(TemplateDescriptionText("internal|Shown"), "Shown");
    EXPECT_EQ(TemplateDescriptionText("a|b|c"), "b|c");
    EXPECT_EQ(TemplateDescriptionText("whole"), "whole");
    EXPECT_TRUE(Boxes.Texts.empty());
}

// Covers two kinds of failure: a file whose size is no whole number of records, and one that
// cannot be read. The first still yields its whole records, the second none.
TEST_F(TemplateCatalogueFiles, DamagedOrUnreadableCataloguesAreReportedAndKept) {
    WriteRecords({Rec("A", "", "a.txt", "", "", 0)});
    // Four bytes behind the last record, too few to make another one.
    TIsolatedUser::WriteFile(TempCtFileName(), TIsolatedUser::ReadFile(TempCtFileName()) + "tail");
    std::vector<TTemplateRecord> records;
    TCatalogueRead status;
    LoadTemplateRecords(records, &status);
    EXPECT_FALSE(status.Ok);
    EXPECT_EQ(records.size(), 1u) << "the whole records are still offered";
    EXPECT_NE(status.Error.find("damaged"), std::string::npos);
    // A record added behind the stray bytes would not start at a multiple of the record size, so
    // appending is refused.
    EXPECT_FALSE(AppendTemplateRecord(Rec("B", "", "b", "", "", 0)));

    IniWriteInteger(GetUserIniFileName(), "Common", "TempIdx", 0);
    // Refuses by file name, so the catalogue becomes unreadable while the ini file beside it stays
    // readable.
    GetAtomicFileHooks().CanRead = [](const std::string& f) { return GetFileName(f) != "Temp.ct"; };
    LoadTemplateRecords(records, &status);
    EXPECT_FALSE(status.Ok);
    EXPECT_NE(status.Error.find("cannot be read"), std::string::npos);
    // The vector still held the record from the load above; a failed load clears it.
    EXPECT_TRUE(records.empty());
    TTemplateRecord r;
    EXPECT_FALSE(ReadTemplateRecord(r, 0, ""));
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "TempIdx", -1), 0);
    IniWriteInteger(GetUserIniFileName(), "Common", "TempIdx", 3);
    EXPECT_FALSE(ReadTemplateRecord(r, 3, ""));
    // An unreadable catalogue says nothing about how many records there are, so the remembered
    // index must not be corrected, not even one as high as 3.
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "TempIdx", -1), 3) << "the user's choice stays";
}

TEST_F(TemplateCatalogueFiles, SitesAndTheirChecker) {
    TIsolatedUser::WriteFile(SitesIniFileName(),
                             "[Common]\nDir=/common\n[One]\nDir=/srv/one/\n[Two]\nDir=\n[Three]\nDir=/srv/three\n");
    std::vector<std::string> sites;
    // Common is no site and Two has an empty folder, so both are left out. The flag chooses the
    // form of the rest: true gives exactly one trailing slash, false none, however the ini file
    // writes it.
    LoadSites(sites, true);
    EXPECT_EQ(sites, (std::vector<std::string>{"/srv/one/", "/srv/three/"}));
    LoadSites(sites, false);
    EXPECT_EQ(sites, (std::vector<std::string>{"/srv/one", "/srv/three"}));

    const std::string a = User.Tmp.Path() + "/a", b = User.Tmp.Path() + "/b";
    // Of the three sites only A gets a template folder; B exists without one, and C does not
    // exist.
    std::filesystem::create_directories(a + "/__SiteInfo__/Template");
    std::filesystem::create_directories(b);
    TIsolatedUser::WriteFile(SitesIniFileName(), "[A]\nDir=" + a + "\n[B]\nDir=" + b + "\n[C]\nDir=/none\n");
    // -1 means "not finished", since 0 would be a possible result.
    std::atomic<int> visited{-1};
    StartCheckTemplatesThread(&visited);
    // Waits at most 500 * 10 ms = 5 s, and less once the thread has stored its count.
    for (int i = 0; i < 500 && visited.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A and B are counted, C is not: the site's folder has to exist, but a template folder in it
    // is not required.
    EXPECT_EQ(visited.load(), 2);
    EXPECT_TRUE(DefaultTemplateManager().CanUseTemplates());
    EXPECT_FALSE(DefaultTemplateManager().CanEditTemplates());
}

// The start-up check: templates of the user's and the sites' catalogues whose files are gone or
// cannot be read are reported once, in one notice; deleted records and good files are not.
TEST_F(TemplateCatalogueFiles, TheCheckReportsGoneAndUnreadableTemplatesOnce) {
    auto record = [](const std::string& title, const std::string& file, int page = 0) {
        TTemplateRecord r;
        r.Title = title;
        r.FileName = file;
        r.PageIndex = page;
        return r;
    };
    // Takes any folder, unlike WriteRecords, which writes to the current catalogue. The folder
    // must end in a slash, as the name is simply appended.
    auto writeCatalogue = [](const std::string& folder, const std::vector<TTemplateRecord>& records) {
        std::string bytes;
        for (const auto& r : records) bytes += EncodeTemplateRecord(r);
        TIsolatedUser::WriteFile(folder + "Temp.ct", bytes);
    };
    const std::string user = GetUserTemplateFolder(true);
    TIsolatedUser::WriteFile(user + "page.html", "<p>");
    // A folder with the template's name: something is found at that path, but it cannot be read as
    // a file, which gives the second reason.
    std::filesystem::create_directories(user + "folder.html");
    writeCatalogue(user, {record("Page", "page.html"), record("Gone", "gone.html"), record("Deleted", "old.html", -1),
                          record("Folder", "folder.html")});
    const std::string site = User.Tmp.Path() + "/site";
    const std::string siteTemplates = site + "/__SiteInfo__/Template/";
    std::filesystem::create_directories(siteTemplates);
    // The backslash is deliberate input: file names stored this way are looked up, and reported
    // below, with forward slashes.
    writeCatalogue(siteTemplates, {record("Site", "sub\\site.html")});
    TIsolatedUser::WriteFile(SitesIniFileName(), "[S]\nDir=" + site + "\n");

    // First each catalogue on its own, without the thread, which shows the order of the problems
    // and that neither the good file nor the deleted record is among them.
    for (const auto& [folder, expected] :
         {std::pair{user, std::vector<std::string>{"Gone not found", "Folder cannot be read"}},
          std::pair{siteTemplates, std::vector<std::string>{"Site not found"}}}) {
        std::vector<std::string> found;
        for (const TTemplateProblem& p : CheckTemplateFolder(folder)) found.push_back(p.Title + " " + p.Reason);
        EXPECT_EQ(found, expected) << folder;
    }

    // Lives outside the lambda so that it collects the notices of both runs.
    std::vector<std::string> notices;
    // Each run has its own counter, starting again at -1, so the second cannot mistake the first
    // one's result for its own.
    auto run = [&] {
        std::atomic<int> visited{-1};
        StartCheckTemplatesThread(&visited, [&](const std::string& n) { notices.push_back(n); });
        for (int i = 0; i < 500 && visited.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(visited.load(), 1);
        // Runs the calls queued for the main thread, so a notice delivered that way is counted
        // before run() returns.
        while (CheckSynchronize()) {}
    };
    run();
    ASSERT_EQ(notices.size(), 1u);
    // The heading comes first, then one line per problem as title, full path and reason, with the
    // user's catalogue before the site's.
    EXPECT_EQ(notices[0], std::string(rsTemplateProblemsHead) + "\nGone: " + user + "gone.html (not found)\nFolder: " +
                              user + "folder.html (cannot be read)\nSite: " + siteTemplates + "sub/site.html (not found)");
    // The same files are still gone, but a problem already reported raises no second notice.
    run();
    EXPECT_EQ(notices.size(), 1u) << "reported once";
}

}  // namespace
}  // namespace orvik::test
