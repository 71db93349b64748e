// The SystemJS model with the generated definitions, and the small library models on the real
// library files (and hand-written Jo and PhoneJS files, which no registry carries).
#include "libmodels/loaders/systemjs_model.h"

#include <gtest/gtest.h>

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/jslibs/small_lib_models.h"
#include "libmodels/loaders/loader_fixture.h"

namespace orvik {
namespace {

// Base for the SystemJS tests. SetUp puts the generated definitions at the path the model gives
// for its definitions file, so that file is in place before a test body parses anything. A failed
// assertion in SetUp keeps the body from running at all.
class SystemJsTest : public test::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        const std::string generated = std::string(ORVIK_BINARY_DIR) + "/data/SystemJs.js";
        ASSERT_TRUE(CheckFileExists(generated)) << "the build generates " << generated;
        test::WriteText(SystemJsDefinitionsFile(), test::ReadText(generated));
    }
    // Answers false both for a file the global list doesn't know and for a known file that isn't
    // linked, so an EXPECT_FALSE on it accepts either. The null check has to stand before
    // IsFileLinked.
    static bool Linked(const IPtr<ILangsFileItems>& items, const std::string& fileName) {
        IPtr<ILangsFile> file;
        return GetLangsFilesList()->FindFile(fileName, file) && file && items->IsFileLinked(file);
    }
};

TEST_F(SystemJsTest, GeneratedDefinitionsGiveSystemItsMembers) {
    IPtr<ILangsFileItems> defs = Parse(SystemJsDefinitionsFile());
    ASSERT_TRUE(defs);
    // The members below are looked up under this item's Index, so the item has to be asserted
    // before the loop uses it.
    const TLangsVarInfRec* system = Named(defs, "System", 0, true);
    ASSERT_TRUE(system);
    for (const char* member : {"import", "config", "amdDefine", "resolveSync"})
        EXPECT_TRUE(Named(defs, member, system->Index)) << member;
    bool configClass = false;
    // Name and kind have to match on the same item: a variable or member that is also called
    // Config doesn't count.
    for (int32_t i = 0; i < defs->Count(); ++i)
        configClass = configClass || (defs->GetItem(i)->Name == "Config" && defs->GetItem(i)->Kind == ikClass);
    EXPECT_TRUE(configClass) << "the configuration interface is a class";
    // The loader's own file of the package matches the mask without regard to case.
    TLangLibClass cls = nullptr;
    ASSERT_TRUE(GetLibInfo()->GetLibClassForFile(test::NpmFixture("systemjs/dist/system.js"), cls));
    EXPECT_EQ(cls, LibClassOf<TSystemJsLib>());
}

TEST_F(SystemJsTest, ImportsFollowTheMapAndTheProjectEvents) {
    OpenProject();
    const std::string fp = Write("app/vendor/lodash/fp.js", "var fpValue = 1;\n");
    const std::string local = Write("app/local/x.js", "var localValue = 1;\n");
    // This is the file the map would give for local/x.js. It has to exist, so that its staying
    // unlinked shows the neighbour was preferred and not merely that the mapped target was
    // missing.
    Write("app/elsewhere/local/x.js", "var elsewhere = 1;\n");
    // Map targets are tried from the folder of this file: lodash/fp.js becomes
    // vendor/lodash/fp.js, which below app/ is the first file written above. The second import has
    // two candidates, app/local/x.js as written and app/elsewhere/local/x.js through the map.
    const std::string sys = Write("app/System.js",
                                  "System.config({ map: { lodash: 'vendor/lodash', local: 'elsewhere/local' },\n"
                                  "  baseURL: '.' });\n"
                                  "System.import('lodash/fp.js');\n"
                                  "System.import('local/x.js');\n");
    IPtr<ILangsFileItems> items = Parse(sys);
    ASSERT_TRUE(items);
    // The cast gives null when the items carry another model's data or none, so the assertion
    // after it also proves that the SystemJS model took this file.
    auto* data = dynamic_cast<TSystemJsLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    const auto map = data->GetMap();
    ASSERT_EQ(map.size(), 2u);
    // The entries come back with local first although the source writes lodash first. The indexes
    // here rely on that order and not on the order of the text.
    EXPECT_EQ(map[0].first, "local");
    EXPECT_EQ(map[1].second, "vendor/lodash");
    // Root ends with a slash, and the base URL has to match it slash included. It is Root and not
    // Root + "app/", although System.js itself lies in app/.
    EXPECT_EQ(data->GetBaseUrl(), Root) << "baseURL '.' is the working folder";
    EXPECT_TRUE(Linked(items, fp)) << "the mapped import below the importing file's folder";
    EXPECT_TRUE(Linked(items, local)) << "an import that exists beside the file ignores the map";
    EXPECT_FALSE(Linked(items, Root + "app/elsewhere/local/x.js"));

    // The code model's events: the file of a mapped module, the mapped forms of module names.
    EXPECT_TRUE(data->IsBound());
    std::string file;
    // Asks through the global lookup and not through data, so the answer depends on the bound
    // model taking part. The second argument is the folder the module name is resolved from.
    ASSERT_TRUE(GetFileFromModule("lodash/fp.js", Root + "app/", file));
    EXPECT_EQ(file, fp);
    TCodeCompletionRec request;
    // The map is used backwards here: the list starts with the real path, and the event has to add
    // the name under which a script would import it, vendor/lodash turning into lodash.
    request.List().Add("vendor/lodash/fp.js");
    FireAppEvent(LangsModuleNamesEvent(), &request);
    EXPECT_GE(request.List().IndexOf("lodash/fp.js"), 0) << request.List().GetCommaText();

    // A baseURL naming no folder leaves it empty.
    IPtr<ILangsFileItems> other = Parse(Write("b/System.js", "System.config({ baseURL: 'nowhere' });\n"));
    auto* otherData = dynamic_cast<TSystemJsLibData*>(other->GetLibData());
    ASSERT_TRUE(otherData);
    EXPECT_EQ(otherData->GetBaseUrl(), "");
}

