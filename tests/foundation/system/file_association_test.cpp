/*
 * Checks how an application's document type is registered with the desktop. A TAppReg record
 * becomes two files under the isolated user's data home, a MIME package and a desktop entry, and
 * the tests read them back as text. The cases start from one valid record and alter a field or a
 * flag to show what is written, refused, escaped or left untouched. The last case writes single
 * values through the registry functions instead.
 */
#include "foundation/system/file_association.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "foundation/system/system_helpers.h"
#include "support/user_env_fixture.h"

using namespace orvik;

namespace {

TAppReg ProjectReg() {
    TAppReg r;
    r.AppName = "Pelmora Script Editor";
    r.AppDescription = "Script editor";
    r.AppKey = "Orvik";
    r.Extension = ".orvpr";
    r.Icon = "orvik-project";
    r.FileTypeDescription = "Orvik project";
    r.FileTypeName = "Project";
    // The command uses the "%1" placeholder for the file; registration has to translate it for the
    // desktop entry.
    r.Command = "/opt/orvik/orvik \"%1\"";
    r.VerbIcon = "orvik";
    r.VerbCaption = "Open with Orvik";
    r.Verb = "open";
    return r;
}

// Replacing a file by a new one changes its inode, and writing it in place changes its time, so
// the pair reveals a rewrite.
struct FileId {
    ino_t ino = 0;
    timespec mtime{};
};

FileId IdOf(const std::string& name) {
    // Zeroed first, so a name that stat cannot read gives an all-zero id.
    struct stat st {};
    ::stat(name.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}

}  // namespace

TEST(FileAssoc, UserRegistrationWritesOnlyUnderDataHome) {
    TIsolatedUser user;
    const TAppReg reg = ProjectReg();
    // AppKey and FileTypeName form both names: "Orvik" and "Project" give the id, and in lower
    // case the MIME type. The id is also the base name of both files.
    EXPECT_EQ(GetAppRegProgId(reg), "Orvik.AssocFile.Project");
    EXPECT_EQ(GetAppRegMimeType(reg), "application/x-orvik-project");

    ASSERT_TRUE(RegisterAppFileType(reg, true, false, true, true));
    std::vector<std::string> files = user.Files();
    // Sorted so that the check does not depend on the order in which the files are listed.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"home/.local/share/applications/Orvik.AssocFile.Project.desktop",
                                               "home/.local/share/mime/packages/Orvik.AssocFile.Project.xml"}));
    EXPECT_EQ(GetAppRegDesktopFileName(reg), user.DataHome + "/applications/Orvik.AssocFile.Project.desktop");

    const std::string xml = TIsolatedUser::ReadFile(GetAppRegMimeFileName(reg));
    EXPECT_NE(xml.find("<mime-type type=\"application/x-orvik-project\">"), std::string::npos);
    EXPECT_NE(xml.find("<glob pattern=\"*.orvpr\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<comment>Orvik project</comment>"), std::string::npos);
    const std::string desktop = TIsolatedUser::ReadFile(GetAppRegDesktopFileName(reg));
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
    // The line breaks on both sides make the search match a whole line, so extra text after %f
    // would fail.
    EXPECT_NE(desktop.find("\nExec=/opt/orvik/orvik %f\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nMimeType=application/x-orvik-project;\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nName=Pelmora Script Editor\n"), std::string::npos);
    // The entry takes VerbIcon; Icon, which is "orvik-project", would not match this line.
    EXPECT_NE(desktop.find("\nIcon=orvik\n"), std::string::npos);

    // A second registration with the same data leaves both files as they are.
    const FileId xmlId = IdOf(GetAppRegMimeFileName(reg)), deskId = IdOf(GetAppRegDesktopFileName(reg));
    ASSERT_TRUE(RegisterAppFileType(reg, true, false, true, true));
    EXPECT_EQ(IdOf(GetAppRegMimeFileName(reg)).ino, xmlId.ino);
    EXPECT_EQ(IdOf(GetAppRegDesktopFileName(reg)).ino, deskId.ino);
    EXPECT_EQ(IdOf(GetAppRegDesktopFileName(reg)).mtime.tv_nsec, deskId.mtime.tv_nsec);
    EXPECT_EQ(TIsolatedUser::ReadFile(GetAppRegMimeFileName(reg)), xml);
}

