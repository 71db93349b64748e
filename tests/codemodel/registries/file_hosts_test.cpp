// Host kinds per file type (with the project file's key) and per file ("FilesInfo.ini", the project
// file above a file, the host menu's choice).
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/registries/project_hooks.h"
#include "foundation/core/active_project.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "support/code_model_fixture.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// The list stores an entry only while a type's host differs from its built-in default, so Count()
// gives the number of deviations. Type 11 starts at 1: setting 3 adds one entry, setting 1 again
// removes it. Types 17, 8 and 1 show that the defaults vary by type: 5, 3 and 0.
TEST(FileTypesHostsListTest, EntriesOnlyWhereTheHostDiffersFromTheDefault) {
    TFileTypesHostsList list;
    EXPECT_EQ(list.GetHostKind(11), 1);
    list.SetHostKind(11, 3);
    EXPECT_EQ(list.GetHostKind(11), 3);
    EXPECT_EQ(list.Count(), 1);
    list.SetHostKind(11, 1);
    EXPECT_EQ(list.Count(), 0) << "back to the default: the entry is gone";
    EXPECT_EQ(list.GetHostKind(11), 1);
    EXPECT_EQ(list.GetHostKind(17), 5);
    EXPECT_EQ(list.GetHostKind(8), 3);
    EXPECT_EQ(list.GetHostKind(1), 0);
}

// Goes through a real file in the user's temporary folder, so reading the JSON text is part of
// what is tested.
class HostsConfigTest : public ::testing::Test {
protected:
    // Loads a fresh list from a project file holding Json, under the key "host".
    void LoadFrom(const std::string& json) {
        std::string name = User.Tmp.Path() + "/p.orvpr";
        TIsolatedUser::WriteFile(name, json);
        TJSONConfig config;
        config.SetFilename(name);
        // List is one object reused by successive calls. In the table below "hoHTML" must give 0
        // entries right after "hoWSH" gave 1, so nothing of an earlier load may survive a new one.
        List.Load(config, "host");
    }
    TIsolatedUser User;
    TFileTypesHostsList List;
};

// A plain string under the key speaks for type 11 alone. "hoNodeJs" becomes 4 and "hoWSH" 3, both
// unlike the default 1, so one entry results; "hoHTML" is 1 and leaves the list empty.
TEST_F(HostsConfigTest, OlderPlainStringKey) {
    struct Case {
        const char* json;
        int count;
        uint8_t jsHost;
    } cases[] = {
        {R"({"host": "hoNodeJs"})", 1, 4},
        {R"({"host": "hoWSH"})", 1, 3},
        {R"({"host": "hoHTML"})", 0, 1},
        {R"({})", 0, 1},  // the default "hoHTML"
    };
    for (const Case& c : cases) {
        LoadFrom(c.json);
        EXPECT_EQ(List.Count(), c.count) << c.json;
        EXPECT_EQ(List.GetHostKind(11), c.jsHost) << c.json;
    }
}

TEST_F(HostsConfigTest, SavedEntriesLoadAgain) {
    LoadFrom(R"({"host": "hoNodeJs"})");
    std::string name = User.Tmp.Path() + "/saved.orvpr";
    {
        TJSONConfig config;
        config.SetFilename(name);
        List.Save(config, "settings/host");
        // The entries must be on disk before the second config object reads the same file.
        config.Flush();
    }
    TFileTypesHostsList again;
    TJSONConfig config;
    config.SetFilename(name);
    again.Load(config, "settings/host");
    EXPECT_EQ(again.Count(), 1);
    EXPECT_EQ(again.GetHostKind(11), 4);
}

