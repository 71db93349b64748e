// Definition files: marking, filling by a registered procedure or by a library model without a
// parse, the library for a file, the file-from-module event and the shebang line.
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_events.h"
#include "foundation/lists/thread_lists.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// Checks the two ways a definition file gets its items without being parsed: from a library model
// such as this one, whose overrides add the items and count the finished fills, or from a
// procedure registered under the file's name. Either way the file ends up with a read-only store.
// The remaining tests cover the marks on definition files, the choice of a library for a file,
// module lookup through an event, the shebang line and the global files list. Libraries,
// procedures and event handlers are registered in shared lists, so what a test adds there can
// outlive it.
class TDefsLib : public TCustomLangLib {
public:
    bool GetSharedDefinitions(ILangsFileItems*, uint8_t& kind, std::string& name) override {
        kind = 0;
        name.clear();
        return true;
    }
    void AddLibDefinitions(TLangsItemInfo& info) override {
        info.FileItems->AddItem("window", -1, info.Opts, ikVar);
        info.FileItems->AddItem("alert", -1, info.Opts, ikFunction);
    }
    void AfterFill(TLangsItemInfo& info) override { ++AfterFills; }
    int AfterFills = 0;
};

// Adds nothing of its own; only its type matters, because libraries are registered and looked up
// by class.
class TMaskedLib : public TCustomLangLib {};

class DefinitionFilesTest : public CodeModelTest {};

TEST_F(DefinitionFilesTest, LibraryDefinitionFileIsFilledWithoutAParseAndGetsItsStore) {
    IPtr<ILangsFile> f = TILangsFile::Create("/defs/dom-globals.js");
    FFiles.push_back(f);
    // Holding the old store keeps it alive, so the new one cannot reuse its address and the
    // pointer comparison below is meaningful.
    IPtr<ILangsFileItems> before = Items(f);
    EXPECT_TRUE(InitLibDefinitionFile(f, LibClassOf<TDefsLib>(), 70));
    EXPECT_TRUE(f->GetDefinition());
    EXPECT_EQ(f->GetDefinitionPriority(), 70);
    IPtr<ILangsFileItems> items = Items(f);
    ASSERT_NE(items, before) << "a new store was handed to the file";
    auto* lib = GetLangsLibList()->GetLib<TDefsLib>();
    EXPECT_EQ(items->GetLib(), lib);
    EXPECT_EQ(lib->AfterFills, 1);
    EXPECT_TRUE(items->GetObject()->ReadOnly);
    // Four items, at indexes 0 to 3, come before those of AddLibDefinitions, which land at 4 and 5
    // in the order they were added. One more follows at 6, so FirstOwnIndex is 7, one past the
    // last item.
    ASSERT_EQ(items->Count(), 7);
    EXPECT_EQ(items->GetItem(1)->Name, "export");
    EXPECT_EQ(items->GetItem(4)->Name, "window");
    EXPECT_EQ(items->GetItem(5)->Name, "alert");
    EXPECT_EQ(items->GetLibData()->FirstOwnIndex, 7);
    EXPECT_EQ(items->GetFile(), f);
}

TEST_F(DefinitionFilesTest, GlobalProcFillsTheFileAndUnknownNamesLeaveItAlone) {
    IPtr<ILangsFile> known = TILangsFile::Create("/virtual/WSH-test");
    IPtr<ILangsFile> unknown = TILangsFile::Create("/virtual/nothing-registered");
    FFiles.push_back(known);
    FFiles.push_back(unknown);
    GetLangsGlobalProcs()->SetFileProc("/virtual/WSH-test", [](const IPtr<ILangsFileItems>& items) {
        items->AddItem("WScript", -1, nullptr, ikVar);
    });
    TLangsFileProc proc;
    EXPECT_TRUE(GetLangsGlobalProcs()->FindFileProc("/virtual/WSH-test", proc));
    EXPECT_FALSE(GetLangsGlobalProcs()->FindFileProc("/virtual/wsh-test", proc)) << "file names keep their case";

    IPtr<ILangsFileItems> unknownItems = Items(unknown);
    int32_t count = unknownItems->Count();
    // Without a procedure for the name the call returns false, and the file keeps both its store
    // and its item count.
    EXPECT_FALSE(ApplyGlobalProc(unknown));
    EXPECT_EQ(Items(unknown), unknownItems);
    EXPECT_EQ(unknownItems->Count(), count);

    // Set beforehand so that the cleared flag further down can be credited to ApplyGlobalProc.
    known->SetChanged(true);
    EXPECT_TRUE(ApplyGlobalProc(known));
    IPtr<ILangsFileItems> items = Items(known);
    // The procedure's item is the only one: no library items precede it, unlike in the fill by a
    // library model.
    ASSERT_EQ(items->Count(), 1);
    EXPECT_EQ(items->GetItem(0)->Name, "WScript");
    EXPECT_TRUE(items->GetObject()->ReadOnly);
    EXPECT_FALSE(known->GetChanged());

    known->SetParsing(true);  // a file being parsed is left alone
    IPtr<ILangsFileItems> current = Items(known);
    // The call still returns true for a file being parsed, so true does not prove that a fill took
    // place. The unchanged store pointer shows that none did.
    EXPECT_TRUE(ApplyGlobalProc(known));
    EXPECT_EQ(Items(known), current);
    known->SetParsing(false);
}

