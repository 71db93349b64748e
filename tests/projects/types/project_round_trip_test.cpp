// A project of every registered type, with items and persisting plug-ins, saved, closed, opened
// again and saved again: the same tree, the same plug-ins and the same bytes in the file.
#include <algorithm>

#include "foundation/text/strings.h"
#include "projects/cordova/cordova_plugin.h"
#include "projects/react/create_react_app.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

using ProjectRoundTripTest = ProjectFixture;

// The saved part of the tree: class, name and path of each item that is written, in order.
std::string SavedTree(TCustomProjectItem* item) {
    std::string out;
    for (int i = 0; i < item->ChildCount(); ++i) {
        TCustomProjectItem* child = item->GetChild(i);
        if (child->HasFlag(ifAutoAdded | ifNotSaved)) continue;
        std::string kind = dynamic_cast<TVirtualFolderItem*>(child) ? "vfolder"
                           : dynamic_cast<TFileSysDirItem*>(child) ? "dir"
                           : dynamic_cast<TFileSysFileItem*>(child) ? "file"
                                                                    : "?";
        out += "(" + kind + " " + child->Name + " " + child->GetPath() + SavedTree(child) + ")";
    }
    return out;
}

std::vector<std::string> PluginNames(TCustomProject& p) {
    std::vector<std::string> names;
    for (int i = 0; i < p.PluginCount(); ++i)
        if (p.GetPlugin(i)->Persist) names.push_back(LowerCaseUTF8(p.GetPlugin(i)->Name));
    return names;
}

TEST_F(ProjectRoundTripTest, EveryRegisteredTypeKeepsItsItemsAndItsFile) {
    RegisterCreateReactApp();
    RegisterCordovaProjects();
    std::vector<std::string> types;
    ASSERT_TRUE(GetProjectTypeList(types, false));
    for (const char* known : {"Default", "CreateReactApp", "Cordova", "Phonegap"})
        ASSERT_NE(std::find(types.begin(), types.end(), known), types.end()) << known;
    struct Case {
        std::string type;
        std::string attach;  // a plug-in attached by name, persisting ("" none)
    };
    std::vector<Case> cases;
    for (const std::string& t : types) cases.push_back({t, ""});
    cases.push_back({"Default", "CreateReactApp"});
    cases.push_back({"CreateReactApp", "Cordova"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " + " + c.attach);
        std::filesystem::remove_all(Dir);
        ForceDirs(Dir);
        const std::string lib = Write("lib/x.js");
        const std::string file = Write("p.prj", "{\"type\":\"" + c.type + "\"}");
        ASSERT_TRUE(OpenProjectFile(file));
        std::shared_ptr<TCustomProject> p = Active();
        ASSERT_EQ(p->GetTypeName(), c.type);
        if (!c.attach.empty()) ASSERT_TRUE(p->AddPluginByName(c.attach, true));
        // A virtual folder with a file, and a folder item renamed by the user.
        auto folder = std::make_unique<TVirtualFolderItem>(p.get(), "Docs");
        folder->AddChild(std::make_unique<TFileSysFileItem>(folder.get(), lib));
        p->AddChild(std::move(folder));
        auto dir = std::make_unique<TFileSysDirItem>(p.get(), Dir + "/lib");
        dir->FixedName = false;
        dir->SetName("Library");
        p->AddChild(std::move(dir));
        const std::string tree = SavedTree(p.get());
        std::vector<std::string> plugins = PluginNames(*p);
        ASSERT_TRUE(p->Save(true));
        const std::string first = Read(file);

        IPtr<TJsonValue> json;
        ASSERT_TRUE(JsonParseDocument(first, json, nullptr)) << first;
        EXPECT_TRUE(json->Find("items")) << first;
        // Each persisting plug-in by its name in "pluginInfo" and "plugins", no nameless one.
        std::vector<std::string> info, listed;
        if (TJsonValue* v = json->Find("pluginInfo"))
            for (int i = 0; i < v->Count(); ++i) info.push_back(LowerCaseUTF8(v->Name(i)));
        if (TJsonValue* v = json->Find("plugins"))
            for (int i = 0; i < v->Count(); ++i) listed.push_back(LowerCaseUTF8(v->Item(i)->StringValue()));
        EXPECT_EQ(info, plugins) << first;
        EXPECT_EQ(listed, plugins) << first;
        if (c.type != "Default") EXPECT_FALSE(plugins.empty()) << "the type attaches its plug-in";
        FreeActiveProject();

        ASSERT_TRUE(OpenProjectFile(file));
        p = Active();
        EXPECT_EQ(p->GetTypeName(), c.type);
        EXPECT_EQ(SavedTree(p.get()), tree);
        EXPECT_EQ(PluginNames(*p), plugins) << "the plug-ins come back from the file";
        ASSERT_TRUE(p->Save(true));
        EXPECT_EQ(Read(file), first) << "a second save writes the same file";
        FreeActiveProject();
    }
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors.front());
}

}  // namespace
}  // namespace orvik