// A user of their own with a "FilesInfo.ini", and file models of real names.
class FileHostKindTest : public CodeModelTest {
protected:
    // FileTypesHosts() is shared between tests, so type 11 is put back to its default here and
    // again in TearDown.
    void SetUp() override {
        FileTypesHosts()->SetHostKind(11, 1);
    }
    // The active project and its folder also outlive the fixture. The project test sets both and
    // changes the host of type 11, so leaving them would alter the results of later tests.
    void TearDown() override {
        CodeModelTest::TearDown();
        SetActiveProject(nullptr);
        SetActiveProjectDir(std::string());
        FileTypesHosts()->SetHostKind(11, 1);
    }
    std::string FilesInfo() { return GetFilesInfoIniName(); }
    // FFiles holds a second reference, so the model lives on after a chained call such as
    // Model(name)->GetHostKind().
    IPtr<ILangsFile> Model(const std::string& name) {
        IPtr<ILangsFile> f = TILangsFile::Create(name);
        FFiles.push_back(f);
        return f;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
};

TEST_F(FileHostKindTest, FilesInfoChoosesTheHostOfAFileOutsideAProject) {
    // The expected value 1 below is the default of type 11, so the table means something only if
    // ".js" maps to that type.
    ASSERT_EQ(GetFileTypeByName("x.js", false), 11);
    std::string folder = User.Tmp.Path() + "/work/";
    struct Case {
        const char* file;
        const char* ini;  // the "host" value, or nothing
        uint8_t expected;
    } cases[] = {
        {"a.js", "4", 4},
        {"b.js", "9", 1},   // out of range: treated as 0, the type's default
        {"c.js", "0", 1},
        {"d.js", nullptr, 1},
    };
    // The section is the full file name and the key is "host". The entries are written before the
    // first model is created, so the results don't depend on when a model reads them.
    for (const Case& c : cases)
        if (c.ini) IniWriteString(FilesInfo(), folder + c.file, "host", c.ini);
    for (const Case& c : cases) EXPECT_EQ(Model(folder + c.file)->GetHostKind(), c.expected) << c.file;
    EXPECT_EQ(GetUserAppFolder() + "FilesInfo.ini", FilesInfo());
}

// The search climbs from the file's folder: "sub/a.js" finds "my.prj" one level up. For
// "other/b.js" the nearer "x.prj" ends the search even though it names only css, so the result is
// the default 1 and not the 4 from "my.prj".
TEST_F(FileHostKindTest, ProjectFileAboveAFileNamesTheHostOfItsType) {
    std::string folder = User.Tmp.Path() + "/tree/";
    TIsolatedUser::WriteFile(folder + "my.prj", R"({"host": {"js": "hoNodeJs"}})");
    TIsolatedUser::WriteFile(folder + "other/x.prj", R"({"host": {"css": "hoHTML"}})");
    EXPECT_EQ(Model(folder + "sub/a.js")->GetHostKind(), 4);
    EXPECT_EQ(Model(folder + "other/b.js")->GetHostKind(), 1) << "the project file names no host for js";
}

TEST_F(FileHostKindTest, ChoiceForAFileOutsideAProjectGoesToFilesInfo) {
    std::string name = User.Tmp.Path() + "/w/one.js";
    IPtr<ILangsFile> f = Model(name);
    std::vector<std::string> checked;
    // The hook is global and captures locals by reference, so it has to be reset before the test
    // returns.
    CheckFileLibrariesHook = [&](const IPtr<ILangsFile>& file, bool force) {
        EXPECT_FALSE(force);
        checked.push_back(file->GetFileName());
    };
    SetFileHostKind(f, 4);
    CheckFileLibrariesHook = nullptr;
    EXPECT_EQ(f->GetHostKind(), 4);
    EXPECT_EQ(checked, std::vector<std::string>{name});
    EXPECT_EQ(IniReadInteger(FilesInfo(), name, "host", 0), 4);
    EXPECT_EQ(FileTypesHosts()->GetHostKind(11), 1) << "not a project choice";
}

TEST_F(FileHostKindTest, ChoiceForADefinitionFileChangesNothing) {
    std::string name = User.Tmp.Path() + "/defs/dom.js";
    IPtr<ILangsFile> f = Model(name);
    MarkDefinitionFile(f, 90);
    uint8_t before = f->GetHostKind();
    bool checked = false;
    CheckFileLibrariesHook = [&](const IPtr<ILangsFile>&, bool) { checked = true; };
    // The choice must differ from the present kind, or an accepted change would look the same as a
    // refused one.
    SetFileHostKind(f, before == 4 ? 3 : 4);
    CheckFileLibrariesHook = nullptr;
    EXPECT_EQ(f->GetHostKind(), before);
    EXPECT_FALSE(checked);
    // Reading with the default -1 tells a missing key apart from a stored 0.
    EXPECT_EQ(IniReadInteger(FilesInfo(), name, "host", -1), -1);
}

class TModifiedProject : public TProjectBase {
public:
    explicit TModifiedProject(std::string root) : FRoot(std::move(root)) {}
    // A prefix test on the full name. FRoot has to end in "/", or "/proj" would also contain
    // "/projx/a.js".
    bool ContainsFile(const std::string& fileName) override { return fileName.rfind(FRoot, 0) == 0; }
    std::string GetRootDir() override { return FRoot; }
    void SetModified(bool value) override { Modified = value; }
    bool Modified = false;

private:
    std::string FRoot;
};

TEST_F(FileHostKindTest, ChoiceInsideTheProjectIsKeptForTheTypeAndGivenToItsFiles) {
    std::string root = User.Tmp.Path() + "/proj/";
    auto project = std::make_shared<TModifiedProject>(root);
    // The project is active before the models are created; the assertion on flag 4 below guards
    // that precondition.
    SetActiveProjectDir(root);
    SetActiveProject(project);
    IPtr<ILangsFile> a = Model(root + "a.js");
    IPtr<ILangsFile> b = Model(root + "lib/b.js");
    IPtr<ILangsFile> css = Model(root + "c.css");
    ASSERT_TRUE(a->HasFlag(4));
    uint8_t cssHost = css->GetHostKind();
    // One call on a.js has to reach the type list, the project's modified mark and b.js, which was
    // never passed in. The css file keeps its kind, and "FilesInfo.ini" gets no entry, because
    // inside a project the choice belongs to the type.
    SetFileHostKind(a, 4);
    EXPECT_TRUE(project->Modified);
    EXPECT_EQ(FileTypesHosts()->GetHostKind(11), 4);
    EXPECT_EQ(a->GetHostKind(), 4);
    EXPECT_EQ(b->GetHostKind(), 4) << "another file of the type in the project";
    EXPECT_EQ(css->GetHostKind(), cssHost);
    EXPECT_EQ(IniReadInteger(FilesInfo(), root + "a.js", "host", -1), -1);
    // A new file of the project takes the type's choice.
    EXPECT_EQ(Model(root + "new.js")->GetHostKind(), 4);
}

}  // namespace
