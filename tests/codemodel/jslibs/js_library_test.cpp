// The JavaScript library model base: the model a script's name or host calls for, and the
// well-known globals of web pages.
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/lists/string_lists.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace orvik;

// Empty models under the names the real ones register with.
namespace orvik::test {
// Each of these classes adds nothing to its base, so only the type tells one model from another.
// The tests compare the pointers that the registry returns for each type.
class TJQueryLib : public TCustomJsLib {};
class TJQueryPluginLib : public TCustomJsLib {};
class TJQueryUIPluginLib : public TCustomJsLib {};
class TExtJsLib : public TCustomJsLib {};
// The Node.js model picks a model of its own for each file: here always the plug-in model.
class TNodeJsLib : public TCustomJsLib {
public:
    // Ignores both arguments and returns a model other than this class's own. A test that gets
    // TJQueryPluginLib for a plain server script therefore knows that this hook was asked, and
    // that TNodeJsLib was not simply used as the answer.
    static TCustomLangLib* ClassGetLibForFile(TLangLibClass, const IPtr<ILangsFile>&) {
        return GetLangsLibList()->GetLib<TJQueryPluginLib>();
    }
};
// A model of another language.
class TOtherLangLib : public TCustomLangLib {};
}  // namespace orvik::test

using namespace orvik::test;