TEST_F(DefinitionFilesTest, MarkingSetsHostAndDefinitionFlags) {
    IPtr<ILangsFile> withHost = NewFile("/defs/a.js");
    IPtr<ILangsFile> library = NewFile("/defs/b.js");
    IPtr<ILangsFile> refreshed = NewFile("/defs/c.js");
    EXPECT_TRUE(MarkDefinitionFileWithHost(withHost, 4, 55));
    EXPECT_TRUE(MarkDefinitionFileWithHost(withHost, 3, 55)) << "a definition file's host is set directly";
    EXPECT_EQ(withHost->GetHostKind(), 3);
    EXPECT_TRUE(withHost->GetDefinition());
    EXPECT_EQ(withHost->GetDefinitionPriority(), 55);
    // Marking as a library definition sets the plain definition mark as well, so a check of
    // GetDefinition finds both kinds.
    EXPECT_TRUE(MarkLibraryDefinitionFile(library, 2, 60));
    EXPECT_TRUE(library->GetLibraryDefinition());
    EXPECT_TRUE(library->GetDefinition());
    EXPECT_EQ(library->GetHostKind(), 2);
    EXPECT_EQ(library->GetDefinitionPriority(), 60);
    EXPECT_TRUE(MarkDefinitionFileAndRefresh(refreshed, 4, 61));
    EXPECT_TRUE(refreshed->HasFlag(11));
}

TEST_F(DefinitionFilesTest, LibraryForAFileByMaskElseByTheDefaultClass) {
    // The mask is matched against the name without its folder, and a match wins over the default
    // class passed by the caller. With neither a match nor a default the result is null.
    GetLibInfo()->AddFileMask(LibClassOf<TMaskedLib>(), "masked-lib*.js");
    IPtr<ILangsFile> masked = NewFile("/web/masked-lib-2.0.js");
    IPtr<ILangsFile> plain = NewFile("/web/app.js");
    EXPECT_EQ(GetLibForFile(masked, LibClassOf<TDefsLib>()), GetLangsLibList()->GetLib<TMaskedLib>());
    EXPECT_EQ(GetLibForFile(plain, LibClassOf<TDefsLib>()), GetLangsLibList()->GetLib<TDefsLib>());
    EXPECT_EQ(GetLibForFile(plain, nullptr), nullptr);
}

TEST_F(DefinitionFilesTest, FileFromModuleAsksTheHandlers) {
    // The old text shows that the output is cleared even when no handler answers.
    std::string fileName = "stale";
    EXPECT_FALSE(GetFileFromModule("lodash", "/src", fileName));
    EXPECT_EQ(fileName, "");
    int tag = 0;
    // The address of tag identifies this handler, and the unregister call at the end uses it to
    // remove the handler before tag goes out of scope.
    RegisterAppEvent(LangsFileFromModuleEvent(), AppEventProc(&tag, "module", [](void* data, bool&, int& result) {
        auto* sender = static_cast<TGetFileFromModuleSender*>(data);
        // Returning with result untouched means "not handled", which makes GetFileFromModule
        // return false for "other".
        if (sender->ModuleName != "lodash") return;
        sender->FileName = sender->BaseName + "/vendor/lodash.js";
        result = 1;
    }));
    EXPECT_TRUE(GetFileFromModule("lodash", "/src", fileName));
    EXPECT_EQ(fileName, "/src/vendor/lodash.js");
    EXPECT_FALSE(GetFileFromModule("other", "/src", fileName));
    UnregisterAppEventObject(&tag);
}

TEST(ShebangTest, FirstLineIsStripped) {
    // The offset is the zero-based index of the last line-break character, one less than the
    // number of characters removed. In the first case the line takes indexes 0 to 18, CR is 19 and
    // LF is 20, so 21 characters go and the offset is 20.
    struct Case {
        std::string text;
        bool stripped;
        std::string rest;
        int32_t offset;
    } cases[] = {
        {"#!/usr/bin/env node\r\nx", true, "x", 20},   // 19 characters, CR LF, x
        {"#!/usr/bin/env node\nx", true, "x", 19},
        {"#!/bin/sh\r\r\nx", true, "\r\nx", 9},        // a CR alone is one break
        {"#!/usr/bin/env node", false, "#!/usr/bin/env node", 0},  // no line break
        {" #!/bin/sh\nx", false, " #!/bin/sh\nx", 0},  // not at the very start
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // No case expects -7, so a call that strips nothing must still write 0.
        int32_t offset = -7;
        EXPECT_EQ(StripShebangLine(text, offset), c.stripped) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
        std::string rest;
        // This variant leaves its input alone and writes the rest to a separate string, which
        // receives the whole text when there is nothing to strip.
        StripShebang(c.text, offset, rest);
        EXPECT_EQ(rest, c.rest);
    }
    ASSERT_EQ(std::string("#!/usr/bin/env node").size(), 19u);
}

TEST(GlobalFilesListTest, EntriesKeepTheirHostKinds) {
    TThreadStringListUTF8* list = GetGlobalFilesList();
    EXPECT_EQ(list, GetGlobalFilesList());
    // The lock taken here is a temporary that ends with the statement, so it is released before
    // the next line locks the list again.
    list->Locked()->AddObject("ASP", IntToObj(2));
    auto l = list->Locked();
    int i = l->IndexOf("ASP");
    // The list is shared, so other entries may come first; only the presence of the name is
    // required, not its index.
    ASSERT_GE(i, 0);
    // The host kind is stored in the entry's object pointer, and ObjToInt turns it back into the
    // number 2.
    EXPECT_EQ(ObjToInt(l->GetObject(i)), 2);
}

}  // namespace
