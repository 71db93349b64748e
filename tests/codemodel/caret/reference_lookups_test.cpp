// The file a reference names and the type library that knows a type name.
#include <gtest/gtest.h>

#include "codemodel/caret/reference_lookups.h"
#include "codemodel/lookup/item_info.h"
#include "platform/com/com_registry.h"
#include "platform/com/type_libraries.h"

namespace orvik {
namespace {

// An empty directive gives an empty path. A relative one is joined to the folder with a slash; an
// absolute path and a web address come back unchanged.
TEST(ReferenceLookups, TheReferencedFileIsResolvedAgainstTheDocumentsFolder) {
    TLangsItemInfo ii;
    EXPECT_EQ(ResolveReferencedFile(ii, "/work/docs"), "");
    ii.DirectiveText = "lib/util.js";
    EXPECT_EQ(ResolveReferencedFile(ii, "/work/docs"), "/work/docs/lib/util.js");
    ii.DirectiveText = "/abs/file.js";
    EXPECT_EQ(ResolveReferencedFile(ii, "/work/docs"), "/abs/file.js");
    ii.DirectiveText = "https://example.com/a.js";
    EXPECT_EQ(ResolveReferencedFile(ii, "/work/docs"), "https://example.com/a.js");
}

TEST(ReferenceLookups, ATypeNameFindsItsLoadedLibrary) {
    std::string error;
    ASSERT_TRUE(LoadComRegistry(R"json({
      "progids": { "Scripting.FileSystemObject": { "library": "Scripting", "class": "FileSystemObject" } },
      "libraries": [ { "name": "Scripting", "file": "scrrun.dll", "types": [
        { "name": "IFileSystem3", "kind": "dispatch", "members": [] },
        { "name": "FileSystemObject", "kind": "coclass", "implements": [ "IFileSystem3" ] } ] } ]
    })json", error)) << error;
    // Not loaded yet: no library knows it.
    EXPECT_EQ(FindTypeLibraryForTypeName("IFileSystem3"), -1);
    int lib = -1;
    // Reading the registry data is not enough for a type name to be found. This call loads the
    // library and gives the index that the searches below must return.
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    EXPECT_EQ(FindTypeLibraryForTypeName("IFileSystem3"), lib);
    // The search ignores case, and below it also accepts the library's name in front of the type.
    EXPECT_EQ(FindTypeLibraryForTypeName("ifilesystem3"), lib);
    EXPECT_EQ(FindTypeLibraryForTypeName("Scripting.IFileSystem3"), lib);
    EXPECT_EQ(FindTypeLibraryForTypeName("IUnknownThing"), -1);
    EXPECT_EQ(FindTypeLibraryForTypeName(""), -1);
    // The loaded libraries and the registry data outlive the test, so both are cleared for the
    // tests that follow.
    ClearTypeLibInfos();
    ClearComRegistry();
}

}  // namespace
}  // namespace orvik