TEST(FileAssoc, AllUsersIsRefusedAndTheUserFallbackWorks) {
    TIsolatedUser user;
    const TAppReg reg = ProjectReg();
    // The start-up code tries all users first, then the current user with the same options.
    EXPECT_FALSE(RegisterAppFileType(reg, true, true, true, true));
    EXPECT_TRUE(user.Files().empty()) << "nothing is written for all users";
    EXPECT_TRUE(RegisterAppFileType(reg, true, false, true, true));
    EXPECT_EQ(user.Files().size(), 2u);
}

TEST(FileAssoc, WithoutExtensionNoPattern) {
    TIsolatedUser user;
    TAppReg reg = ProjectReg();
    // The second argument decides whether the extension is written; without it the MIME type has
    // no file name pattern.
    ASSERT_TRUE(RegisterAppFileType(reg, false, false, false, false));
    EXPECT_EQ(TIsolatedUser::ReadFile(GetAppRegMimeFileName(reg)).find("<glob"), std::string::npos);
    // Registering again with the extension changes the file.
    ASSERT_TRUE(RegisterAppFileType(reg, true, false, false, false));
    EXPECT_NE(TIsolatedUser::ReadFile(GetAppRegMimeFileName(reg)).find("<glob pattern=\"*.orvpr\"/>"),
              std::string::npos);
}

TEST(FileAssoc, BadTextsAreRefusedOrEscaped) {
    TIsolatedUser user;
    // A line break in Command or AppName would start a new line in the desktop entry and so add a
    // key. An extension needs its dot and may not be a wildcard, and an empty AppKey leaves no
    // name to build on. XML characters in the description are legal and get escaped.
    struct Case {
        void (*edit)(TAppReg&);
        bool ok;
    } cases[] = {
        {[](TAppReg& r) { r.Command = "/bin/orvik %1\nExec=/bin/evil"; }, false},
        {[](TAppReg& r) { r.AppName = "x\nNoDisplay=false"; }, false},
        {[](TAppReg& r) { r.Extension = "orvpr"; }, false},
        {[](TAppReg& r) { r.Extension = ".*"; }, false},
        {[](TAppReg& r) { r.AppKey.clear(); }, false},
        {[](TAppReg& r) { r.FileTypeDescription = "A & <B>"; }, true},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so that one bad field does not carry over to the next.
        TAppReg reg = ProjectReg();
        c.edit(reg);
        EXPECT_EQ(RegisterAppFileType(reg, true, false, false, false), c.ok);
    }
    // The description is no part of the file name, so the unedited record still leads to the file.
    EXPECT_NE(TIsolatedUser::ReadFile(GetAppRegMimeFileName(ProjectReg())).find("<comment>A &amp; &lt;B&gt;</comment>"),
              std::string::npos);
    EXPECT_EQ(user.Files().size(), 2u) << "only the good registration wrote files";

    TAppReg reg = ProjectReg();
    // Another type name gives other file names, so this registration does not touch the files
    // checked above.
    reg.FileTypeName = "Proj";
    reg.Command = "\"/opt/my orvik/orvik\" --x=50% \"%1\"";
    ASSERT_TRUE(RegisterAppFileType(reg, true, false, false, false));
    // The file's place is a bare %f (field codes may not stand in quotes); a literal % is doubled.
    EXPECT_NE(TIsolatedUser::ReadFile(GetAppRegDesktopFileName(reg)).find("\nExec=\"/opt/my orvik/orvik\" --x=50%% %f\n"),
              std::string::npos);
}

TEST(FileAssoc, WriteRegStringCreatesTheKey) {
    TIsolatedUser user;
    // The empty value name stands for the key's default value.
    EXPECT_TRUE(WriteRegString(HKEY_CURRENT_USER, "Software\\Classes\\.orvpr", "", "Orvik.AssocFile.Project"));
    EXPECT_EQ(RegReadStr("Software\\Classes\\.orvpr", "", "", HKEY_CURRENT_USER), "Orvik.AssocFile.Project");
    EXPECT_FALSE(WriteRegString(HKEY_LOCAL_MACHINE, "Software\\Orvik", "x", "y"));
}
