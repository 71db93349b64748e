/*
 * Checks how the type part of a completion entry, a name with an optional reference after a colon,
 * is parsed into type information and formatted back to text. A reference can point to the current
 * file, a type library or another file. Parsing, formatting and lookup by name lean on
 * process-wide state: the type library list, the file lookup hook and the active project folder.
 * The tests fill these first, and the fixture clears them afterwards.
 */
#include "codemodel/completion/completion_entries.h"

#include "codemodel/libraries/type_library_list.h"
#include "foundation/core/active_project.h"
#include "foundation/text/strings.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvik;
using namespace orvik::test;

namespace {

class CompletionEntriesTest : public CodeModelTest {
protected:
    // These settings outlive a test, and a hook left behind would still refer to locals of the
    // finished test body.
    void TearDown() override {
        ClearTypeLibInfos();
        FindFileHook = nullptr;
        SetActiveProjectDir(std::string());
        CodeModelTest::TearDown();
    }
    void AddTypeLib(const std::string& progId) {
        TTypeLibInfo info;
        info.ProgID = progId;
        AddTypeLibInfo(info);
    }
};

TEST_F(CompletionEntriesTest, ParseEntryTypeInfo) {
    IPtr<ILangsFile> def = NewFile("/nowhere/def.js");
    AddTypeLib("Scripting.Dictionary");
    // A reference that resolves is cut off the display name, while one that does not stays in it,
    // so T:tl*Not.Listed is shown whole. A colon with nothing after it counts as plain text, not
    // as unresolved.
    struct Case {
        const char* text;
        const char* display;
        bool unresolved;
        int32_t typeLib;
        bool inDefaultFile;
    } cases[] = {
        {"T:#", "T", false, -1, true},
        {"T : # ", "T", false, -1, true},
        {"T:tl*Scripting.Dictionary", "T", false, 0, false},
        {"T:tl*Not.Listed", "T:tl*Not.Listed", true, -1, false},
        {"Plain", "Plain", false, -1, false},
        {"T:", "T:", false, -1, false},
        {"T:missing/file.js", "T:missing/file.js", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TCodeCompletionEntryTypeInfo info;
        std::string display;
        ParseEntryTypeInfo(c.text, def, 0, display, info);
        EXPECT_EQ(display, c.display);
        EXPECT_EQ(info.Unresolved, c.unresolved);
        EXPECT_EQ(info.TypeLibIndex, c.typeLib);
        EXPECT_EQ(info.File.get() == def.get(), c.inDefaultFile);
    }
}

TEST_F(CompletionEntriesTest, FileReferencesResolveThroughTheFileLookup) {
    TempDir dir;
    std::string name = dir.Path() + "/lib.js";
    std::ofstream(name) << "x";
    SetActiveProjectDir(dir.Path() + "/");
    IPtr<ILangsFile> lib = NewFile(name);
    // The hook answers to the full path alone, so the entry's lib.js must first be joined with the
    // project folder.
    FindFileHook = [&](const std::string& n, IPtr<ILangsFile>& file, uint8_t) {
        file = n == name ? lib : nullptr;
        return bool(file);
    };
    TCodeCompletionEntryTypeInfo info;
    std::string display;
    ParseEntryTypeInfo("Widget:lib.js", nullptr, 0, display, info);
    EXPECT_EQ(display, "Widget");
    EXPECT_EQ(info.File.get(), lib.get());
    EXPECT_FALSE(info.Unresolved);
    lib->SetChanged(true);  // outdated and not being parsed: stays unresolved
    ParseEntryTypeInfo("Widget:lib.js", nullptr, 0, display, info);
    EXPECT_TRUE(info.Unresolved);
}

TEST_F(CompletionEntriesTest, LoadedEntriesAreFoundByName) {
    IPtr<ILangsFile> f = NewFile("/nowhere/e.js");
    IPtr<ILangsFileItems> items = Items(f);
    AddTypeLib("Word.Application");
    items->LoadCompletionEntries({"Doc:#=document,Doc2", "App:tl*Word.Application=app", "__NONE__=plain"}, true);
    struct Case {
        const char* name;
        bool caseSensitive;
        bool found;
        const char* typeName;
    } cases[] = {
        {"document", true, true, "Doc"},
        {"Doc2", true, true, "Doc"},
        {"app", true, true, "App"},
        {"APP", true, false, ""},
        {"APP", false, true, "App"},
        {"plain", false, true, "__NONE__"},
        {"none", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected result, so a lookup that fails to set it is
        // noticed.
        bool found = !c.found;
        TCodeCompletionEntryTypeInfo info;
        EXPECT_EQ(items->FindCompletionEntry(c.name, c.caseSensitive, found, info), c.found);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(info.TypeName, c.typeName);
    }
}

TEST_F(CompletionEntriesTest, FormatEntryTypeInfo) {
    IPtr<ILangsFile> f = NewFile("/nowhere/e.js");
    AddTypeLib("X.Y");
    TCodeCompletionEntryTypeInfo info;
    std::string text;
    info.TypeName = "T";
    info.File = f;
    FormatEntryTypeInfo(info, 1, f, text);
    EXPECT_EQ(text, "T:#");
    // With 1 the file given for comparison is written as #, with 0 the same file is written by
    // name.
    FormatEntryTypeInfo(info, 0, f, text);
    EXPECT_EQ(text, "T:e.js");
    info.File = nullptr;
    info.TypeLibIndex = 0;
    FormatEntryTypeInfo(info, 0, f, text);
    EXPECT_EQ(text, "T:tl*X.Y");
    // TypeLibIndex is still 0 here, so the unresolved state must win over a usable library.
    info.Unresolved = true;
    FormatEntryTypeInfo(info, 0, f, text);
    EXPECT_EQ(text, "");
    ParseTypeRefText("__NONE__", -1, info, 0, f, text);
    EXPECT_EQ(text, "");
}

}  // namespace
