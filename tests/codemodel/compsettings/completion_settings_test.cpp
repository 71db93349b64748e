/*
 * Checks the completion settings helper, which maps names to types from ini files of the project,
 * the user and the program, after the entries a source file carries itself. A lookup walks
 * sections chosen by language, host and linked libraries; a write moves a name from its old line
 * to the line of its new type. The tests write the ini files first, because the helper reads them
 * on first use, and later changes need an explicit load, a timer tick or a new helper. Most checks
 * go through TypeOf or through the text left on disk.
 */
#include "comp_settings_fixture.h"

#include "codemodel/completion/completion_entries.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/type_library_list.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/libraries/lib_data.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/json_settings.h"
#include "foundation/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

class CompletionSettingsTest : public CompSettingsTest {
protected:
    // The type library list is shared by the whole process, so an index such as fsoIndex is valid
    // for one test.
    void TearDown() override {
        ClearTypeLibInfos();
        CompSettingsTest::TearDown();
    }
    static std::string FileText(const std::string& name) { return TIsolatedUser::ReadFile(name); }
};

TEST_F(CompletionSettingsTest, SectionHostKinds) {
    // The part after the colon decides the host, in any case, and an unknown one gives 0. A bare
    // section name can imply a host too: vbs alone gives 3, the same as wsh, while css gives 0.
    struct Case {
        const char* section;
        uint8_t host;
    } cases[] = {{"js:html", 1}, {"js:HTML", 1}, {"vbs:asp", 2}, {"js:wsh", 3}, {"js:nodejs", 4},
                 {"python:python", 5}, {"js:other", 0}, {"vbs", 3}, {"vbs_core", 3}, {"wsh", 3},
                 {"nodejs", 4}, {"html", 1}, {"python", 5}, {"TypeLib", 0}, {"css", 0}};
    for (const Case& c : cases) EXPECT_EQ(CodeCompSectionHostKind(c.section), c.host) << c.section;
}

TEST_F(CompletionSettingsTest, FormatOfTheLines) {
    TTypeLibInfo tl;
    tl.ProgID = "Scripting.FileSystemObject";
    int fsoIndex = AddTypeLibInfo(tl);
    // File parts such as lib/defs.js in the settings are relative to this folder, so it must be
    // set before the first lookup reads them.
    SetActiveProjectDir(Folder);
    TIsolatedUser::WriteFile(ProgramIni,
                             "[js]\n"
                             "Number=a, b\n"
                             "Pair=\"x,y\", z\n"
                             "Solo=\"p,q\"\n"
                             "ns:Mod:lib/defs.js=m\n"
                             "Fso:tl*Scripting.FileSystemObject=fso\n"
                             "Later:lib/later.js=later\n"
                             "Here:#=here\n");
    Write("lib/defs.js", "");
    IPtr<ILangsFileItems> items = Place("page.js");
    // Quotes keep a comma inside a name: Pair holds x,y and z, so x alone finds nothing. In
    // ns:Mod:lib/defs.js the last colon starts the reference and the type keeps its own colon. The
    // file lib/later.js does not exist yet, so that entry still shows its whole text as the type.
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {{"a", "Number"}, {"b", "Number"}, {"x,y", "Pair"}, {"z", "Pair"}, {"x", ""},
                 {"p,q", "Solo"},   {"m", "ns:Mod"},  {"fso", "Fso"},  {"here", "Here"}, {"later", "Later:lib/later.js"}};
    for (const Case& c : cases) EXPECT_EQ(TypeOf(c.name, items), c.type) << c.name;

    TLangsVarInfRec item;
    ASSERT_TRUE(H().FindEntryTypes("fso", item, 6, items));
    // The library reference leaves the type name and comes back as the index in the type library
    // list.
    EXPECT_EQ(item.TypeIndex(), fsoIndex);

    // "#" read from a settings file names no file; a file part names the file's model
    uint8_t level = 0;
    TCodeCompletionEntryTypeInfo entry;
    ASSERT_TRUE(H().ProgramFile->FindEntry("js", "here", level, entry, true));
    EXPECT_FALSE(entry.File);
    EXPECT_EQ(level, 4);
    ASSERT_TRUE(H().ProgramFile->FindEntry("js", "m", level, entry, true));
    ASSERT_TRUE(entry.File);
    EXPECT_EQ(entry.File->GetFileName(), Folder + "lib/defs.js");

    // the pending entry picks the file up once it exists
    ASSERT_TRUE(H().ProgramFile->FindEntry("js", "later", level, entry, true));
    EXPECT_TRUE(entry.Unresolved);
    // The settings file is not touched or reloaded here; the next lookup alone must retry the
    // reference and keep the result in the entry.
    Write("lib/later.js", "");
    EXPECT_EQ(TypeOf("later", items), "Later");
    ASSERT_TRUE(H().ProgramFile->FindEntry("js", "later", level, entry, true));
    ASSERT_TRUE(entry.File);
    EXPECT_EQ(entry.File->GetFileName(), Folder + "lib/later.js");
}

