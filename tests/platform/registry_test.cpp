/*
 * Checks a registry kept in two text files, one for the user's keys and one for the machine's.
 * Keys are reached through handles: a key is created or opened, its values are set, read or
 * listed, and the handle is closed. The tests work from both sides, writing file text by hand to
 * see what the calls read, and reading the file back to see what the calls saved or left alone.
 * The file paths are set for the whole process, so the fixture sets them before each test and
 * clears them after it.
 */
#include "platform/registry/registry.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/test_util.h"

namespace orvik {
namespace {

// Reads in binary so that texts compare byte for byte. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Makes no folders, so callers create them first. The stream closes on return, so the file is
// complete before the next registry call.
void WriteAll(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << text;
}

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders in this path do not exist yet. The first save has to make them, or Create
        // would fail.
        User = Dir.Path() + "/config/orvik/registry";
        Machine = Dir.Path() + "/machine/registry";
        RegSetStoreFiles(User, Machine);
    }
    // Runs before Dir is destroyed, so the store no longer points into the folder when it goes.
    void TearDown() override { RegSetStoreFiles("", ""); }

    // Missing parent keys are created as well. The caller must close the handle. The check is an
    // EXPECT because gtest allows ASSERT only in functions that return void.
    HKEY Create(const std::string& path) {
        HKEY k = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, k));
        return k;
    }

    TempDir Dir;
    std::string User, Machine;
};

TEST_F(RegistryStore, ValuesKeepTheirTypesAcrossAReload) {
    HKEY k = Create("Software\\Orvik\\Test");
    // The quotes, the backslash and the line break all need escaping in a file that is read line
    // by line.
    TRegValue s{"Plain", REG_SZ, "a \"quoted\" \\ text\nwith a line", 0};
    TRegValue e{"Expand", REG_EXPAND_SZ, "%HOME%/bin", 0};
    // This is 4294967294, which would be lost if the number passed through a signed 32-bit range.
    TRegValue d{"Count", REG_DWORD, "", 0xFFFFFFFEu};
    // The length 8 is needed because the text holds zero bytes; without it the string would end
    // after "one".
    TRegValue m{"List", REG_MULTI_SZ, std::string("one\0two\0", 8), 0};
    // The empty name is the key's default value, written as @ in the file.
    TRegValue def{"", REG_SZ, "default", 0};
    for (const TRegValue& v : {s, e, d, m, def}) ASSERT_EQ(ERROR_SUCCESS, RegSetValue(k, v)) << v.Name;
    RegCloseKey(k);

    // a fresh load from the file
    RegSetStoreFiles(User, Machine);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CURRENT_USER, "software\\ORVIK\\test", KEY_READ, k));
    for (const TRegValue& want : {s, e, d, m, def}) {
        TRegValue got;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(k, want.Name, got)) << want.Name;
        EXPECT_EQ(want.Type, got.Type) << want.Name;
        EXPECT_EQ(want.Text, got.Text) << want.Name;
        EXPECT_EQ(want.DWord, got.DWord) << want.Name;
    }
    // names compare without regard to case and keep their first spelling; order is kept
    TRegValue got;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValue(k, "COUNT", got));
    std::vector<std::string> names;
    // The index runs from 0 until the call reports no more items, and values come in the order
    // they were set.
    for (std::uint32_t i = 0; RegEnumValue(k, i, got) == ERROR_SUCCESS; ++i) names.push_back(got.Name);
    EXPECT_EQ((std::vector<std::string>{"Plain", "Expand", "Count", "List", ""}), names);
    RegCloseKey(k);

    struct stat st;
    ASSERT_EQ(0, stat(User.c_str(), &st));
    // Only the owner may read or write the user's file.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(RegistryStore, MissingKeysAndValues) {
    HKEY k = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKey(HKEY_CURRENT_USER, "Software\\Nothing", KEY_READ, k));
    // A failed open leaves the handle at 0, which later calls refuse as invalid.
    EXPECT_EQ(0u, k);
    k = Create("Software\\A\\B");
    TRegValue v;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValue(k, "x", v));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValue(k, "x"));
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValue(k, 0, v));
    RegCloseKey(k);
    // the parent exists once the child was created
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CURRENT_USER, "Software\\A\\B", KEY_READ, k));
    RegCloseKey(k);
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValue(k, "x", v));  // closed
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValue(0, "x", v));
}

