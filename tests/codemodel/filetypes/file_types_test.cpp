/*
 * Checks how a file name or number resolves to a type, how the user's XML file is merged into the
 * built-in types, and what a load writes back. The loading tests put XML on disk through the
 * fixture's Load, or by hand at XmlPath followed by ReloadFileTypes, and then query the tables.
 * What the loaded event delivered is read from Events, Loaded and LoadedRoot, and the file's text
 * from Saved. NextRunCmdId in the shared state carries the next free command id from the loader to
 * the event handlers, so it is checked together with the ids.
 */
#include "codemodel/filetypes/file_types.h"

#include <atomic>
#include <thread>

#include "file_types_fixture.h"
#include "foundation/settings/config_files.h"

using namespace orvik;

namespace {

// The text packs several merge cases together: a built-in type named in another case, one new
// extension beside one that another type owns, a repeated command id and an absent one, types
// nested in a group element, and a type without a name whose command 9 must not be loaded. "abc"
// begins with "ab", so a lookup by prefix would confuse the last two named types.
const char kUserTypes[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
    "<!-- the user's types -->\n"
    "<Config>\n"
    "  <type name=\"JS\" ext=\".es6; ts\" caption=\"\">\n"
    "    <command id=\"5\" caption=\"Run\" exe=\"node\" params=\"%f\" shortCaption=\" Node \" console=\"1\"/>\n"
    "    <command id=\"5\" caption=\"Second\" exe=\"node2\"/>\n"
    "    <command caption=\"Third\" exe=\"x\"/>\n"
    "  </type>\n"
    "  <group>\n"
    "    <type name=\"aaa\" ext=\"abc\" hl=\"Python\"/>\n"
    "    <type name=\"zzz\" ext=\".ab\" hl=\"lua\" caption=\"Z files\" CanRunOnServer=\"1\">\n"
    "      <command id=\"7\" RunOnServer=\"\" exe=\"z\"/><command id=\"8\" RunOnServer=\"0\" exe=\"z\"/>\n"
    "    </type>\n"
    "  </group>\n"
    "  <type caption=\"no name\" ext=\".nn\"><command id=\"9\" exe=\"n\"/></type>\n"
    "</Config>\n";

}  // namespace

TEST_F(FileTypesTest, FileTypeByName) {
    // Registers the whole file name with type 29; the two .jshintrc rows below rest on this entry.
    ConfigManager().Register(".jshintrc", "", 29);
    const std::string dir = User.Tmp.Path() + "/files/";
    TIsolatedUser::WriteFile(dir + "tool.cgi", "#!/usr/bin/env node\nconsole.log(1)\n");
    TIsolatedUser::WriteFile(dir + "run.zz", "#!/bin/bash\necho hi\n");
    TIsolatedUser::WriteFile(dir + "Makefile", "#!/bin/bash\n");
    TIsolatedUser::WriteFile(dir + "README", "{ }");
    TIsolatedUser::WriteFile(dir + "page.unk", "<!DOCTYPE html>\n<html></html>\n");
    // Sniff decides whether the file's content may be read: tool.cgi is 11 by its shebang with it
    // and 0 without it. Makefile has the same bash line as run.zz but no extension, and stays 0
    // even when sniffed. data.ts.orig is typed by the extension before .orig. CMakeLists.txt must
    // match in case, while .jshintrc and the extensions need not.
    struct Case {
        std::string Name;
        bool Sniff;
        int Type;
    } cases[] = {
        {"x.JS", false, 11},
        {"x.js", false, 11},
        {"/p/lib.min.js", false, 11},
        {"/p/data.ts.orig", false, 13},
        {"/p/a.svelte", false, 3},
        {"/p/b.SCSS", false, 9},
        {dir + "Makefile", true, 0},
        {dir + "README", true, 0},
        {"/p/CMakeLists.txt", false, 39},
        {"/p/cmakelists.txt", false, 0},
        {"/p/.jshintrc", false, 29},
        {"/p/.JSHINTRC", false, 29},
        {dir + "tool.cgi", true, 11},
        {dir + "tool.cgi", false, 0},
        {dir + "run.zz", true, 36},
        {dir + "page.unk", true, 3},
        {dir + "missing.unk", true, 0},
        {"/p/x.", true, 0},
        {"", true, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileTypeByName(c.Name, c.Sniff), c.Type) << c.Name << " " << c.Sniff;
}

TEST_F(FileTypesTest, BuiltinRegistry) {
    TFileTypeInfo info;
    // An alias in whatever case leads to an entry that carries the main name, so info.Name is
    // "unixshell" and not the name that was asked for.
    for (const char* alias : {"sh", "BASH", "unixshell"}) {
        ASSERT_TRUE(FindFileTypeByName(alias, info)) << alias;
        EXPECT_EQ(info.Name, "unixshell");
        EXPECT_EQ(info.FileType, 36);
        EXPECT_EQ(info.Extensions, ".sh");
    }
    EXPECT_EQ(FileTypeIdByName("node"), 11);
    // 0 stands for no type, so an empty name and an unknown one give the same answer.
    EXPECT_EQ(FileTypeIdByName(""), 0);
    EXPECT_EQ(FileTypeIdByName("nosuch"), 0);
    EXPECT_EQ(GetFileTypeName(11), "js");
    EXPECT_EQ(GetFileTypeName(36), "unixshell");
    // A number without a type gets the same name as 0, so the name cannot tell the two apart.
    EXPECT_EQ(GetFileTypeName(200), "ftNone");
    EXPECT_EQ(GetFileTypeName(0), "ftNone");
    ASSERT_TRUE(FindFileTypeInfo(67, info));
    EXPECT_TRUE(info.IsConfig);
    ASSERT_TRUE(FindFileTypeInfo(1, info));
    EXPECT_EQ(info.Extensions, ".xml;.svg");
    EXPECT_EQ(info.Caption, "XML files");

    TFileTypeInfoArray infos;
    ASSERT_TRUE(GetFileTypeInfos(infos));
    // The count is of registered names and not of distinct types, since an alias has an entry of
    // its own. A new built-in name or alias changes this 33 and also the 34 expected in the reload
    // test at the end.
    EXPECT_EQ(infos.size(), 33u);
    // In name order: the "bash" alias (named unixshell) comes right before "bat".
    EXPECT_EQ(infos[1].Name, "unixshell");
    EXPECT_EQ(infos[2].Name, "bat");
    EXPECT_EQ(infos.front().Name, "asp");
    EXPECT_EQ(infos.back().Name, "yaml");
}

TEST_F(FileTypesTest, KindsAndLanguageIds) {
    // Kind and language id are independent of each other: 36 and 39 share kind 20 but only 36 has
    // a language id, and 21 is "c" with kind 0. Type 0 is "plaintext", whereas an unknown number
    // such as 200 is "unknown". 69 has no kind here because no user type is loaded.
    struct Case {
        int Type;
        int Kind;
        const char* LanguageId;
    } cases[] = {
        {36, 20, "shellscript"}, {39, 20, "unknown"},    {68, 22, "unknown"}, {67, 1, "unknown"},
        {11, 6, "javascript"},   {29, 6, "json"},        {20, 13, "cpp"},     {21, 0, "c"},
        {0, 0, "plaintext"},     {200, 0, "unknown"},    {1, 1, "xml"},       {69, 0, "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetHighlighterKind(c.Type, ""), c.Kind) << c.Type;
        EXPECT_EQ(FileTypeLanguageId(c.Type), c.LanguageId) << c.Type;
    }
    EXPECT_EQ(HighlighterKindByName("JScript"), 6);
    EXPECT_EQ(HighlighterKindByName("nosuch"), 0);
    EXPECT_EQ(FileTypeOfLanguageId("typescriptreact"), 14);
}

TEST_F(FileTypesTest, MergeOfTheUserFile) {
    // Load answers true because two commands had to be given ids, which changes the document.
    EXPECT_TRUE(Load(kUserTypes));
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(GetFileTypeByName("/p/x.es6", false), 11) << "a new extension joins the named type";
    EXPECT_EQ(GetFileTypeByName("/p/x.ts", false), 13) << "the first owner keeps an extension";
    // .AB finds the type listing ".ab" regardless of case, although the type listing "abc" comes
    // first in the file.
    EXPECT_EQ(GetFileTypeByName("/p/f.AB", false), 69);
    EXPECT_EQ(GetFileTypeByName("/p/f.nn", false), 0) << "a type without a name is skipped";
    TFileTypeInfo info;
    ASSERT_TRUE(FindFileTypeByName("js", info));
    // New extensions go to the end of the built-in list. ".ts" is not among them because type 13
    // already owns it.
    EXPECT_EQ(info.Extensions, ".js;.jsm;.jsx;.mjs;.es6");
    EXPECT_EQ(info.Caption, "JScript files") << "an empty caption changes nothing";
    ASSERT_TRUE(FindFileTypeByName("ZZZ", info));
    EXPECT_EQ(info.Caption, "Z files");
    EXPECT_TRUE(info.CanRunOnServer);
    EXPECT_EQ(info.Highlighter, "lua");

    // Ids: 5 is claimed by the first command; the second and the one without an id get new ones.
    ASSERT_EQ(Events, 1);
    EXPECT_EQ(LoadedRoot, "Config");
    // Three commands of js and two of zzz, in document order; the one under the nameless type is
    // left out.
    ASSERT_EQ(Loaded.size(), 5u);
    EXPECT_EQ(Loaded[0].Id, 5);
    EXPECT_EQ(Loaded[0].FileType, 11);
    // The attribute holds " Node ", so the blanks around it are trimmed.
    EXPECT_EQ(Loaded[0].ShortCaption, "Node");
    EXPECT_EQ(Loaded[0].Params, "%f");
    EXPECT_TRUE(Loaded[0].Console);
    EXPECT_FALSE(Loaded[0].RunOnServer);
    EXPECT_EQ(Loaded[1].Id, 1001);
    EXPECT_EQ(Loaded[2].Id, 1002);
    EXPECT_EQ(Loaded[3].FileType, 69);
    // An empty RunOnServer, in a type with CanRunOnServer set, reads as true; the "0" of the next
    // command reads as false.
    EXPECT_TRUE(Loaded[3].RunOnServer);
    EXPECT_FALSE(Loaded[4].RunOnServer);
    // 1001 and 1002 were given out, so the counter stands at the next free id.
    EXPECT_EQ(SharedStateObject()->GetMemberInteger("NextRunCmdId"), 1003);

    // Written back with the new ids, losing neither the comment nor the declaration.
    const std::string saved = Saved();
    // rfind with position 0 matches only at the start, which makes this a test that the
    // declaration is still the first thing in the file.
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>", 0), 0u) << saved;
    EXPECT_NE(saved.find("<!-- the user's types -->"), std::string::npos);
    // The repeated id 5 is replaced where it stood, while the command that had no id gets the
    // attribute after its others.
    EXPECT_NE(saved.find("<command id=\"1001\" caption=\"Second\" exe=\"node2\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("caption=\"Third\" exe=\"x\" id=\"1002\""), std::string::npos) << saved;

    // Loaded again, the ids are unique and nothing is written.
    const std::string before = Saved();
    // Starts as true so that the check below proves ReloadFileTypes set it to false.
    bool modified = true;
    ReloadFileTypes(modified, true);
    EXPECT_FALSE(modified);
    EXPECT_EQ(Saved(), before);
    // The event comes with each successful load, also when the document did not change.
    EXPECT_EQ(Events, 2);
    EXPECT_EQ(Loaded[1].Id, 1001);
}

TEST_F(FileTypesTest, FirstNewIdWithoutIdsIs1001AndFollowsTheLargest) {
    // New ids start after the larger of 1000 and the largest id found on whatever element: 2000 on
    // x gives 2001 and leaves 2002 as next. A negative id counts as none, so -4 becomes 1001. A
    // valid 12 is kept, and next is still 1001 because 12 lies below 1000.
    struct Case {
        const char* Xml;
        int FirstId;
        int Next;
    } cases[] = {
        {"<Config><type name=\"js\"><command exe=\"a\"/></type></Config>", 1001, 1002},
        {"<Config><x id=\"2000\"/><type name=\"js\"><command exe=\"a\"/></type></Config>", 2001, 2002},
        {"<Config><type name=\"js\"><command id=\"-4\" exe=\"a\"/></type></Config>", 1001, 1002},
        {"<Config><type name=\"js\"><command id=\"12\" exe=\"a\"/></type></Config>", 12, 1001},
        {"<Config><x id=\"0\"/><type name=\"js\"><command exe=\"a\"/></type></Config>", 0, 1001},
    };
    for (const Case& c : cases) {
        Load(c.Xml);
        ASSERT_EQ(Loaded.size(), 1u) << c.Xml;
        EXPECT_EQ(Loaded[0].Id, c.FirstId) << c.Xml;
        EXPECT_EQ(SharedStateObject()->GetMemberInteger("NextRunCmdId"), c.Next) << c.Xml;
    }
}

TEST_F(FileTypesTest, UnusableFileLeavesTheBuiltinsAndIsNotTouched) {
    // The first text is not well formed, as type is never closed, and is reported. The second
    // parses but has another root element, and is passed over without an error.
    struct Case {
        const char* Xml;
        bool Reported;
    } cases[] = {
        {"<Config><type name=\"zz\" ext=\".zz\"><command exe=\"a\"/></Config>", true},
        {"<Other><type name=\"zz\" ext=\".zz\"><command exe=\"a\"/></type></Other>", false},
    };
    for (const Case& c : cases) {
        Errors.clear();
        std::filesystem::remove(XmlPath);
        bool modified = true;
        TIsolatedUser::WriteFile(XmlPath, c.Xml);
        // The time stamp catches a rewrite with identical text, which comparing the content alone
        // would not show.
        const auto stamp = std::filesystem::last_write_time(XmlPath);
        ReloadFileTypes(modified, true);
        EXPECT_FALSE(modified);
        // An unusable file fires no event and sets no id counter, unlike a file that does not
        // exist, for which both happen in the next test.
        EXPECT_EQ(Events, 0);
        EXPECT_EQ(Errors.size(), c.Reported ? 1u : 0u) << c.Xml;
        EXPECT_EQ(GetFileTypeByName("/p/a.zz", false), 0);
        EXPECT_EQ(GetFileTypeByName("/p/a.js", false), 11);
        EXPECT_FALSE(SharedStateObject()->Exists("NextRunCmdId"));
        EXPECT_EQ(Saved(), c.Xml);
        EXPECT_EQ(std::filesystem::last_write_time(XmlPath), stamp);
    }
    // Without ReportErrors the damaged file is dropped silently.
    Errors.clear();
    Load("<Config>", false);
    EXPECT_TRUE(Errors.empty());
}

// Without a file of the user's the loaded event still comes, with no commands and a document of
// its own: the debugger's back-ends add their default run commands there. Nothing is written
// unless a handler adds to it; then the file holds what it added.
TEST_F(FileTypesTest, MissingFileStillFiresTheEventAndWritesOnlyWhatHandlersAdd) {
    std::filesystem::remove(XmlPath);
    bool modified = true;
    ReloadFileTypes(modified, true);
    EXPECT_FALSE(modified);
    EXPECT_EQ(Events, 1);
    EXPECT_TRUE(Loaded.empty());
    EXPECT_TRUE(Errors.empty());
    // The counter is set even with no commands loaded, so that a handler can take its first id
    // from it.
    EXPECT_EQ(SharedStateObject()->GetMemberInteger("NextRunCmdId"), 1001);
    EXPECT_FALSE(std::filesystem::exists(XmlPath));
    EXPECT_EQ(GetFileTypeByName("/p/a.js", false), 11);

    OnLoaded = [](TCommandsLoadData& data) {
        ASSERT_TRUE(data.Root);
        EXPECT_STREQ(data.Root.name(), "Config");
        int32_t nextId = int32_t(SharedStateObject()->GetMemberInteger("NextRunCmdId"));
        // A null result means the command already exists. Modified is set only for a real
        // addition, and it is what makes the loader write the document out.
        if (AddDefaultRunCommand(data.Commands, nextId, data.Root, "node", "NodeJs", 11, true, "", ""))
            data.Modified = true;
    };
    ReloadFileTypes(modified, true);
    EXPECT_TRUE(modified);
    ASSERT_EQ(Loaded.size(), 1u);
    EXPECT_EQ(Loaded[0].Exe, "node");
    // The handler named only the type number 11; the element carries the registry's name for it.
    EXPECT_NE(Saved().find("<type name=\"js\">"), std::string::npos) << Saved();
    EXPECT_NE(Saved().find("exe=\"node\""), std::string::npos) << Saved();
}

TEST_F(FileTypesTest, UserTypeTakesTheHighlighterOfTheTypeListingItsWholeExtension) {
    Load(kUserTypes);
    EXPECT_EQ(GetHighlighterKindForFile("/p/f.AB"), 17) << "lua, not python of the type listing .abc";
    EXPECT_EQ(GetHighlighterKindForFile("/p/f.abc"), 9);
    EXPECT_EQ(GetHighlighterKindForFile("/p/f.js"), 6);
    // The extension is accepted with or without its dot and in mixed case.
    EXPECT_EQ(GetHighlighterKind(69, ".Ab"), 17);
    EXPECT_EQ(GetHighlighterKind(69, "ab"), 17);
    TFileTypeInfo info;
    // The number 69 is not enough to pick a user type, so the extension decides which entry is
    // returned.
    EXPECT_TRUE(FindFileTypeInfo(69, info, ".ab"));
    EXPECT_EQ(info.Name, "zzz");
    // ".a" is a prefix of both ".ab" and ".abc", but a partial match does not count.
    EXPECT_FALSE(FindFileTypeInfo(69, info, ".a"));
    EXPECT_FALSE(FindFileTypeInfo(69, info, ".xyz"));
    EXPECT_FALSE(FindFileTypeInfo(69, info, ""));
    // A failed lookup clears the record: it held "zzz" after the successful call above.
    EXPECT_EQ(info.Name, "");
}

TEST_F(FileTypesTest, LoadedHandlerMayAddADefaultRunCommand) {
    OnLoaded = [](TCommandsLoadData& data) {
        int32_t nextId = int32_t(SharedStateObject()->GetMemberInteger("NextRunCmdId"));
        if (AddDefaultRunCommand(data.Commands, nextId, data.Root, "deno", "Run with deno", 11, true, "", "run"))
            data.Modified = true;
        // AddDefaultRunCommand advances the caller's variable, not the shared counter. Without
        // storing it back the counter would stay at 1001, and the next command to take an id from
        // it would repeat the one just used.
        SharedStateObject()->SetMemberInteger("NextRunCmdId", nextId);
    };
    // Id 3 is valid and stays, so the true result comes from the handler's Modified alone.
    EXPECT_TRUE(Load("<Config><type name=\"js\"><command id=\"3\" exe=\"node\"/></type></Config>"));
    ASSERT_EQ(Loaded.size(), 2u);
    EXPECT_EQ(Loaded[1].Id, 1001);
    EXPECT_NE(Saved().find("<command exe=\"deno\" params=\"run\" caption=\"Run with deno\" console=\"1\" id=\"1001\""),
              std::string::npos)
        << Saved();
    EXPECT_EQ(SharedStateObject()->GetMemberInteger("NextRunCmdId"), 1002);
    // The next load finds the command: nothing is added twice.
    bool modified = true;
    ReloadFileTypes(modified, true);
    EXPECT_FALSE(modified);
    EXPECT_EQ(Loaded.size(), 2u);
}

// A worker queries without pause while the main thread swaps between two user files. A reload must
// replace the tables in one step; a reader that saw one being built would count a wrong number of
// entries or miss .js.
TEST_F(FileTypesTest, QueriesDuringReloadsSeeWholeTables) {
    const std::string a = "<Config><type name=\"alpha\" ext=\".qa\"/></Config>";
    const std::string b = "<Config><type name=\"beta\" ext=\".qb\"/><type name=\"js\" ext=\".qj\"/></Config>";
    // Loaded before the worker starts, so that its first query already finds one user type.
    Load(a);
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, queries{0};
    std::thread worker([&] {
        TFileTypeInfoArray infos;
        while (!done) {
            GetFileTypeInfos(infos);
            int alpha = 0, beta = 0;
            for (const TFileTypeInfo& i : infos) {
                alpha += i.Name == "alpha";
                beta += i.Name == "beta";
            }
            // Both files give 33 built-in entries plus one new type, since the js element in b
            // only adds an extension. A half-built or mixed table would show another size, or
            // alpha and beta both present or both absent.
            const bool whole = infos.size() == 34u && alpha + beta == 1;
            const uint8_t js = GetFileTypeByName("x.js", false);
            if (!whole || js != 11) ++mixed;
            ++queries;
        }
    });
    // Runs at least 200 reloads, and goes on until the worker has made 50 queries, so a worker
    // that is slow to start still overlaps with reloads.
    for (int i = 0; i < 200 || queries < 50; ++i) Load(i % 2 ? a : b);
    // Must be set before join, because the worker loops until it sees it.
    done = true;
    worker.join();
    EXPECT_EQ(mixed.load(), 0) << "of " << queries.load() << " queries";
}