TEST_F(CompletionSettingsTest, OwnEntriesBindTheUsingFile) {
    IPtr<ILangsFileItems> items = Place("own.js");
    items->LoadCompletionEntries({"Doc:#=document"}, true);
    // The program file offers the same name under another type, so the result shows that the
    // file's own entries are asked first.
    TIsolatedUser::WriteFile(ProgramIni, "[js]\nOther=document\n");
    TLangsVarInfRec item;
    ASSERT_TRUE(H().FindEntryTypes("document", item, 6, items));
    EXPECT_EQ(item.TypeName, "Doc");
    // The marker tells where the type was found: 1 stands for the file's own entries, and
    // LookupOrder below covers 2 to 4.
    EXPECT_EQ(item.Marker(), 1);
    EXPECT_EQ(item.ValueType, vtObject);
    EXPECT_TRUE(item.Flags & 0x40);
}

TEST_F(CompletionSettingsTest, LinkedFileLoadsWithoutTheLock) {
    SetActiveProjectDir(Folder);
    TIsolatedUser::WriteFile(ProgramIni, "[js]\nDefs:lib/defs.js=d\n");
    Write("lib/defs.js", "");
    IPtr<ILangsFileItems> items = Place("filling.js");
    std::vector<std::string> loaded;
    // The hook is global, so the previous one is kept and put back before the final check.
    TLoadLinkedFileHook saved = LoadLinkedFileHook;
    // the load asks the helper again from another thread, as a parse on the checker would
    LoadLinkedFileHook = [&](const std::string& fileName, const IPtr<ILangsFileItems>& from, IPtr<ILangsFile>&, bool link,
                             bool, bool) {
        loaded.push_back(fileName);
        EXPECT_EQ(from.get(), items.get());
        EXPECT_TRUE(link);
        // The inner lookup reaches this hook as well. Without this return every load would start a
        // further thread and lookup, without end.
        if (loaded.size() > 1) return true;
        std::string inner;
        std::thread other([&] { H().FindEntryTypeName("d", inner, 6, items); });
        // Waiting here makes a held lock show: if the outer lookup kept the helper locked during
        // the load, the inner one could not finish and the test would hang. The wait also keeps
        // the two threads from changing the loaded list at the same time.
        other.join();
        EXPECT_EQ(inner, "Defs");
        return true;
    };
    int filler = 0;
    // Just the address counts: a filler that is set marks the file as being filled, which is when
    // linked files get loaded. It must be taken off before the local goes away.
    items->SetFiller(&filler);
    EXPECT_EQ(TypeOf("d", items), "Defs");
    items->SetFiller(nullptr);
    EXPECT_EQ(TypeOf("d", items), "Defs");  // no filler runs: nothing is loaded
    LoadLinkedFileHook = saved;
    // the outer lookup and the inner one each loaded the file
    EXPECT_EQ(loaded, (std::vector<std::string>{Folder + "lib/defs.js", Folder + "lib/defs.js"}));
}

TEST_F(CompletionSettingsTest, TypeFromAFileIsModuleQualifiedWithLibraryData) {
    SetActiveProjectDir(Folder);
    TIsolatedUser::WriteFile(ProgramIni, "[js]\nDefs:lib/defs.js=d\nPlain=p\n");
    Write("lib/defs.js", "");
    IPtr<ILangsFileItems> items = Place("qualified.js");
    TCustomLangLib lib;
    items->AddLib(&lib, true);
    ASSERT_TRUE(items->GetLibData());
    // With library data enabled, a type that comes from a file carries that file inside its name,
    // so the text must be decoded before it can be compared. The same lookup gives the bare Defs
    // once the data is disabled.
    items->GetLibData()->SetEnabled(true);
    TLangsVarInfRec item;
    ASSERT_TRUE(H().FindEntryTypes("d", item, 6, items));
    std::string name;
    IPtr<ILangsFile> file;
    ASSERT_TRUE(DecodeModuleRef(item.TypeName, name, file)) << item.TypeName;
    EXPECT_EQ(name, "Defs");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFileName(), Folder + "lib/defs.js");
    EXPECT_EQ(TypeOf("p", items), "Plain");  // no file: the plain type
    items->GetLibData()->SetEnabled(false);
    EXPECT_EQ(TypeOf("d", items), "Defs");
    // The library is declared after the items and so is destroyed before them; the items must let
    // go of it first.
    items->AddLib(nullptr, true);
}