// The counterpart of the test above: the map is parsed just the same, but the data isn't bound, so
// the global lookup gets no answer from it.
TEST_F(SystemJsTest, DataOutsideTheWorkingFolderAnswersNoEvents) {
    OpenProject();
    const std::string outside = Tmp.Path() + "/out/";
    std::filesystem::create_directories(outside + "m/lib");
    // An empty file is enough, since only its existence matters. Because mod/a.js does map to it,
    // the failed global lookup below can't be blamed on a missing target.
    test::WriteText(outside + "m/lib/a.js", "");
    test::WriteText(outside + "System.js", "System.config({ map: { mod: 'm/lib' } });\n");
    IPtr<ILangsFileItems> items = Parse(outside + "System.js");
    ASSERT_TRUE(items);
    auto* data = dynamic_cast<TSystemJsLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetMap().size(), 1u);
    EXPECT_FALSE(data->IsBound());
    std::string file;
    EXPECT_FALSE(GetFileFromModule("mod/a.js", outside, file));
    std::string direct;
    EXPECT_TRUE(data->FindModuleFile("mod/a.js", outside, nullptr, direct)) << "the data still maps for itself";
}

class SmallLibsTest : public test::LoaderTest {};

// Checks the choice by file name first, without any files on disk, and then parses real library
// files to see that the chosen model also supplies its data.
TEST_F(SmallLibsTest, MasksChooseTheModels) {
    struct Case {
        // A null cls marks a name that no model may claim.
        const char* name;
        TLangLibClass cls;
    } cases[] = {{"underscore-min.js", LibClassOf<TUnderScoreLib>()}, {"my-underscore.js", nullptr},
                 {"backbone.js", LibClassOf<TBackboneLib>()},         {"jo.js", LibClassOf<TJoLib>()},
                 {"knockout-3.4.2.js", LibClassOf<TKnockOutLib>()},   {"dx.phonejs.js", LibClassOf<TPhoneJsLib>()},
                 {"DX.PhoneJS.debug.js", LibClassOf<TPhoneJsLib>()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLangLibClass cls = nullptr;
        // The return value has to agree with whether a class is expected. The class itself is
        // compared only on success, so nothing is asserted about cls after a refusal.
        EXPECT_EQ(GetLibInfo()->GetLibClassForFile(Root + c.name, cls), c.cls != nullptr);
        if (c.cls) EXPECT_EQ(cls, c.cls);
    }
    // The real files are filled with their models.
    IPtr<ILangsFileItems> underscore = Parse(Copy(test::NpmFixture("underscore/underscore-min.js"), "underscore-min.js"));
    ASSERT_TRUE(underscore);
    EXPECT_TRUE(dynamic_cast<TUnderScoreLibData*>(underscore->GetLibData()));
    // The same content as underscore-min.js under a name the mask rejects: the file name decides,
    // not what is inside.
    IPtr<ILangsFileItems> mine = Parse(Copy(test::NpmFixture("underscore/underscore-min.js"), "my-underscore.js"));
    ASSERT_TRUE(mine);
    EXPECT_FALSE(dynamic_cast<TUnderScoreLibData*>(mine->GetLibData()));
    IPtr<ILangsFileItems> backbone = Parse(Copy(test::NpmFixture("backbone/backbone.js"), "backbone.js"));
    ASSERT_TRUE(backbone);
    EXPECT_TRUE(dynamic_cast<TBackboneLibData*>(backbone->GetLibData()));
}

TEST_F(SmallLibsTest, UnderscoreMembersListedUnderTheAlias) {
    // Three lines give the shape the model needs: a function variable, a member assigned to it,
    // and a second variable that aliases it.
    IPtr<ILangsFileItems> items = Parse(Write("underscore-lite.js",
                                              "var _u = function (obj) {};\n"
                                              "_u.each = function (list, fn) {};\n"
                                              "var _ = _u;\n"));
    ASSERT_TRUE(items);
    auto* d = dynamic_cast<TUnderScoreLibData*>(items->GetLibData());
    ASSERT_TRUE(d);
    ASSERT_GE(d->UnderscoreIndex, 0);
    ASSERT_GE(d->AliasTarget, 0);
    // The member belongs to the aliased variable by its place in the source, yet GetItemOwner has
    // to report the item at UnderscoreIndex, so that completion lists it there. The owner starts
    // at -1 so that an untouched result fails.
    const TLangsVarInfRec* each = Named(items, "each", d->AliasTarget);
    ASSERT_TRUE(each);
    int32_t owner = -1;
    EXPECT_TRUE(d->GetItemOwner(*each, owner, 0));
    EXPECT_EQ(owner, d->UnderscoreIndex);
}

TEST_F(SmallLibsTest, KnockoutKeepsOnlyExportedSymbols) {
    IPtr<ILangsFileItems> items =
        Parse(Copy(test::NpmFixture("knockout/build/output/knockout-latest.debug.js"), "knockout-3.4.2.js"));
    ASSERT_TRUE(items);
    auto* d = dynamic_cast<TKnockOutLibData*>(items->GetLibData());
    ASSERT_TRUE(d);
    ASSERT_GE(d->WindowKoIndex, 0);
    EXPECT_GE(d->ExportSymbolIndex, 0);
    // All three are found under the same parent, whether exported or not: a symbol that isn't
    // exported stays in the item list and only gets the 0x8000 flag.
    const TLangsVarInfRec* utils = Named(items, "utils", d->WindowKoIndex);
    const TLangsVarInfRec* version = Named(items, "version", d->WindowKoIndex);
    const TLangsVarInfRec* options = Named(items, "options", d->WindowKoIndex);
    ASSERT_TRUE(utils && version && options);
    EXPECT_FALSE(utils->Flags & 0x8000) << "passed to exportSymbol";
    EXPECT_FALSE(version->Flags & 0x8000);
    EXPECT_TRUE(options->Flags & 0x8000) << "never exported: hidden from completion";
}

TEST_F(SmallLibsTest, PhoneJsAndJo) {
    // The source declares nothing of the library, so the chain DevExpress, Class, inherit can come
    // only from the model. Each step is looked up under the Index of the one before and has to be
    // asserted first.
    IPtr<ILangsFileItems> phone = Parse(Write("dx.phonejs.js", "var unrelated = 1;\n"));
    ASSERT_TRUE(phone);
    auto* pd = dynamic_cast<TPhoneJsLibData*>(phone->GetLibData());
    ASSERT_TRUE(pd);
    const TLangsVarInfRec* devExpress = Named(phone, "DevExpress", pd->WindowItem);
    ASSERT_TRUE(devExpress);
    const TLangsVarInfRec* cls = Named(phone, "Class", devExpress->Index);
    ASSERT_TRUE(cls);
    const TLangsVarInfRec* inherit = Named(phone, "inherit", cls->Index);
    ASSERT_TRUE(inherit) << "DevExpress.Class.inherit exists though the file does not declare it";
    EXPECT_EQ(inherit->Params, "(members)");
    TLangsItemInfo phoneInfo;
    phoneInfo.SetFileItems(phone);
    // Points the current location at the inherit item, as if the code model had resolved it in a
    // source, because AcceptsContext judges the located item.
    SetItemRef(*phoneInfo.CurLocate, inherit->Index, phone, 0);
    EXPECT_TRUE(pd->AcceptsContext(nullptr, phoneInfo));

    IPtr<ILangsFileItems> jo = Parse(Write("jo.js", "var Function = function () {};\n"
                                                    "Function.extend = function (superclass, proto) {};\n"));
    ASSERT_TRUE(jo);
    auto* jd = dynamic_cast<TJoLibData*>(jo->GetLibData());
    ASSERT_TRUE(jd);
    ASSERT_GE(jd->ExtendIndex, 0);
    TLangsItemInfo info;
    info.SetFileItems(jo);
    SetItemRef(*info.CurLocate, jd->ExtendIndex, jo, 0);
    // A recognisable starting value: GetSpecialContext has to return true without writing to it.
    uint8_t kind = 7;
    EXPECT_TRUE(jd->GetSpecialContext(info, 0, kind));
    EXPECT_EQ(kind, 7) << "the kind stays as the caller set it";
}

}  // namespace
}  // namespace orvik