TEST_F(RegistryStore, MachineKeysAreReadOnly) {
    mkdir((Dir.Path() + "/machine").c_str(), 0755);
    WriteAll(Machine, "[Software\\Vendor]\n\"Path\"=\"/opt/vendor\"\n");
    HKEY k = 0;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\New", KEY_ALL_ACCESS, k));
    // The right to write is refused on opening, before any value is touched.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Vendor", KEY_SET_VALUE, k));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Vendor", KEY_READ, k));
    TRegValue v{"Path", REG_SZ, "/elsewhere", 0};
    // A handle opened for reading does not get around the rule either, and the file must stay the
    // same to the byte.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValue(k, v));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValue(k, "Path"));
    TRegValue got;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(k, "Path", got));
    EXPECT_EQ("/opt/vendor", got.Text);
    RegCloseKey(k);
    EXPECT_EQ("[Software\\Vendor]\n\"Path\"=\"/opt/vendor\"\n", ReadAll(Machine));
}

TEST_F(RegistryStore, ReadOnlyRightsOnAUserKeyRefuseWrites) {
    // The key has to exist before it can be opened for reading. Only that is needed, so this
    // handle is closed at once.
    RegCloseKey(Create("Software\\R"));
    HKEY k = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CURRENT_USER, "Software\\R", KEY_READ, k));
    TRegValue v{"x", REG_SZ, "y", 0};
    // User keys can be written, but the rights given on opening decide for each handle.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValue(k, v));
    RegCloseKey(k);
}

TEST_F(RegistryStore, AMalformedFileIsReportedAndNotReplaced) {
    mkdir((Dir.Path() + "/config").c_str(), 0700);
    mkdir((Dir.Path() + "/config/orvik").c_str(), 0700);
    // The bad value stands on the second line, which the error text must name.
    const std::string bad = "[Software\\X]\n\"Name\"=dword:not-hex\n";
    WriteAll(User, bad);
    RegSetStoreFiles(User, Machine);
    HKEY k = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKey(HKEY_CURRENT_USER, "Software\\X", KEY_READ, k));
    // Creating a key would save the whole store over the text it could not read, so it is refused
    // and the file keeps its contents.
    EXPECT_EQ(ERROR_INVALID_DATA, RegCreateKey(HKEY_CURRENT_USER, "Software\\Y", KEY_ALL_ACCESS, k));
    EXPECT_NE(std::string::npos, RegLastStoreError().find("malformed")) << RegLastStoreError();
    EXPECT_NE(std::string::npos, RegLastStoreError().find("line 2")) << RegLastStoreError();
    EXPECT_EQ(bad, ReadAll(User));

    // once mended on disk, the store picks it up
    WriteAll(User, "[Software\\X]\n\"Name\"=dword:0000000a\n");
    // The paths are not set again here, so the store must notice the changed file by itself. The
    // number is hexadecimal: 0000000a is 10.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CURRENT_USER, "Software\\X", KEY_READ, k));
    TRegValue got;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(k, "Name", got));
    EXPECT_EQ(10u, got.DWord);
    RegCloseKey(k);
}

TEST_F(RegistryStore, AFailedSaveIsReportedAndLeavesNoKey) {
    // the store's folder is a file, so nothing can be saved (also for root)
    WriteAll(Dir.Path() + "/file", "x");
    RegSetStoreFiles(Dir.Path() + "/file/registry", Machine);
    HKEY k = 0;
    EXPECT_EQ(ERROR_WRITE_FAULT, RegCreateKey(HKEY_CURRENT_USER, "Software\\S", KEY_ALL_ACCESS, k));
    EXPECT_EQ(0u, k);
    EXPECT_NE(std::string::npos, RegLastStoreError().find("cannot")) << RegLastStoreError();
    // The key must not stay in memory after the failed save, or the program would see a key that
    // the file never had.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKey(HKEY_CURRENT_USER, "Software\\S", KEY_READ, k));
    EXPECT_EQ("x", ReadAll(Dir.Path() + "/file"));
}