TEST_F(CompletionSettingsTest, LookupOrder) {
    TIsolatedUser::WriteFile(ProgramIni,
                             "[js]\nProgType=shared, onlyProg, plain\n"
                             "[js_core]\nCoreType=core\n"
                             "[html]\nHtmlType=doc\n"
                             "[js:html]\nPageType=plain\n"
                             "[vbs]\nVbsType=fso\n"
                             "[TypeLib]\nTlType=fso\n");
    TIsolatedUser::WriteFile(UserIni, "[js]\nUserType=shared, onlyUser\n");
    // The name of the project file is known only once the helper exists. The other two files are
    // written before this call so that its first read sees them.
    H();
    TIsolatedUser::WriteFile(H().ProjectFile->FileName, "[js]\nProjType=shared\n");
    // The helper has already read its project file, so the new text needs a forced load.
    H().ProjectFile->Load(true);

    IPtr<ILangsFileItems> page = Place("page.js", 1);
    IPtr<ILangsFileItems> script = Place("script.vbs", 3);
    // Bit 3 restricts the place: of the sections filled here, it reads the host's and the
    // language's core section but not js or js:html.
    IPtr<ILangsFileItems> restricted = Place("restricted.js", 1, 1u << 3);
    // The source is 2 for the project, 3 for the user and 4 for the program file. All three files
    // hold shared, and the project wins. Within the program file plain stands in js and js:html,
    // and the narrower section wins. For a script host fso comes from TypeLib before vbs. An empty
    // type means that nothing is found.
    struct Case {
        const char* name;
        IPtr<ILangsFileItems> items;
        uint8_t language;
        const char* type;
        uint8_t source;
    } cases[] = {
        {"shared", page, 6, "ProjType", 2},     {"onlyUser", page, 6, "UserType", 3},
        {"onlyProg", page, 6, "ProgType", 4},   {"plain", page, 6, "PageType", 4},
        {"core", page, 6, "CoreType", 4},       {"doc", page, 6, "HtmlType", 4},
        {"fso", script, 5, "TlType", 4},        {"shared", restricted, 6, "", 0},
        {"core", restricted, 6, "CoreType", 4}, {"doc", restricted, 6, "HtmlType", 4},
        {"plain", restricted, 6, "", 0},        {"unknown", page, 6, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.items->GetFileName());
        TLangsVarInfRec item;
        bool found = H().FindEntryTypes(c.name, item, c.language, c.items);
        EXPECT_EQ(found, *c.type != 0);
        if (!found) continue;
        EXPECT_EQ(item.TypeName, c.type);
        EXPECT_EQ(item.Marker(), c.source);
        EXPECT_EQ(item.ValueType, vtObject);
        EXPECT_EQ(item.Flags & 0x40, 0x40u);
        // None of these types names a type library, so the index stays at -1.
        EXPECT_EQ(item.TypeIndex(), -1);
    }
    // names of a case-insensitive language match in any case
    EXPECT_EQ(TypeOf("FSO", script, 5), "TlType");
    // JavaScript names are matched by exact case, so the entry for shared does not answer.
    EXPECT_EQ(TypeOf("SHARED", page, 6), "");
}

TEST_F(CompletionSettingsTest, SectionsTheItemsListComeBeforeTheLanguages) {
    TIsolatedUser::WriteFile(ProgramIni,
                             "[js]\nPlain=$, both\n[jquery]\nJq=$, both\n[TypeLib]\nTl=both\n");
    // a library class of its own: a store lists each class once
    struct TJqLib : TCustomLangLib {} lib;
    // This text is the name of the settings section that the library brings along.
    lib.Text1 = "jquery";
    IPtr<ILangsFileItems> library = Place("jquery.js");
    library->AddLib(&lib, true);
    IPtr<ILangsFileItems> page = Place("uses.js"), script = Place("uses.wsf.js", 3);
    // The pages do not own the library; they get its section through the link to the items that
    // do.
    page->AddLinkedStoreLib(library);
    script->AddLinkedStoreLib(library);
    // Both names also stand in js, so the library's section must be asked earlier.
    EXPECT_EQ(TypeOf("$", page), "Jq");
    EXPECT_EQ(TypeOf("both", page), "Jq");
    // For host 3 TypeLib comes even before the library's section, so the same name gives Tl here
    // and Jq on the page.
    EXPECT_EQ(TypeOf("both", script), "Tl");
    // A file without the link falls back to the language's own section.
    EXPECT_EQ(TypeOf("$", Place("alone.js")), "Plain");
    library->AddLib(nullptr, true);
}

