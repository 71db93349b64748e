// Project types, plug-ins and wizards: the registries, type changes and their plug-ins, plug-ins
// across a closing, reading plug-ins from the file, and the wizard's JSON text.
#include "foundation/settings/json_settings.h"
#include "codemodel/projects/project_events.h"
#include "foundation/core/app_events.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

// Counts destructor runs of TNpmPlugin, and so of TDerivedNpmPlugin too, whose destructor runs the
// base one. It outlives a single test, so SetUp sets it back to zero.
int gFreed = 0;

class TNpmPlugin : public TCustomProjectPlugin {
public:
    using TCustomProjectPlugin::TCustomProjectPlugin;
    ~TNpmPlugin() override { ++gFreed; }
    void SaveToConfig(TJSONConfig& config) override { config.WriteString("script", Script); }
    void LoadFromConfig(TJSONConfig& config) override { Script = config.ReadString("script", ""); }
    std::string Script;
};
// Adds nothing but its own typeid: a dynamic_cast to TNpmPlugin would accept it, an exact class
// comparison does not.
class TDerivedNpmPlugin : public TNpmPlugin {
public:
    using TNpmPlugin::TNpmPlugin;
};
class TOtherPlugin : public TCustomProjectPlugin {
public:
    using TCustomProjectPlugin::TCustomProjectPlugin;
};
class TNpmType : public TCustomProjectType {
public:
    using TCustomProjectType::TCustomProjectType;
};

class ProjectTypesTest : public ProjectFixture {
protected:
    // "npm" names both a type and a plug-in, and the tests rely on the pair: a project of type
    // "npm" comes up with a TNpmPlugin.
    void SetUp() override {
        ProjectFixture::SetUp();
        gFreed = 0;
        RegisterProjectType("npm", &MakeProjectType<TNpmType>);
        RegisterProjectPlugin("npm", ProjectPluginClass<TNpmPlugin>());
        RegisterProjectPlugin("other", ProjectPluginClass<TOtherPlugin>());
    }
};

TEST_F(ProjectTypesTest, RegistriesAndTheDuplicateMessage) {
    std::vector<std::string> types;
    EXPECT_TRUE(GetProjectTypeList(types, false));
    EXPECT_EQ(types, (std::vector<std::string>{"Default", "npm"}));
    RegisterProjectType("Default", &MakeProjectType<TNpmType>);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "\"Default\" is already exists.");
    TProjectTypeClass cls = nullptr;
    ASSERT_TRUE(FindProjectType("NPM", cls)) << "names ignore case";
    EXPECT_EQ(cls, &MakeProjectType<TNpmType>);
    EXPECT_FALSE(FindProjectType("gulp", cls));
    // The marker shows that a call returning false leaves the caller's list as it was.
    std::vector<std::string> wizards = {"keep"};
    EXPECT_FALSE(GetProjectWizardList(wizards, true));
    EXPECT_EQ(wizards, std::vector<std::string>{"keep"});
}

TEST_F(ProjectTypesTest, TypeChangesAttachAndFreeTheirPluginOnly) {
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", R"({"type":"npm"})")));
    auto p = Active();
    EXPECT_EQ(p->GetTypeName(), "npm");
    ASSERT_EQ(p->PluginCount(), 1);
    EXPECT_EQ(typeid(*p->GetPlugin(0)), typeid(TNpmPlugin));
    EXPECT_TRUE(p->GetPlugin(0)->Persist);
    p->AddPluginByName("other", true);
    // The type again: its plug-in is not attached twice.
    p->SetTypeName("NPM");
    EXPECT_EQ(p->PluginCount(), 2);
    // An empty name selects "Default". Leaving "npm" frees the plug-in that came with the type, so
    // gFreed goes from 0 to 1, while "other", added by hand, stays.
    p->SetTypeName("");
    EXPECT_EQ(p->GetTypeName(), "Default");
    EXPECT_EQ(gFreed, 1);
    ASSERT_EQ(p->PluginCount(), 1);
    EXPECT_EQ(p->GetPlugin(0)->Name, "other");
    // An unregistered name gives an empty type name, not "Default" as the empty name does.
    p->SetTypeName("unknown");
    EXPECT_EQ(p->GetTypeName(), "");
}

TEST_F(ProjectTypesTest, FindPluginMatchesTheExactClass) {
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", "{}")));
    auto p = Active();
    // "npm" is registered for the base class, so neither that class nor that name may find this
    // derived plug-in.
    p->AddPluginClass(ProjectPluginClass<TDerivedNpmPlugin>(), false);
    EXPECT_EQ(p->FindPlugin(typeid(TNpmPlugin)), nullptr);
    EXPECT_EQ(p->FindPluginByName("npm"), nullptr);
    EXPECT_NE(p->FindPlugin(typeid(TDerivedNpmPlugin)), nullptr);
}

