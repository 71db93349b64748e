// Modules of the syntax-tree reader: exports, imports and their re-binding, the names offered inside
// an import's braces, and the operations the reader offers to library models.
#include <gtest/gtest.h>

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/scanners/caret_context.h"
#include "codemodel/store/reference_list.h"
#include "parsers/support/js_fill_fixture.h"

namespace orvik {

// Checks how modules are read by copying source fixtures into a temporary folder, parsing them
// through the global file list and inspecting the resulting items, alias links, root members and
// completion lists. Place has to run before Parse and has to be given the imported files too,
// since the imports are resolved among the copies. Two tests look inside the reader while it
// works: they fill the fixture's Hook, ask Parse for the hooked library, and are then called back
// through the global gHook with the statements the library data is handed.
class TJQueryLib : public TCustomJsLib {};

namespace {

// Not owned. It is a global because the library data is created from the items alone and has no
// other way to reach the running fixture.
std::function<void(TJsStatementInfo*)>* gHook = nullptr;

class THookData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    bool HandleStatement(TStatementInfo* s) override {
        // Both checks are needed: the pointer is null outside a test, and the function is empty in
        // tests that set no Hook, where calling it would throw std::bad_function_call.
        if (gHook && *gHook) (*gHook)(static_cast<TJsStatementInfo*>(s));
        return false;
    }
};

class THookLib : public TCustomJsLib {
public:
    // Replacing the library data is the one change this library makes; it is what routes
    // statements to gHook.
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<THookData>(items);
    }
};