TEST_F(CompletionSettingsTest, SectionNamesFollowLanguageAndHost) {
    // The four slots hold the language and host pair, the language, the host and the language's
    // core section. A host without sections leaves slots 0 and 2 empty, so host 2 gives the same
    // names as host 0.
    struct Case {
        uint8_t language, host;
        const char* names[4];
    } cases[] = {
        {6, 0, {"", "js", "", "js_core"}},
        {6, 1, {"js:html", "js", "html", "js_core"}},
        {6, 2, {"", "js", "", "js_core"}},  // ASP has no section of its own
        {6, 3, {"js:wsh", "js", "wsh", "js_core"}},
        {5, 3, {"vbs:wsh", "vbs", "wsh", "vbs_core"}},
        {5, 4, {"vbs:nodejs", "vbs", "nodejs", "vbs_core"}},
        {6, 5, {"js:python", "js", "python", "js_core"}},
        {6, 0, {"", "js", "", "js_core"}},
    };
    // One helper serves all rows, so the last row also checks that the names left by host 5 are
    // emptied again on the way back to host 0.
    TCodeCompletionHelper& h = H();
    for (const Case& c : cases) {
        h.SetLanguage(c.language);
        h.SetHost(c.host);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(h.SectionNames[i], c.names[i]) << int(c.language) << "/" << int(c.host) << " [" << i << "]";
    }
}

TEST_F(CompletionSettingsTest, ALanguageChangeKeepsTheHostsPairSection) {
    TIsolatedUser::WriteFile(ProgramIni, "[js:html]\nJsPage=n\n[vbs:html]\nVbsPage=n\n");
    IPtr<ILangsFileItems> jsPage = Place("a.js", 1), vbsPage = Place("b.vbs", 1);
    // The host stays at 1 through these lookups and just the language changes. The pair name must
    // still be rebuilt each time, or the second lookup would read js:html and miss VbsPage.
    EXPECT_EQ(TypeOf("n", jsPage, 6), "JsPage");
    EXPECT_EQ(TypeOf("n", vbsPage, 5), "VbsPage");
    EXPECT_EQ(TypeOf("n", jsPage, 6), "JsPage");
    EXPECT_EQ(H().SectionNames[0], "js:html");
}

TEST_F(CompletionSettingsTest, WritingMovesNamesBetweenLines) {
    TIsolatedUser::WriteFile(UserIni, "[js]\nOld=n, keep\nOther=\"with,comma\"\n");
    IPtr<ILangsFileItems> items = Place("w.js");
    // Level 3 writes to the user file for a place outside the project. The name n leaves its old
    // line, so Old=n, keep becomes Old=keep and a line New=n is added.
    H().SetEntryType(3, items, 6, "New", "n", nullptr);
    EXPECT_EQ(TypeOf("n", items), "New");
    EXPECT_EQ(TypeOf("keep", items), "Old");
    // The line Other was not part of the change, and its quoted comma must still be read as one
    // name.
    EXPECT_EQ(TypeOf("with,comma", items), "Other");
    std::string text = FileText(UserIni);
    EXPECT_NE(text.find("Old=keep"), std::string::npos) << text;
    EXPECT_NE(text.find("New=n"), std::string::npos) << text;

    // the last name of a line takes the line with it; a quoted name keeps its quotes
    H().SetEntryType(3, items, 6, "New", "keep", nullptr);
    H().SetEntryType(3, items, 6, "Pair", "with,comma", nullptr);
    text = FileText(UserIni);
    EXPECT_EQ(text.find("Old="), std::string::npos) << text;
    EXPECT_NE(text.find("Pair=\"with,comma\""), std::string::npos) << text;
    EXPECT_EQ(TypeOf("with,comma", items), "Pair");
}