TEST_F(RegistryStore, ChangesByAnotherWriterAreSeen) {
    HKEY k = Create("Software\\W");
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(k, TRegValue{"a", REG_SZ, "1", 0}));
    // The file is replaced while k is open. The handle stays good, and the next query reads the
    // new text.
    WriteAll(User, "[Software\\W]\n\"a\"=\"from elsewhere\"\n");
    TRegValue got;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(k, "a", got));
    EXPECT_EQ("from elsewhere", got.Text);
    RegCloseKey(k);
}

TEST_F(RegistryStore, ClassesRootReadsTheMachineWhereTheUserHasNothing) {
    mkdir((Dir.Path() + "/machine").c_str(), 0755);
    WriteAll(Machine, "[Software\\Classes\\.js]\n@=\"JSFile\"\n");
    HKEY k = 0;
    // The user has no .js key yet, so the value comes from Software\Classes in the machine file.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CLASSES_ROOT, ".js", KEY_READ, k));
    TRegValue got;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(k, "", got));
    EXPECT_EQ("JSFile", got.Text);
    RegCloseKey(k);
    // writes go to the user's classes
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CLASSES_ROOT, ".js", KEY_ALL_ACCESS, k));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(k, TRegValue{"", REG_SZ, "OrvikJS", 0}));
    RegCloseKey(k);
    // Reading through the user's root shows where the write went; through the classes root alone
    // this could not be told.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CURRENT_USER, "Software\\Classes\\.js", KEY_READ, k));
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(k, "", got));
    EXPECT_EQ("OrvikJS", got.Text);
    RegCloseKey(k);
}

TEST_F(RegistryStore, SubKeysOfAnOpenKey) {
    HKEY parent = Create("Software\\P");
    HKEY child = 0;
    // An open handle can stand in for a root, and the path is then relative to its key.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(parent, "Child", KEY_ALL_ACCESS, child));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(child, TRegValue{"v", REG_DWORD, "", 7}));
    RegCloseKey(child);
    RegCloseKey(parent);
    HKEY k = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CURRENT_USER, "Software\\P\\Child", KEY_READ, k));
    TRegValue got;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(k, "v", got));
    EXPECT_EQ(7u, got.DWord);
    RegCloseKey(k);
}

TEST_F(RegistryStore, SubKeyNamesAtTheFirstLevel) {
    HKEY key = 0;
    // Apple shares the leading text of App but is its sibling, so it must not be listed. Deep lies
    // two levels down and only brings in its parent, alpha, which merges with Alpha into one name
    // in the spelling that was created directly.
    for (const char* path : {"Software\\App", "Software\\App\\Beta", "Software\\App\\alpha\\Deep", "Software\\App\\Alpha", "Software\\Apple"}) {
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\App", KEY_READ, key), ERROR_SUCCESS);
    std::vector<std::string> names;
    EXPECT_EQ(RegEnumKeyNames(key, names), ERROR_SUCCESS);
    RegCloseKey(key);
    // The test does not depend on the order in which the names come.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(RegEnumKeyNames(0, names), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryStore, DeletingKeys) {
    RegCloseKey(Create("Software\\Classes\\Tool.Class"));
    RegCloseKey(Create("Software\\Classes\\Tool.Class\\Clsid"));
    // A key with sub-keys stays; a missing one is reported; roots and machine keys are refused.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_CLASSES_ROOT, "Tool.Class"));
    // Once the sub-key is gone the parent can go too, so the order is child first. Case does not
    // matter here.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CLASSES_ROOT, "tool.class\\CLSID"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKey(HKEY_CLASSES_ROOT, "Tool.Class\\Clsid"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CLASSES_ROOT, "Tool.Class"));
    HKEY k = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKey(HKEY_CURRENT_USER, "Software\\Classes\\Tool.Class", KEY_READ, k));
    // An empty path means the root itself.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_CURRENT_USER, ""));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\X"));
    // The key must be gone from the file as well as from the answers.
    EXPECT_EQ(std::string::npos, ReadAll(User).find("Tool.Class"));
    // Nothing is written over a malformed store.
    WriteAll(User, "[Software\\X]\n\"Name\"=dword:not-hex\n");
    EXPECT_EQ(ERROR_INVALID_DATA, RegDeleteKey(HKEY_CURRENT_USER, "Software\\X"));
}

}  // namespace
}  // namespace orvik
