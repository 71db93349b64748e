// The web-server mappings: normal form, the item that serves a project file, the JSON member of a
// new project, and the toolbar's settings in a project file.
#include <gtest/gtest.h>

#include "debug/actions/dbg_project_settings.h"
#include "debug/actions/server_paths.h"
#include "foundation/settings/json_settings.h"
#include "support/test_util.h"

namespace orvik::test {
namespace {

TEST(ServerPaths, Normalize) {
    // Both sides of "=" are trimmed, get forward slashes and end in one. An empty folder part
    // stays empty and gets no slash, since MatchServerPath takes nothing after "=" as the whole
    // project root.
    const std::pair<const char*, const char*> cases[] = {
        {"http:\\\\h:3000\\app = web\\site", "http://h:3000/app/=web/site/"},
        {"http://h:8080", "http://h:8080/"},
        {"=x", "/=x/"},
        {"http://h/=/srv/www", "http://h/=/srv/www/"},
        {"http://h/=", "http://h/="},
        {"  http://h/a/  =  b/c/ ", "http://h/a/=b/c/"},
        {"", "/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeServerPath(in), out) << in;
}

TEST(ServerPaths, MatchTable) {
    const std::string root = "/p/proj/";
    const std::vector<std::string> defaults = {DefaultServerPathItems};
    struct Case {
        std::vector<std::string> Items;
        std::string File;
        std::string Root;
        int Want;
    } cases[] = {
        {defaults, "/p/proj/source/path/index.html", root, 0},
        {defaults, "/p/proj/other/index.html", root, -1},
        {defaults, "/p/proj/Source/Path/index.html", root, -1},  // case differs
        {{"http://a/="}, "/p/proj/deep/x/a.html", root, 0},      // nothing after "=": any file of the root
        {{"http://a/="}, "/elsewhere/far/away/a.html", root, -1},
        {{"http://bare/", "http://b/=/srv/www/"}, "/srv/www/site/a.html", root, 1},
        {{"http://a/=web/"}, "/p/proj/web/a.html", root, 0},
        {{"http://a/=web/"}, "/p/proj/a.html", "", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchServerPath(c.Items, c.File, c.Root), c.Want) << c.File;
}

TEST(ServerPaths, Relative) {
    EXPECT_EQ(RelativeToFolder("/a/b/c.js", "/a"), "b/c.js");
    EXPECT_EQ(RelativeToFolder("/a/x/c.js", "/a/b"), "../x/c.js");
    // From "/a/b/c/d" the way to "/a/x" takes three steps up, so the full path comes back
    // unchanged.
    EXPECT_EQ(RelativeToFolder("/a/x/c.js", "/a/b/c/d"), "/a/x/c.js");  // more than two levels up
    // One step up would be enough here, but the two paths share nothing except "/", and then the
    // full path is kept as well.
    EXPECT_EQ(RelativeToFolder("/q/c.js", "/a"), "/q/c.js");
}

TEST(ServerPaths, WebServerJson) {
    // the JSON writer escapes "/" too
    EXPECT_EQ(GetWebServerJson("http://h:3000=src", "http://v"),
              R"("WebServer":{"ServerPath":"http:\/\/h:3000\/=src\/","Value" : "http:\/\/v\/"})");
    // An empty argument leaves its member out, while a given one is brought to normal form first,
    // which adds the final slash. The result is a bare member without outer braces, ready to be
    // put into a larger object.
    EXPECT_EQ(GetWebServerJson("", "http://v"), R"("WebServer":{"Value" : "http:\/\/v\/"})");
    EXPECT_EQ(GetWebServerJson("", ""), R"("WebServer":{})");
    // The backslash turns into "/" in the normal form before the text is escaped, so only the
    // quote still carries a backslash of its own.
    EXPECT_EQ(GetWebServerJson("h=a\"b\\c", ""), R"("WebServer":{"ServerPath":"h\/=a\"b\/c\/"})");
}

class DbgProjectSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config.SetStartEmpty(true);
        Config.SetFilename(Tmp.Path() + "/p.json");
    }
    // Declared before Config and so destroyed after it: the folder outlives the configuration
    // whose file lies in it.
    TempDir Tmp;
    TJSONConfig Config;
};

TEST_F(DbgProjectSettingsTest, DefaultsWriteNothing) {
    TDbgProjectSettings s;
    s.ServerItems = s.DefaultServerItems = DefaultServerPathItems;
    // A leftover value from an earlier save: an empty history has to delete the key, not just skip
    // writing it.
    Config.WriteString("Args", "old");
    SaveDbgProjectSettings(Config, s);
    EXPECT_EQ(Config.ReadString("Args", "none"), "none");
    // Opened without creating it, so the check cannot make the key it looks for. Items equal to
    // the defaults are not stored, and loading puts the defaults back in.
    EXPECT_FALSE(Config.TryOpenKey("WebServer", false));
    TDbgLoadedSettings l;
    LoadDbgProjectSettings(Config, DefaultServerPathItems, l);
    EXPECT_FALSE(l.HasWebServer);
    EXPECT_EQ(l.ServerItems, std::vector<std::string>{DefaultServerPathItems});
    EXPECT_FALSE(l.IgnoreServerPath);
    EXPECT_TRUE(l.Value.empty());
}

TEST_F(DbgProjectSettingsTest, RoundTrip) {
    TDbgProjectSettings s;
    // An argument with a blank inside has to come back as one item, not as two.
    s.ArgsHistory = ItemsToCommaText({"--a b", "?x=1"});
    s.DefaultServerItems = DefaultServerPathItems;
    s.ServerItems = ItemsToCommaText({"http://h/=web/", "http://bare/"});
    s.IgnoreServerPath = true;
    s.ServerUrlMode = true;
    s.ServerText = "http://bare/";
    // The settings saved below name no main file, so the save must remove this old key; the read
    // then answers with its fallback "gone".
    Config.WriteString("mainFile", "/x.html");
    SaveDbgProjectSettings(Config, s);
    EXPECT_EQ(Config.ReadString("mainFile", "gone"), "gone");
    EXPECT_TRUE(Config.ReadBoolean("WebServer/IgnoreServerPath", false));
    TDbgLoadedSettings l;
    LoadDbgProjectSettings(Config, DefaultServerPathItems, l);
    EXPECT_EQ(CommaTextToItems(l.ArgsHistory), (std::vector<std::string>{"--a b", "?x=1"}));
    EXPECT_TRUE(l.HasWebServer);
    EXPECT_EQ(l.ServerItems, (std::vector<std::string>{"http://h/=web/", "http://bare/"}));
    EXPECT_TRUE(l.IgnoreServerPath);
    EXPECT_EQ(l.Value, "http://bare/");
}

TEST_F(DbgProjectSettingsTest, IgnoreOnlyWrittenAsTrueAndEmptyItemsFallBack) {
    TDbgProjectSettings s;
    s.DefaultServerItems = DefaultServerPathItems;
    s.ServerItems = "http://h/=x/";
    SaveDbgProjectSettings(Config, s);
    EXPECT_FALSE(Config.ReadBoolean("WebServer/IgnoreServerPath", false));
    // The boolean read gives false for a stored false and for a missing key alike; reading a
    // string with another fallback shows that the key is missing.
    EXPECT_EQ(Config.ReadString("WebServer/IgnoreServerPath", "missing"), "missing");
    // An item list that is present but empty must load like a missing one, giving the defaults
    // instead of no items.
    Config.WriteString("WebServer/ServerPath", "");
    TDbgLoadedSettings l;
    LoadDbgProjectSettings(Config, DefaultServerPathItems, l);
    EXPECT_EQ(l.ServerItems, std::vector<std::string>{DefaultServerPathItems});
}

}  // namespace
}  // namespace orvik::test