// What the writer joins, the reader splits back into the same names.
TEST(EntryNamesTest, JoinAndSplitRoundTrip) {
    const std::vector<std::vector<std::string>> cases = {
        {"plain"},           {"a,b"},          {"a\"b"},       {"\""},           {"a\"b,c\""},
        {" lead", "trail "}, {"  "},           {"\"q\""},     {"x", "a\"b", "y"}, {"\"\"", ",", "\",\""},
        {"tab\t"},          {"=", "a = b"},   {"é,ü"},
    };
    for (const auto& names : cases) {
        // The joined text itself is free to change; what must hold is that splitting it gives back
        // the same names, including outer blanks, lone quotes and names made of quotes or commas.
        std::string text = JoinEntryNames(names);
        EXPECT_EQ(SplitEntryNames(text), names) << text;
    }
    EXPECT_EQ(JoinEntryNames({"a", "b,c"}), "a, \"b,c\"") << "plain and comma names keep their old form";
    // An empty name and a name with a line break are refused, as a settings entry has to fit on
    // one line.
    EXPECT_THROW(JoinEntryNames({""}), Exception);
    EXPECT_THROW(JoinEntryNames({"two\nlines"}), Exception);
}

// A line holding a lone quote keeps its own name and the name moved onto it.
TEST_F(CompletionSettingsTest, ANameMovesOntoALineWithAQuote) {
    // Both values hold a quote that is not closed, as a person might type it, and must be read as
    // the plain name they show.
    for (const char* value : {"\"", "a\"b"}) {
        SCOPED_TRACE(value);
        TIsolatedUser::WriteFile(UserIni, std::string("[js]\nFz0T=") + value + "\n");
        // A helper reads its files once, so the second round needs a new one to see the rewritten
        // file.
        Helper.reset();
        IPtr<ILangsFileItems> items = Place("q.js");
        // The type is the one the line already has, so the name joins the existing line, which
        // forces the writer to put the odd name into a form it can read back.
        H().SetEntryType(3, items, 6, "Fz0T", "fz0n", nullptr);
        std::string spec;
        EXPECT_TRUE(H().UserFile->FindEntryLine("js", "fz0n", false, spec)) << FileText(UserIni);
        EXPECT_EQ(spec, "Fz0T");
        // The old name is looked up by its raw value, which shows that rewriting the line did not
        // alter or split it.
        EXPECT_TRUE(H().UserFile->FindEntryLine("js", value, false, spec)) << FileText(UserIni);
        EXPECT_EQ(TypeOf("fz0n", items), "Fz0T");
    }
}

// A line whose names are not moved stays byte for byte, quoted names and all.
TEST_F(CompletionSettingsTest, AQuotedLineStaysAsItWas) {
    // A doubled quote inside quotes stands for one quote, so the second name reads as q"x.
    const std::string quoted = "Num=\"a,b\", \"q\"\"x\"";
    TIsolatedUser::WriteFile(UserIni, "[js]\n" + quoted + "\nStr=s1\n");
    IPtr<ILangsFileItems> items = Place("k.js");
    EXPECT_EQ(TypeOf("q\"x", items), "Num");
    // This moves s1 from Str to a new line Bool, and Num takes no part in it.
    H().SetEntryType(3, items, 6, "Bool", "s1", nullptr);
    std::string text = FileText(UserIni);
    // The line breaks on both sides make the search match the whole line, so text added at either
    // end would fail it.
    EXPECT_NE(text.find("\n" + quoted + "\n"), std::string::npos) << text;
    EXPECT_EQ(TypeOf("s1", items), "Bool");
    // Moving a name off the quoted line keeps the other names as they were written.
    TIsolatedUser::WriteFile(UserIni, "[js]\nNum=\"a,b\", c\n");
    Helper.reset();
    items = Place("k2.js");
    H().SetEntryType(3, items, 6, "Other", "c", nullptr);
    text = FileText(UserIni);
    // Removing c takes its comma and blank along, while the quotes around a,b stay because the
    // name needs them.
    EXPECT_NE(text.find("\nNum=\"a,b\"\n"), std::string::npos) << text;
    EXPECT_EQ(TypeOf("a,b", items), "Num");
}

// A new type the file cannot hold is refused before anything is written.
TEST_F(CompletionSettingsTest, ARefusedChangeWritesNothing) {
    const std::string before = "[js]\nOld=n, keep\n";
    TIsolatedUser::WriteFile(UserIni, before);
    IPtr<ILangsFileItems> items = Place("r.js");
    // The name has a line break, which would spill into a second line of the ini file.
    EXPECT_THROW(H().UserFile->SetEntryType("New", "two\nlines", false, "js"), Exception);
    // An equals sign in the type would end the type too early when the line is read back.
    EXPECT_THROW(H().UserFile->SetEntryType("Bad=Type", "n", false, "js"), Exception);
    // The name n already belongs to Old, so a change that removed it first and failed afterwards
    // would leave a different text here.
    EXPECT_EQ(FileText(UserIni), before);
    EXPECT_EQ(TypeOf("n", items), "Old");
}