class ModulesTest : public test::JsFillTest {
protected:
    void SetUp() override {
        JsFillTest::SetUp();
        gHook = &Hook;
    }
    void TearDown() override {
        // Withdrawn before the base class tears down, because Hook may still hold a lambda whose
        // captured locals died with the test body.
        gHook = nullptr;
        JsFillTest::TearDown();
    }
    // The index is not checked here. Find gives -1 for a missing name, so assert an index that may
    // be missing before passing it in.
    const TLangsVarInfRec& R(const IPtr<ILangsFileItems>& items, int32_t i) { return *items->GetItem(i); }
    std::string Text(const std::string& name) { return test::ReadText(test::TreeFixtureDir() + name); }
    // The copies keep their fixture names, so a relative import such as "./shapes.js" finds its
    // neighbour. Any module a test expects to be linked must be in the list.
    void Place(std::initializer_list<const char*> names) {
        std::filesystem::create_directories(Tmp.Path() + "/src");
        for (const char* n : names) test::WriteText(Tmp.Path() + "/src/" + n, Text(n));
    }
    // The cache's model of a placed fixture, parsed as the editor asks (linked modules are parsed
    // on the way); with Hooked the statement hook's library stays with the file.
    IPtr<ILangsFileItems> Parse(const std::string& name, bool hooked = false) {
        IPtr<ILangsFile> file;
        GetLangsFilesList()->GetFile(Tmp.Path() + "/src/" + name, 0, file);
        EXPECT_TRUE(file);
        // EXPECT_TRUE records the failure but goes on, and ASSERT_TRUE cannot be used in a
        // function that returns a value, so the null pointer is stopped by hand.
        if (!file) return nullptr;
        Files.push_back(file);
        // The library is attached to the model the file has now, and the flag is set with it, both
        // before the parse; afterwards the statements would already have been handled.
        if (hooked) {
            IPtr<ILangsFileItems> current;
            file->GetItems(current);
            current->AddLib(GetLangsLibList()->GetLib<THookLib>(), true);
            file->SetFlag(lfReuseJsLibrary, true);
        }
        EXPECT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
        // Fetched after the parse, since a parse can give the file a new store and one taken
        // earlier may then be outdated.
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        return items;
    }
    // The target of an alias item (followed once): its name, or "" when unbound.
    std::string AliasTargetName(const IPtr<ILangsFileItems>& items, int32_t i) {
        TLangsVarInfRec* target = nullptr;
        IPtr<ILangsFileItems> targetItems;
        // A failed lookup and a null target both give the empty string, so a test that expects ""
        // accepts either.
        if (!GetAliasTarget(R(items, i), target, targetItems) || !target) return std::string();
        return target->Name;
    }
    std::vector<std::string> RootMemberNames(const IPtr<ILangsFileItems>& items) {
        std::vector<std::string> names;
        TCustomLangLibData* data = items->GetLibData();
        TIntArray members;
        IPtr<ILangsFileItems> memberItems;
        // The indexes in members belong to memberItems, which the call fills in, and not
        // necessarily to the items passed in; the names are therefore read from memberItems.
        // Without library data or members the list stays empty.
        if (data && data->GetRootMembers(members, memberItems, true) && memberItems)
            for (int32_t m : members) names.push_back(memberItems->GetItem(m)->Name);
        return names;
    }
    // Completes as if the caret stood at pos with statement typed before it on the line. The line
    // text comes from the argument, not from the file.
    std::vector<std::string> Complete(const IPtr<ILangsFileItems>& items, int32_t pos, const std::string& statement) {
        TLangsItemInfo ii;
        ii.SetFileItems(items);
        ii.MoveTo(pos);
        ii.LineText = statement;
        // Keeps LineStart + CaretCol equal to pos. With pos 100 and "c." the line starts at 98 and
        // the caret column is 2.
        ii.LineStart = pos - int32_t(statement.size());
        ii.CaretCol = int32_t(statement.size());
        ClearDefInfo(ii.DefInfo);
        // The scan works on the line fields set above, and the completion then reads its result
        // from the same object, so this order matters.
        ScanCaretContext(ii);
        TCodeCompletionRec request;
        FillResolverCompletion(ii, request);
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(GetCompletionItemName(request.List().Get(i)));
        return names;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // Lambdas stored here usually capture locals of the test body by reference, so the parse that
    // calls them must finish within that body.
    std::function<void(TJsStatementInfo*)> Hook;
};

TEST_F(ModulesTest, Exports) {
    Place({"exp_default.js", "exp_ns.ts", "exp_alias.js", "exp_all.js", "empty.js"});
    // A default-exported function: the export links to it, the default item takes its place.
    IPtr<ILangsFileItems> def = Parse("exp_default.js");
    TCustomLangLibData* data = def->GetLibData();
    ASSERT_TRUE(data);
    int32_t target = -1;
    IPtr<ILangsFileItems> targetItems;
    ASSERT_TRUE(data->GetDefaultExport(target, targetItems));
    const int32_t f = Find(def, "f");
    EXPECT_EQ(targetItems->GetItem(target)->Name, "f");
    // Checked before use, because the next line reads the item at this index. The default item is
    // compared by position, which shows that it sits where f starts.
    ASSERT_TRUE(def->IsValidIndex(data->DefaultIndex));
    EXPECT_EQ(R(def, data->DefaultIndex).StartPos, R(def, f).StartPos);
    // "export" inside a namespace exports nothing.
    EXPECT_TRUE(RootMemberNames(Parse("exp_ns.ts")).empty());
    // "export { a as b }": b is an alias of a and a root member.
    IPtr<ILangsFileItems> alias = Parse("exp_alias.js");
    // Comparing the whole list also shows that the local name a is not exported beside b.
    EXPECT_EQ(RootMemberNames(alias), std::vector<std::string>{"b"});
    const int32_t b = Find(alias, "b");
    ASSERT_GE(b, 0);
    EXPECT_EQ(AliasTargetName(alias, b), "a");
    // "export *" from a module without root members adds nothing.
    IPtr<ILangsFileItems> all = Parse("exp_all.js");
    EXPECT_TRUE(RootMemberNames(all).empty());
    EXPECT_EQ(Find(all, "nothing"), -1);
}

TEST_F(ModulesTest, Imports) {
    Place({"shapes.js", "imp.js", "side.js"});
    const std::string text = Text("imp.js");
    IPtr<ILangsFileItems> items = Parse("imp.js");
    // A name the module does not export: unbound, its reference recorded as not written.
    const int32_t nothere = Find(items, "nothere");
    ASSERT_GE(nothere, 0);
    // The alias item itself must exist, as asserted above; it is only its target that is missing.
    EXPECT_EQ(AliasTargetName(items, nothere), "");
    EXPECT_EQ(AliasTargetName(items, Find(items, "Circle")), "Circle");
    // A side-effect import links its module and adds no items; a missing ".css" import is ignored.
    bool sideLinked = false;
    // A link record may have no file, so the pointer is tested before its name is read.
    for (const TLangsLinkedFileRec& rec : items->GetLinkedFiles())
        sideLinked = sideLinked || (rec.File && GetFileName(rec.File->GetFileName()) == "side.js");
    EXPECT_TRUE(sideLinked);
    EXPECT_EQ(Find(items, "sideValue"), -1);
    EXPECT_TRUE(LinkItems(items, "./missing.css").empty());
    // "import * as m": an alias of the module's export item.
    const int32_t m = Find(items, "m");
    ASSERT_GE(m, 0);
    TLangsVarInfRec* target = nullptr;
    IPtr<ILangsFileItems> module;
    ASSERT_TRUE(GetAliasTarget(R(items, m), target, module));
    ASSERT_TRUE(module && module->GetLibData());
    // An item index means something only within its own store, so the target is compared with the
    // export index of the module and not of the importer.
    EXPECT_EQ(target->Index, module->GetLibData()->ExportIndex);
    // A class extending an imported class is named by the base's module-qualified name.
    const int32_t big = Find(items, "Big");
    ASSERT_GE(big, 0);
    // The name must contain "Circle" without being just "Circle". The two checks together require
    // a qualifier but leave its exact form open.
    EXPECT_NE(R(items, big).Alias().ClassName, "Circle");
    EXPECT_NE(R(items, big).Alias().ClassName.find("Circle"), std::string::npos) << R(items, big).Alias().ClassName;
    // Completion after "c." lists the imported class's members.
    std::vector<std::string> members = Complete(items, int32_t(text.size()), "c.");
    EXPECT_TRUE(Has(members, "grow")) << testing::PrintToString(members);
    EXPECT_TRUE(Has(members, "area"));
}

TEST_F(ModulesTest, NamesInsideTheBraces) {
    Place({"shapes.js", "braces.js"});
    const std::string text = Text("braces.js");
    IPtr<ILangsFileItems> items = Parse("braces.js");
    const int32_t pos = int32_t(text.find("{ ")) + 1;
    // The statement ends after the brace and a space, so no part of a name has been typed and
    // nothing narrows the list.
    std::vector<std::string> names = Complete(items, pos, "import { ");
    EXPECT_TRUE(Has(names, "Shape")) << testing::PrintToString(names);
    EXPECT_TRUE(Has(names, "Circle"));
}

TEST_F(ModulesTest, ImportsBindAgainWhenTheModuleChanges) {
    Place({"shapes.js", "imp.js", "side.js"});
    IPtr<ILangsFileItems> items = Parse("imp.js");
    const int32_t circle = Find(items, "Circle");
    TLangsVarInfRec* first = nullptr;
    IPtr<ILangsFileItems> firstStore;
    // Shows that the import was bound before the change, so the later check is about binding again
    // and not about binding for the first time.
    ASSERT_TRUE(GetAliasTarget(R(items, circle), first, firstStore));
    // The module changes on disk and is parsed again: the importer, whose text did not change,
    // binds to the module's new store through its recorded references, without a parse.
    test::WriteText(Tmp.Path() + "/src/shapes.js", Text("shapes.js") + "\n");
    bool parsedAgain = false;
    // Installed only after the first parse, so parsedAgain records nothing but a second reading of
    // imp.js.
    SetJsTreeParser([&](const std::string& text, const std::string& fileName, IPtr<IJsonObject>& tree) {
        if (GetFileName(fileName) == "imp.js") parsedAgain = true;
        // The copy on disk now ends in an extra newline, so the recorded tree is asked for with
        // the fixture's own text. The newline comes last and moves no position in that tree.
        if (GetFileName(fileName) == "shapes.js") return test::RecordedTreeParser()(Text("shapes.js"), fileName, tree);
        return test::RecordedTreeParser()(text, fileName, tree);
    });
    IPtr<ILangsFile> shapes;
    GetLangsFilesList()->GetFile(Tmp.Path() + "/src/shapes.js", 0, shapes);
    ASSERT_TRUE(shapes);
    shapes->SetModified(true);  // as the file monitor reports it
    // The module is parsed first, so that its new store exists when the importer is requested on
    // the next line.
    IPtr<ILangsFileItems> fresh = Parse("shapes.js");
    IPtr<ILangsFileItems> again = Parse("imp.js");
    EXPECT_FALSE(parsedAgain);
    TLangsVarInfRec* now = nullptr;
    IPtr<ILangsFileItems> nowStore;
    ASSERT_TRUE(GetAliasTarget(*again->GetItem(Find(again, "Circle")), now, nowStore));
    // Compares the pointers, since an old store with the same contents would also hold a "Circle"
    // and pass a check by name.
    EXPECT_EQ(nowStore.get(), fresh.get());
    EXPECT_EQ(now->Name, "Circle");
}

TEST_F(ModulesTest, ModulesImportingEachOtherFill) {
    Place({"cyc_a.js", "cyc_b.js"});
    // Reading this file leads to cyc_b.js, which leads back to the file still being read. The
    // parse has to end, and the aliases of both sides have to be bound afterwards.
    IPtr<ILangsFileItems> a = Parse("cyc_a.js");
    IPtr<ILangsFileItems> b = Parse("cyc_b.js");
    EXPECT_EQ(AliasTargetName(a, Find(a, "b")), "b");
    EXPECT_EQ(AliasTargetName(b, Find(b, "a")), "a");
}

TEST_F(ModulesTest, LibraryOperations) {
    Place({"ops.js", "other.js"});
    const std::string text = Text("ops.js");
    TJsonValue* found = nullptr;
    int32_t config = -1, copied = -1;
    std::vector<std::string> added;
    int assignedValues = 0;
    Hook = [&](TJsStatementInfo* info) {
        TAcornFillFileItems* r = info->Filler;
        std::string source = r->NodeSourceText(info->Node);
        // With 0 as the start position, rfind can match only at the beginning, which makes this a
        // prefix test. The source text of a statement decides which operations are tried on it.
        if (source.rfind("use(", 0) == 0) {
            TJsonValue* literal = JsObject(JsArray(info->Node, "declarations"), "init");
            (void)literal;
            TJsonValue* args = JsArray(JsObject(info->Node, "expression"), "arguments");
            (void)args;
            // Receives the index of the last segment. The checks after the parse climb from config
            // through app to window by ParentIndex.
            r->DeclareDottedPath("window.app.config", config);
            copied = r->EnsureClassItem("Other");
        }
        if (source.rfind("var opts", 0) == 0) {
            TJsonValue* decls = JsArray(info->Node, "declarations");
            TJsonValue* init = decls ? JsObject(decls->Item(0), "init") : nullptr;
            r->FindObjectLiteralValue(init, "options", found);
            if (found) found = found;  // checked below by its text
            // The text is copied while the tree is being read, so the check after the parse does
            // not depend on the raw node pointer.
            if (found) added.push_back("found:" + r->NodeSourceText(found));
        }
        // At this statement the bodies of earlier functions are still pending, so callbacks set
        // now are in place when those bodies are read.
        if (source.rfind("var last", 0) == 0) {
            for (int32_t i = 0;; ++i) {
                TASTScope* scope = nullptr;
                // This is the loop's only way out: the call returns false once i is past the last
                // pending scope.
                if (!r->GetPendingScope(i, scope)) break;
                TAcornProc* proc = r->ProcOf(*scope);
                TLangsVarInfRec* owner = r->Rec(proc->Item);
                // A pending function may have no item of its own; its name is then empty and
                // matches neither case below.
                std::string ownerName = owner ? owner->Name : std::string();
                if (ownerName == "made") {
                    proc->PropertyFilter = [](TAcornFillFileItems*, const std::string& name, bool& skip, int,
                                              TJsonValue*) { skip = name == "skip"; };
                    proc->PropertyAdded = [&](TAcornFillFileItems*, const std::string& name, int32_t, TJsonValue*, int,
                                              TJsonValue*) { added.push_back(name); };
                }
                if (ownerName == "maker")
                    proc->ValueAssigned = [&](TAcornFillFileItems*, TJsonValue*, TASTScope*, int32_t, int) {
                        ++assignedValues;
                    };
            }
        }
    };
    IPtr<ILangsFileItems> items = Parse("ops.js", true);
    EXPECT_TRUE(Has(added, "found:{ deep: 1 }")) << testing::PrintToString(added);
    ASSERT_GE(config, 0);
    EXPECT_EQ(R(items, config).Name, "config");
    EXPECT_EQ(R(items, config).Kind, ikProperty);
    const int32_t app = R(items, config).ParentIndex;
    ASSERT_TRUE(items->IsValidIndex(app));
    EXPECT_EQ(R(items, app).Name, "app");
    EXPECT_EQ(R(items, app).Kind, ikProperty);
    EXPECT_EQ(R(items, R(items, app).ParentIndex).Name, "window");
    ASSERT_GE(copied, 0);
    EXPECT_EQ(R(items, copied).Name, "Other");
    EXPECT_TRUE(R(items, copied).Flags & 0x100000);
    EXPECT_TRUE(Has(added, "keep"));
    EXPECT_FALSE(Has(added, "skip"));
    // The filtered property must be missing from the model as well as from the PropertyAdded
    // reports.
    EXPECT_EQ(Find(items, "skip"), -1);
    EXPECT_GE(assignedValues, 1);
}

TEST_F(ModulesTest, ModuleLibFileOfDetectedLibraries) {
    // Registered before the parse, so that the library is known when the hook asks for the module.
    GetLangsLibList()->RegisterLibClass(LibClassOf<TJQueryLib>());
    std::string fileName;
    bool answered = false;
    Hook = [&](TJsStatementInfo* info) {
        // Runs for each statement handed over, so answered and fileName hold the result of the
        // last call.
        answered = info->Filler->GetModuleLibFile("jquery", fileName, info->Filler->Items);
    };
    Place({"other.js"});
    Parse("other.js", true);
    EXPECT_TRUE(answered);
    EXPECT_EQ(fileName, "jQuery.js");
}

}  // namespace
}  // namespace orvik