TEST_F(ProjectTypesTest, PluginsWithoutHookEventsKeepTheirProjectAcrossAClosing) {
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", "{}")));
    auto p = Active();
    // The last constructor argument decides whether the plug-in follows project events. Both
    // plug-ins are locals declared after p, so they are destroyed before the test lets go of the
    // project.
    TOtherPlugin plain("plain", p.get(), false, false);
    TOtherPlugin hooked("hooked", nullptr, false, true);
    plain.SetActive(true);
    hooked.SetActive(true);
    // The event is fired by hand and p is still held, so the pointer that plain keeps refers to a
    // live project.
    FireAppEvent(AppEventProjectClosing, static_cast<TProjectBase*>(p.get()));
    EXPECT_EQ(plain.Project, p.get());
    EXPECT_TRUE(plain.Active);
    EXPECT_EQ(hooked.Project, nullptr);
    EXPECT_FALSE(hooked.Active);
    FireAppEvent(AppEventProjectOpening, static_cast<TProjectBase*>(p.get()));
    EXPECT_EQ(hooked.Project, p.get());
    // Termination switches off plain too, although it ignored the closing event.
    FireAppEvent(AppEventTerminating, nullptr);
    EXPECT_FALSE(plain.Active);
}

TEST_F(ProjectTypesTest, PluginsFromTheFile) {
    // When "pluginInfo" is present it decides alone: in the first case "other" from "plugins" is
    // not attached. Without it the names in "plugins" are taken in their order. The unregistered
    // "nope" is skipped in both forms.
    struct Case {
        const char* text;
        std::vector<std::string> names;
        const char* script;
    } const cases[] = {
        {R"({"pluginInfo":{"npm":{"script":"build"},"nope":{}},"plugins":["other"]})", {"npm"}, "build"},
        {R"({"plugins":["other","nope","npm"]})", {"other", "npm"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = Write("p.prj", c.text);
        ASSERT_TRUE(OpenProjectFile(file));
        auto p = Active();
        std::vector<std::string> names;
        for (int i = 0; i < p->PluginCount(); ++i) names.push_back(p->GetPlugin(i)->Name);
        EXPECT_EQ(names, c.names);
        if (auto* npm = dynamic_cast<TNpmPlugin*>(p->FindPluginByName("npm"))) EXPECT_EQ(npm->Script, c.script);
        // Saving rewrites "plugins" from what is attached: ["other"] becomes ["npm"] in the first
        // case, and "nope" drops out in the second. A separate TJSONConfig then reads the file
        // itself, not the project's state.
        p->Save(true);
        TJSONConfig saved;
        saved.SetFilename(file);
        std::vector<std::string> written;
        saved.OpenArray("/plugins", false);
        saved.ReadArrayStrings(written);
        EXPECT_EQ(written, c.names);
        FreeActiveProject();
    }
}

TEST_F(ProjectTypesTest, WizardText) {
    class TCancel : public TCustomProjectWizard {
    public:
        using TCustomProjectWizard::TCustomProjectWizard;
        bool Execute(std::string&) override { return false; }
    };
    const std::string odd = Dir + "/say \"hi\" \\ there";
    // Empty values are left out, so two empty strings give "{}". The name is the last part of the
    // working folder: Dir + "/app" gives "app".
    struct Case {
        const char* type;
        std::string workingDir;
        std::string expected;
    } const cases[] = {
        {"", "", "{}"},
        {"npm", "", R"({"type":"npm"})"},
        {"npm", Dir + "/app", "{\"type\":\"npm\",\"name\":\"app\",\"workingDir\":\"" + Dir + "/app\"}"},
        {"", odd, "{\"name\":\"say \\\"hi\\\" \\\\ there\",\"workingDir\":\"" + Dir + "/say \\\"hi\\\" \\\\ there\"}"},
    };
    for (const Case& c : cases) {
        TCustomProjectWizard wizard(c.type, Dir + "/new.prj", c.workingDir);
        std::string text;
        ASSERT_TRUE(wizard.BuildProjectJson(text));
        // With position 0, rfind tests the prefix alone. Two texts with the same "invalid" form
        // would compare equal below, so that form is ruled out first.
        EXPECT_EQ(Canon(text).rfind("invalid", 0), std::string::npos) << text;
        EXPECT_EQ(Canon(text), Canon(c.expected));
    }
    TCancel cancel("npm", Dir + "/new.prj", "");
    std::string text;
    EXPECT_FALSE(cancel.BuildProjectJson(text));
    // Checked last, so it covers the successful builds above as well: they return text and create
    // no file.
    EXPECT_FALSE(CheckFileExists(Dir + "/new.prj"));
}

}  // namespace
}  // namespace orvik
