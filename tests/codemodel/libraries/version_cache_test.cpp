// Per-version cache folders: real folders, each with an "exe.txt" naming a small script that prints
// a version.
#include "codemodel/libraries/lang_library.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvik;

namespace {

class VersionCacheTest : public ::testing::Test {
protected:
    std::string Cache() { return Tmp.Path() + "/cache"; }
    // A folder Name of the cache whose "exe.txt" holds ExeText.
    void Folder(const std::string& name, const std::string& exeText) {
        TIsolatedUser::WriteFile(Cache() + "/" + name + "/exe.txt", exeText);
        TIsolatedUser::WriteFile(Cache() + "/" + name + "/data.bin", "cached");
    }
    // A program that prints Output when asked with "-V" (and something else otherwise).
    std::string Program(const std::string& name, const std::string& output) {
        std::string path = Tmp.Path() + "/bin/" + name;
        TIsolatedUser::WriteFile(path,
                                 "#!/bin/sh\nif [ \"$1\" = \"-V\" ]; then printf '%s\\n' '" + output +
                                     "'; else echo wrong-switch; fi\n",
                                 0755);
        return path;
    }
    bool Exists(const std::string& name) { return std::filesystem::exists(Cache() + "/" + name); }

    TempDir Tmp;
};

TEST_F(VersionCacheTest, StaleFoldersGoOthersStay) {
    Folder("3.8.1", Program("same", "3.8.1"));
    Folder("3.7.0", Program("newer", "3.9.0"));
    Folder("__n", "__node");
    Folder("2.0", Program("silent", ""));
    Folder("1.0", Tmp.Path() + "/bin/gone");
    Folder("0.9", "");
    Folder("V4.1", Program("upper", "v4.1"));  // letter case of the name does not count
    // A link to a folder outside the cache: the link goes, the target's files stay.
    std::string outside = Tmp.Path() + "/outside";
    TIsolatedUser::WriteFile(outside + "/keep.txt", "keep");
    TIsolatedUser::WriteFile(outside + "/exe.txt", Tmp.Path() + "/bin/gone");
    std::filesystem::create_symlink(outside, Cache() + "/linked");

    TCustomLangLib::PurgeVersionCache(Cache(), "-V", nullptr);

    EXPECT_TRUE(Exists("3.8.1"));
    EXPECT_TRUE(Exists("3.8.1/data.bin"));
    EXPECT_FALSE(Exists("3.7.0")) << "the program now prints another version";
    EXPECT_TRUE(Exists("__n"));
    EXPECT_TRUE(Exists("2.0")) << "a program that prints nothing";
    EXPECT_FALSE(Exists("1.0")) << "the program is gone";
    EXPECT_FALSE(Exists("0.9"));
    EXPECT_TRUE(Exists("V4.1"));
    EXPECT_FALSE(std::filesystem::is_symlink(Cache() + "/linked"));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep.txt"));
}

TEST_F(VersionCacheTest, FilterMayChangeThePrintedText) {
    Folder("3.8.1", Program("python", "Python 3.8.1"));
    Folder("3.6.0", Program("python-old", "Python 3.8.1"));
    TCustomLangLib::PurgeVersionCache(Cache(), "-V", [](std::string& text) {
        if (text.rfind("Python ", 0) == 0) text.erase(0, 7);
    });
    EXPECT_TRUE(Exists("3.8.1"));
    EXPECT_FALSE(Exists("3.6.0"));
}

TEST_F(VersionCacheTest, AMissingCacheFolderIsNoError) {
    TCustomLangLib::PurgeVersionCache(Cache() + "/none", "-V", nullptr);
    TCustomLangLib::PurgeVersionCache("", "-V", nullptr);
}

}  // namespace