// The file may be edited by hand, so the writer has to find a line by its trimmed type and not by
// its exact text.
TEST_F(CompletionSettingsTest, WritingFindsALineWrittenWithBlanks) {
    TIsolatedUser::WriteFile(UserIni, "[js]\n  Spaced  =  s1 ,  s2  \n");
    IPtr<ILangsFileItems> items = Place("blanks.js");
    EXPECT_EQ(TypeOf("s1", items), "Spaced");
    H().SetEntryType(3, items, 6, "Moved", "s1", nullptr);
    EXPECT_EQ(TypeOf("s1", items), "Moved");
    EXPECT_EQ(TypeOf("s2", items), "Spaced");
    std::string spec;
    ASSERT_TRUE(H().UserFile->FindEntryLine("js", "s2", false, spec));
    // The type comes back without the blanks that stood around it in the file.
    EXPECT_EQ(spec, "Spaced");
    std::string text = FileText(UserIni);
    // Two searches are needed: the first finds the old line left in its blank-filled form, the
    // second a rewritten line that still starts with the moved name.
    EXPECT_EQ(text.find("s1 ,"), std::string::npos) << text;
    EXPECT_EQ(text.find("Spaced=s1"), std::string::npos) << text;
}

TEST_F(CompletionSettingsTest, WritingChoosesFileAndSection) {
    IPtr<ILangsFileItems> plain = Place("plain.js");
    // Bit 4 marks the file as part of the project, which sends a level 3 choice to the project
    // file instead of the user file.
    IPtr<ILangsFileItems> inProject = Place("proj.js", 0, 1u << 4);
    H().SetEntryType(3, inProject, 6, "ProjChoice", "p", nullptr);
    // A type library type goes to the user's TypeLib section even though this place belongs to the
    // project.
    H().SetEntryType(3, inProject, 6, "Dict:tl*Scripting.Dictionary", "d", nullptr);
    // Level 4 is the program file's number in lookups, yet the choice is written to the user file.
    H().SetEntryType(4, plain, 6, "UserChoice", "u", nullptr);
    // Level 2 names the project file directly, so it works for a place outside the project too.
    H().SetEntryType(2, plain, 6, "ProjLevel", "l", nullptr);
    // A level that is not known is dropped without an error and leaves both files as they were.
    H().SetEntryType(7, plain, 6, "Ignored", "i", nullptr);
    std::string project = FileText(H().ProjectFile->FileName), user = FileText(UserIni);
    EXPECT_NE(project.find("ProjChoice=p"), std::string::npos) << project;
    EXPECT_NE(project.find("ProjLevel=l"), std::string::npos) << project;
    EXPECT_NE(user.find("[TypeLib]\nDict:tl*Scripting.Dictionary=d"), std::string::npos) << user;
    EXPECT_NE(user.find("UserChoice=u"), std::string::npos) << user;
    EXPECT_EQ(user.find("Ignored"), std::string::npos);
    EXPECT_EQ(project.find("Ignored"), std::string::npos);
}