namespace {

// Registers the stand-alone model classes above for each test, so that detection has something to
// find and Lib() can return the same objects for comparison.
class JsLibraryTest : public CodeModelTest {
protected:
    // The base registration comes first and the specific models follow it. TOtherLangLib is left
    // out on purpose of the list: the tests use it only as the target of a file mask.
    void SetUp() override {
        RegisterJsLibBase();
        for (TLangLibClass cls : {LibClassOf<TJQueryLib>(), LibClassOf<TJQueryPluginLib>(),
                                  LibClassOf<TJQueryUIPluginLib>(), LibClassOf<TExtJsLib>(), LibClassOf<TNodeJsLib>()})
            GetLangsLibList()->RegisterLibClass(cls);
    }
    // The inherited teardown runs before the lib info is freed, so that the lib info, which takes
    // the file masks a test adds, still exists while the fixture closes down.
    void TearDown() override {
        CodeModelTest::TearDown();
        FreeLibInfo();
    }
    // Fetches the registered model of a class as its general base type, so that models of
    // different classes fit into one table column and compare as plain pointers.
    template <class T>
    static TCustomLangLib* Lib() {
        return GetLangsLibList()->GetLib<T>();
    }
};

// Options for JavaScript must point at the one shared model object, not at an equal copy, hence
// the pointer comparison. The VBScript options show that the shared model is not handed to every
// language.
TEST_F(JsLibraryTest, TheJavaScriptOptionsTakeTheSharedModel) {
    std::unique_ptr<TJsOpts> opts = NewLangOpts<TJsOpts>();
    ASSERT_TRUE(GetSharedJsLib());
    EXPECT_EQ(opts->Lib, GetSharedJsLib());
    EXPECT_EQ(opts->Lib->LangKind, 6);
    EXPECT_NE(NewLangOpts<TVbsOpts>()->Lib, GetSharedJsLib());
}

// Runs file names through the detection, with and without the items of a referring page. Only a
// page that already has the jQuery model turns a script in a "ui" folder, in either case, into a
// jQuery UI plug-in; the same path from a plain page, or a "lib" folder, does not.
TEST_F(JsLibraryTest, ModelByFileName) {
    IPtr<ILangsFileItems> page = Items(NewFile("/site/index.html"));
    page->AddLib(Lib<TJQueryLib>(), false);
    IPtr<ILangsFileItems> plainPage = Items(NewFile("/site/plain.html"));
    // The items pointers are borrowed from page and plainPage above, which must outlive the table.
    // The result is kept apart from the model because they can disagree: "jqueryx.js" returns true
    // and still yields the shared model.
    struct Case {
        const char* name;
        ILangsFileItems* items;
        TCustomLangLib* lib;  // nil: the shared model
        bool result;
    } cases[] = {
        {"/s/jquery.js", nullptr, Lib<TJQueryLib>(), true},
        {"/s/jquery-1.11.1.js", nullptr, Lib<TJQueryLib>(), true},
        {"/s/jquery.min.js", nullptr, Lib<TJQueryLib>(), true},
        {"/s/JQuery.Min.JS", nullptr, Lib<TJQueryLib>(), true},
        {"/s/jquery.cookie.js", nullptr, Lib<TJQueryPluginLib>(), true},
        {"/s/jquery-ui.js", nullptr, Lib<TJQueryUIPluginLib>(), true},
        {"/s/jquery.effects.core.js", nullptr, Lib<TJQueryUIPluginLib>(), true},
        {"/s/ext-all.js", nullptr, Lib<TExtJsLib>(), true},
        {"/s/ext.js", nullptr, Lib<TExtJsLib>(), true},
        {"/s/extra.js", nullptr, nullptr, false},
        {"/s/jqueryx.js", nullptr, nullptr, true},
        {"/s/jquery.ts", nullptr, nullptr, false},
        {"/s/app.js", nullptr, nullptr, false},
        {"/s/ui/app.js", page.get(), Lib<TJQueryUIPluginLib>(), true},
        {"/s/UI/app.js", page.get(), Lib<TJQueryUIPluginLib>(), true},
        {"/s/ui/app.js", plainPage.get(), nullptr, false},
        {"/s/lib/app.js", page.get(), nullptr, false},
    };
    for (const Case& c : cases) {
        // Starting from null for each case shows that the detection fills in the shared model even
        // when it returns false, as for "extra.js"; callers get a model either way.
        TCustomJsLib* lib = nullptr;
        EXPECT_EQ(DetectJsLibClassByFileName(c.name, "", lib, c.items), c.result) << c.name;
        EXPECT_EQ(lib, c.lib ? c.lib : GetSharedJsLib()) << c.name;
    }
}

// Walks the order of choice. A file mask wins even for a file of host kind 4, then host kind 4
// hands the choice to the Node.js model's own hook, and the rest, including a null file, falls
// back to the shared model.
TEST_F(JsLibraryTest, LibForFilePrefersMaskThenNodeJs) {
    GetLibInfo()->AddFileMask(LibClassOf<TExtJsLib>(), "special*.js");
    // This mask does match "other.js", but its class does not derive from TCustomJsLib, so the
    // match cannot be used as a JavaScript model.
    GetLibInfo()->AddFileMask(LibClassOf<TOtherLangLib>(), "other*.js");
    IPtr<ILangsFile> masked = NewFile("/p/special1.js");
    // Has the same host kind as server.js below, so the mask is the only reason why the two get
    // different models.
    masked->SetHostKind(4);
    IPtr<ILangsFile> node = NewFile("/p/server.js");
    node->SetHostKind(4);
    IPtr<ILangsFile> page = NewFile("/p/app.js");
    page->SetHostKind(1);
    IPtr<ILangsFile> other = NewFile("/p/other.js");
    EXPECT_EQ(GetJsLibForFile(masked), Lib<TExtJsLib>());
    EXPECT_EQ(GetJsLibForFile(node), Lib<TJQueryPluginLib>());
    EXPECT_EQ(GetJsLibForFile(page), GetSharedJsLib());
    EXPECT_EQ(GetJsLibForFile(other), GetSharedJsLib()) << "a model of another language is replaced";
    EXPECT_EQ(GetJsLibForFile(nullptr), GetSharedJsLib());
}

// Looks the default up by kind 11 while the model's own LangKind is 6, so the two numbers must not
// be taken for one another.
TEST_F(JsLibraryTest, TheSharedModelIsTheDefaultOfFetchedScripts) {
    TCustomLangLib* lib = nullptr;
    ASSERT_TRUE(GetLangsLibList()->FindDefaultLib(11, lib));
    EXPECT_EQ(lib, GetSharedJsLib());
    EXPECT_EQ(GetSharedJsLib()->LangKind, 6);
    EXPECT_TRUE(GetSharedJsLib()->MarkPrivateNames);
    EXPECT_FALSE(GetSharedJsLib()->IsClassName(false, "Element"));
    // For these arguments the last one comes back unchanged: 7 in, 7 out, with no item to consult.
    EXPECT_EQ(GetSharedJsLib()->MapItemType(nullptr, 3, 7), 7);
}

// Two conditions are told apart here: "window" and "document" depend on the host kind of the file,
// while "$" and "jQuery" also need the jQuery model among the file's libraries. "navigator" stays
// unresolved even on a page.
TEST_F(JsLibraryTest, WellKnownGlobalsOfWebPages) {
    IPtr<ILangsFile> page = NewFile("/site/app.js");
    page->SetHostKind(1);
    IPtr<ILangsFile> withJQuery = NewFile("/site/uses.js");
    withJQuery->SetHostKind(1);
    // Adding the model to the file's own items is what separates this file from page, since both
    // have host kind 1.
    Items(withJQuery)->AddLib(Lib<TJQueryLib>(), false);
    IPtr<ILangsFile> node = NewFile("/srv/app.js");
    node->SetHostKind(4);
    struct Case {
        IPtr<ILangsFile> file;
        const char* name;
        bool changed;
        const char* typeName;
        const char* params;
    } cases[] = {
        {page, "window", true, "Window", ""},
        {page, "document", true, "HTMLDocument", ""},
        {page, "$", false, "", ""},
        {page, "jQuery", false, "", ""},
        {page, "navigator", false, "", ""},
        {withJQuery, "$", true, "jQuery", "(selector, context)"},
        {withJQuery, "jQuery", true, "jQuery", "(selector, context)"},
        {node, "window", false, "", ""},
        {node, "document", false, "", ""},
    };
    for (const Case& c : cases) {
        TLangsItemInfo info;
        info.SetFileItems(Items(c.file));
        // A new item is needed for each case because a successful call rewrites its kind, type
        // name, parameters and value type.
        TLangsVarInfRec item;
        item.Name = c.name;
        item.Kind = ikVar;
        EXPECT_EQ(GetSharedJsLib()->ResolveWellKnownGlobal(item, info), c.changed) << c.name;
        // An unresolved name must leave the kind as it was, so a caller can go on with the same
        // item after a false result.
        if (!c.changed) {
            EXPECT_EQ(item.Kind, ikVar) << c.name;
            continue;
        }
        // The item becomes an alias, yet its effective kind is still a variable. Code that must
        // treat it as a variable has to ask for the effective kind rather than read Kind.
        EXPECT_EQ(item.Kind, ikAlias) << c.name;
        EXPECT_EQ(GetItemEffectiveKind(item), ikVar) << c.name;
        EXPECT_EQ(item.TypeName, c.typeName) << c.name;
        EXPECT_EQ(item.Params, c.params) << c.name;
        EXPECT_EQ(item.ValueType, vtObject) << c.name;
    }
}

// Each call appends three lines to the same request, so entries 0 to 2 come from the call with
// false and 3 to 5 from the call with true. The flag shows in the key of the last group:
// "css_Classes=0" at index 2 against "css_Classes" at index 5.
TEST_F(JsLibraryTest, SelectorGroupsAreCompletionLines) {
    TCodeCompletionRec request;
    TCustomJsLib::AddSelectorGroups(request, false);
    TCustomJsLib::AddSelectorGroups(request, true);
    ASSERT_EQ(request.List().Count(), 6);
    auto name = [](const std::string& line) {
        // The literal is split before "B" because B is a hex digit and would otherwise be read as
        // part of the \x03 escape. The marker is four characters long, hence the 4 added to reach
        // the name.
        size_t start = line.find("\x04I\x03" "B") + 4;
        return line.substr(start, line.find(" \x04i") - start);
    };
    // The key is whatever follows the \x05 character, up to the end of the line.
    auto key = [](const std::string& line) { return line.substr(line.find('\x05') + 1); };
    EXPECT_EQ(name(request.List()[0]), "   HTML Tags >>");
    EXPECT_EQ(key(request.List()[0]), "htm_Tags");
    EXPECT_EQ(name(request.List()[1]), "   HTML IDs >>");
    EXPECT_EQ(key(request.List()[1]), "htm_IDs");
    EXPECT_EQ(name(request.List()[2]), "   CSS Classes >>");
    EXPECT_EQ(key(request.List()[2]), "css_Classes=0");
    EXPECT_EQ(key(request.List()[5]), "css_Classes");
}

// An accepted entry moves CurLocate to the chosen item. An entry is refused with false when its
// index or its kind of item does not fit, or when it is only a word.
TEST_F(JsLibraryTest, ChosenEntriesBecomeTheCurrentItem) {
    IPtr<ILangsFileItems> items = Items(NewFile("/p/a.js"));
    int32_t fn = items->AddItem("run", -1, nullptr, ikFunction);
    bool found;
    int32_t mod = items->FindOrAddModule("util", nullptr, found);
    int32_t cls = items->AddItem("Shape", -1, nullptr, ikClass);
    TLangsItemInfo info;
    info.SetFileItems(items);
    // With 4 as the first field the store is null, and the index is looked up in the file items
    // already set on info.
    TCodeCompletionListData own{4, nullptr, fn, ""};
    EXPECT_TRUE(GetSharedJsLib()->SelectCompletionEntry(info, &own));
    EXPECT_EQ(info.CurLocate->ItemIndex, fn);
    TCodeCompletionListData module{5, items, mod, ""};
    EXPECT_TRUE(GetSharedJsLib()->SelectCompletionEntry(info, &module));
    EXPECT_EQ(info.CurLocate->ItemIndex, mod);
    // Differs from the module entry above only in the index, so it is refused because fn is a
    // function and not a module.
    TCodeCompletionListData other{5, items, fn, ""};
    EXPECT_FALSE(GetSharedJsLib()->SelectCompletionEntry(info, &other));
    // Index 999 lies beyond the few items added above and must be rejected, not followed.
    TCodeCompletionListData bad{4, nullptr, 999, ""};
    EXPECT_FALSE(GetSharedJsLib()->SelectCompletionEntry(info, &bad));
    TCodeCompletionListData word{10, nullptr, -1, "x"};
    EXPECT_FALSE(GetSharedJsLib()->SelectCompletionEntry(info, &word));
    (void)cls;
}

// Covers three values: an object with two child items, a number, and an object without children.
// Only the first is reported as handled.
TEST_F(JsLibraryTest, MembersOfObjectValuesAreListed) {
    IPtr<ILangsFileItems> items = Items(NewFile("/p/m.js"));
    int32_t obj = items->AddItem("config", -1, nullptr, ikVar);
    items->GetItem(obj)->ValueType = vtObject;
    items->AddItem("port", obj, nullptr, ikProperty);
    items->AddItem("host", obj, nullptr, ikProperty);
    int32_t number = items->AddItem("count", -1, nullptr, ikVar);
    items->GetItem(number)->ValueType = vtNumber;
    int32_t empty = items->AddItem("blank", -1, nullptr, ikVar);
    items->GetItem(empty)->ValueType = vtObject;

    TLangsItemInfo info;
    info.SetFileItems(items);
    SetItemRef(*info.CurLocate, obj, items, -1);
    TCodeCompletionRec request;
    GetSharedJsLib()->FillMembers(info, request);
    EXPECT_TRUE(request.Handled);
    // Joins all lines so that the two searches depend neither on the order of the members nor on
    // the markup around their names.
    std::string all;
    for (int i = 0; i < request.List().Count(); ++i) all += request.List()[i] + "|";
    EXPECT_NE(all.find("port"), std::string::npos) << all;
    EXPECT_NE(all.find("host"), std::string::npos) << all;

    TCodeCompletionRec notObject;
    SetItemRef(*info.CurLocate, number, items, -1);
    GetSharedJsLib()->FillMembers(info, notObject);
    EXPECT_FALSE(notObject.Handled);
    EXPECT_EQ(notObject.List().Count(), 0);

    TCodeCompletionRec nothing;
    // The filter is set beforehand and accepts everything, so its absence afterwards can only come
    // from FillMembers clearing it.
    nothing.ItemFilter = [](const TLangsVarInfRec&) { return true; };
    SetItemRef(*info.CurLocate, empty, items, -1);
    GetSharedJsLib()->FillMembers(info, nothing);
    EXPECT_FALSE(nothing.Handled);
    EXPECT_FALSE(nothing.ItemFilter) << "an empty list drops the filter";
}

}  // namespace

// Linking a file also prunes older links. A link goes when its file is missing on disk and has the
// same specific model as the newly linked file, which must itself exist.
TEST_F(JsLibraryTest, LinksToRemovedFilesOfTheSameModelGoWhenANewOneIsLinked) {
    TempDir tmp;
    std::string dir = tmp.Path() + "/";
    // Real files are needed because pruning looks at the disk. "jquery-2.0.js" is not written,
    // which the last step relies on.
    for (const char* f : {"jquery-1.7.js", "jquery-1.8.js", "jquery-1.9.js", "jquery.cookie.js", "util.js"})
        TIsolatedUser::WriteFile(dir + f, "1");
    IPtr<ILangsFileItems> page = Items(NewFile(dir + "page.js"));
    page->AddLib(GetSharedJsLib(), true);
    // Sets the model explicitly, so the outcome rests on the model given here and not on detection
    // by name.
    auto file = [&](const char* name, TCustomLangLib* lib) {
        IPtr<ILangsFile> f = NewFile(dir + name);
        Items(f)->AddLib(lib, true);
        return f;
    };
    IPtr<ILangsFile> old1 = file("jquery-1.7.js", Lib<TJQueryLib>());
    IPtr<ILangsFile> old2 = file("jquery-1.8.js", Lib<TJQueryLib>());
    IPtr<ILangsFile> current = file("jquery-1.9.js", Lib<TJQueryLib>());
    IPtr<ILangsFile> plugin = file("jquery.cookie.js", Lib<TJQueryPluginLib>());
    IPtr<ILangsFile> plain = file("util.js", GetSharedJsLib());
    page->LinkFile(old1, true);  // named by a reference: goes all the same once its file is gone
    page->LinkFile(old2, false);
    page->LinkFile(plugin, false);
    page->LinkFile(plain, false);
    // The files are deleted only after all four links are made. "jquery-1.9.js" stays on disk, so
    // linking it next is what triggers the pruning.
    for (const char* f : {"jquery-1.7.js", "jquery-1.8.js", "jquery.cookie.js", "util.js"})
        std::remove((dir + f).c_str());
    page->LinkFile(current, false);
    EXPECT_FALSE(page->IsFileLinked(old1));
    EXPECT_FALSE(page->IsFileLinked(old2));
    EXPECT_TRUE(page->IsFileLinked(current));
    EXPECT_TRUE(page->IsFileLinked(plugin)) << "another model's file stays";
    EXPECT_TRUE(page->IsFileLinked(plain)) << "the plain model's file stays";
    // An added file that is itself missing on disk removes nothing.
    IPtr<ILangsFile> gone = file("jquery-2.0.js", Lib<TJQueryPluginLib>());
    // The plug-in's file was deleted above and shares its model with this one, so it would qualify
    // for removal; the link survives only because the added file is missing too.
    page->LinkFile(gone, false);
    EXPECT_TRUE(page->IsFileLinked(plugin)) << "the added file itself does not exist";
}