TEST_F(CompletionSettingsTest, WritingPicksTheSectionOfThePlace) {
    // Gives fso and fso2 a type from a type library, which the last two rows of the table depend
    // on.
    TIsolatedUser::WriteFile(ProgramIni, "[TypeLib]\nFso:tl*Scripting.FileSystemObject=fso, fso2\n");
    TCustomLangLib lib;
    lib.Text1 = "jquery";
    enum { kNone, kDefinition, kLibraryDefinition, kLib };
    // An ordinary file writes to its narrowest section, such as js:html for host 1. A definition
    // file or one with bit 3 writes to the host's section, a library definition to js_core, and a
    // file that owns a library to that library's section.
    struct Case {
        const char* file;
        uint8_t host;
        uint32_t flags;
        int extra;
        const char* name;
        const char* section;
    } cases[] = {
        {"a.js", 0, 0, kNone, "a", "js"},
        {"b.js", 1, 0, kNone, "b", "js:html"},
        {"c.js", 1, 0, kDefinition, "c", "html"},
        {"d.js", 1, 1u << 3, kNone, "d", "html"},
        {"e.js", 1, 0, kLibraryDefinition, "e", "js_core"},
        {"f.js", 1, 0, kLib, "f", "jquery"},
        // a name typed from a type library keeps its choice where the host looks it up
        {"g.js", 3, 0, kNone, "fso", "TypeLib"},
        // a host that never reads "TypeLib" gets the choice in its own section
        {"h.js", 0, 0, kNone, "fso2", "js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        IPtr<ILangsFileItems> items = Place(c.file, c.host, c.flags);
        IPtr<ILangsFile> file = items->GetFile();
        if (c.extra == kDefinition) file->SetDefinition(true);
        if (c.extra == kLibraryDefinition) file->SetLibraryDefinition(true);
        if (c.extra == kLib) items->AddLib(&lib, true);
        // The type is made from the name, as in T_a for a, so each row leaves its own line and
        // cannot pass on what an earlier row wrote.
        std::string type = std::string("T_") + c.name;
        H().SetEntryType(3, items, 6, type, c.name, nullptr);
        std::string spec;
        // Asks the user file for this exact section; a normal lookup would walk several sections
        // and hide a wrong choice.
        EXPECT_TRUE(H().UserFile->FindEntryLine(c.section, c.name, false, spec)) << FileText(UserIni);
        EXPECT_EQ(spec, type);
        // The library object is shared by the loop and is taken off the items again after its row.
        if (c.extra == kLib) items->AddLib(nullptr, true);
    }
    // the choice made in a script host file is the one its lookup finds
    EXPECT_EQ(TypeOf("fso", Place("g.js", 3)), "T_fso");
}

TEST_F(CompletionSettingsTest, RemovalReachesTheFilesOwnLanguageToo) {
    // a name removed while the caret stood in another language's block
    TIsolatedUser::WriteFile(UserIni, "[js]\nA=gone\n[vbs]\nB=gone\n[python]\nC=gone\n");
    IPtr<ILangsFileItems> items = Place("mixed.js");
    // Language 5 belongs to the block at the caret, while the file itself is JavaScript. An empty
    // type removes the name, and this reaches vbs and js but leaves python, which is neither of
    // the two.
    H().SetEntryType(3, items, 5, "", "gone", nullptr);
    std::string text = FileText(UserIni);
    EXPECT_EQ(text.find("A=gone"), std::string::npos) << text;
    EXPECT_EQ(text.find("B=gone"), std::string::npos) << text;
    EXPECT_NE(text.find("C=gone"), std::string::npos) << text;
}

TEST_F(CompletionSettingsTest, EmptyTypeRemovesTheNameEverywhere) {
    TIsolatedUser::WriteFile(UserIni, "[js]\nA=gone, stays\n[js_core]\nB=gone\n[html]\nC=gone\n[css]\nD=gone\n");
    IPtr<ILangsFileItems> items = Place("r.js", 1);
    // The removal covers the sections this place reads and not the whole file, so the name in css
    // stays.
    H().SetEntryType(3, items, 6, "", "gone", nullptr);
    std::string text = FileText(UserIni);
    // A page with host 1 also reads html, so the empty result shows that the line C is gone as
    // well.
    EXPECT_EQ(TypeOf("gone", items), "");
    // The line that lost one of its names keeps the other and its type.
    EXPECT_EQ(TypeOf("stays", items), "A");
    EXPECT_NE(text.find("D=gone"), std::string::npos) << text;  // another language's section
    EXPECT_EQ(text.find("B=gone"), std::string::npos) << text;
}

TEST_F(CompletionSettingsTest, ProjectSettingsComeAndGoWithTheProject) {
    IPtr<ILangsFileItems> items = Place("e.js");
    // The helper must exist before the event is fired, or nothing would be there to receive the
    // project's settings.
    H();
    TJSONConfig opened;
    // The project keeps the settings as the whole text of an ini file in a single string.
    opened.WriteString("/ini/codecompletion", "[js]\nFromProject=pn\n");
    FireAppEvent(19, &opened);
    EXPECT_EQ(TypeOf("pn", items), "FromProject");

    H().SetEntryType(2, items, 6, "Chosen", "c", nullptr);
    TJSONConfig saving;
    // Saving starts with another key open, so the helper must store its text from the root of the
    // config and not below the current key.
    saving.OpenKey("/elsewhere/deeper", true);
    FireAppEvent(16, &saving);
    // What is saved equals the text of the project file on disk, including the choice made after
    // the project was opened.
    EXPECT_EQ(saving.ReadString("ini/codecompletion", ""), FileText(H().ProjectFile->FileName));
    EXPECT_NE(saving.ReadString("/ini/codecompletion", "").find("Chosen=c"), std::string::npos);
}

TEST_F(CompletionSettingsTest, EditedUserFileReloadsAtTheNextTick) {
    TIsolatedUser::WriteFile(UserIni, "[js]\nBefore=t\n");
    IPtr<ILangsFileItems> items = Place("t.js");
    IPtr<ILangsFile> model = items->GetFile();
    EXPECT_EQ(TypeOf("t", items), "Before");
    // Clears the mark first, so that a mark seen after a tick can come only from that tick.
    model->SetModified(false);
    FireAppEvent(AppEventTimerTick, nullptr);
    EXPECT_FALSE(model->GetModified());  // nothing changed: no reparse

    TIsolatedUser::WriteFile(UserIni, "[js]\nAfter=t\n");
    // File dates count in days, so this is two seconds. The file is rewritten right after the
    // first write, and without the shift both dates could be equal and the change would go
    // unnoticed.
    SetFileDateTime(UserIni, GetFileDateTime(UserIni) + 2.0 / 86400.0);
    EXPECT_EQ(TypeOf("t", items), "Before");  // read at the tick, not at the lookup
    FireAppEvent(AppEventTimerTick, nullptr);
    EXPECT_EQ(TypeOf("t", items), "After");
    // The new settings can change the types in an open file, so the reload marks its model as
    // modified to have it parsed again.
    EXPECT_TRUE(model->GetModified());
}

TEST_F(CompletionSettingsTest, TickFromTheTimerThreadChecksOnTheMainThread) {
    TIsolatedUser::WriteFile(UserIni, "[js]\nBefore=t\n");
    IPtr<ILangsFileItems> items = Place("t.js");
    EXPECT_EQ(TypeOf("t", items), "Before");
    TIsolatedUser::WriteFile(UserIni, "[js]\nAfter=t\n");
    SetFileDateTime(UserIni, GetFileDateTime(UserIni) + 2.0 / 86400.0);
    std::atomic<bool> queued{false};
    // The hook runs when work is queued for the main thread. Waiting for the flag ensures that the
    // check is in the queue before the test goes on.
    SetWakeMainThreadHook([&] { queued = true; });
    std::thread timer([] { FireAppEvent(AppEventTimerTick, nullptr); });
    while (!queued) std::this_thread::yield();
    EXPECT_EQ(TypeOf("t", items), "Before");  // not yet: the check waits for the main thread
    // Runs the queued check on this thread. Joining the timer comes afterwards, so the test cannot
    // hang should the tick wait for the main thread.
    CheckSynchronize(1000);
    timer.join();
    EXPECT_EQ(TypeOf("t", items), "After");

    // a check still queued when the helper goes away finds it gone
    TIsolatedUser::WriteFile(UserIni, "[js]\nThird=t\n");
    // Four seconds instead of two keep this date apart from the one the helper has already seen.
    SetFileDateTime(UserIni, GetFileDateTime(UserIni) + 4.0 / 86400.0);
    // The flag is still set from the first round and would end the next wait too early.
    queued = false;
    std::thread late([] { FireAppEvent(AppEventTimerTick, nullptr); });
    while (!queued) std::this_thread::yield();
    Helper.reset();
    CheckSynchronize(1000);
    late.join();
    // The hook refers to the local flag, so it must be removed before the test returns.
    SetWakeMainThreadHook(nullptr);
}

TEST_F(CompletionSettingsTest, FilesAndTheirPlaces) {
    H();
    EXPECT_EQ(H().ProgramFile->FileName, ProgramIni);
    EXPECT_EQ(H().UserFile->FileName, UserIni);
    // A copy of the name is needed, as the helper that owns the file is destroyed further down.
    std::string project = H().ProjectFile->FileName;
    EXPECT_TRUE(FileNameStartsWith(IncludeTrailingPathDelimiter(GetTempDir()), project)) << project;
    EXPECT_EQ(GetFileName(project).rfind("codecomp", 0), 0u);
    // The project file is created on disk along with the helper, even when no project is open.
    EXPECT_TRUE(CheckFileExists(project));
    // a second helper gets the next free name
    TCodeCompletionHelper other;
    other.EnsureFiles();
    EXPECT_NE(other.ProjectFile->FileName, project);
    Helper.reset();
    // The helper deletes its temporary file when it goes away. H() must not be called after this,
    // since it would make a new helper and a new file.
    EXPECT_FALSE(CheckFileExists(project));

    std::string custom = User.Tmp.Path() + "/custom.ini";
    TIsolatedUser::WriteFile(custom, "[js]\nCustom=x\n");
    // The user file is switched on a helper that has already read its files, so the new file must
    // be read without making another helper.
    other.SetUserFileName(custom);
    std::string name;
    other.GetUserFileName(name);
    EXPECT_EQ(name, custom);
    std::string type;
    EXPECT_TRUE(other.FindEntryTypeName("x", type, 6, Place("c.js")));
    EXPECT_EQ(type, "Custom");
}

}  // namespace
