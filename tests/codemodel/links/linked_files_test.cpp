// Linked files: a referenced file gets its model, is parsed when it needs it and is linked into the
// referencing items; a page's fill links the host's definition files; files linked by type.
#include "codemodel/links/linked_files_by_type.h"
#include "codemodel/parsing/parse_fixture.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/project_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"

#include <filesystem>

using namespace orvik;
using namespace orvik::test;

namespace {

// Models here are linked through three doors: Cache->LoadLinkedFile for one named file, a page's
// fill or LinkHostLibraryFiles for the definition files of a host, and the by-type list for files
// attached by file type and host kind. A test makes models with Model, runs the linking on the
// checker, then reads the resulting records with Links, while Fill tells which files were parsed.
// The program folder, the global procedures, the by-type list and the active project outlive a
// single test, so SetUp and TearDown set and restore them.
class LinkLoaderTest : public ParseTest {
protected:
    // The old program folder is saved before it is replaced, so TearDown can put it back. The
    // checker starts last and so sees the temporary folder from its first task on.
    void SetUp() override {
        ParseTest::SetUp();
        FOldProgramFolder = GetProgramFolder();
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        StartChecker();
    }
    // The shared state is undone before the base class takes its own part down. Two tests register
    // a procedure for virtual.js; removing it here also covers a test that leaves early at a
    // failed ASSERT.
    void TearDown() override {
        FreeLinkedFilesByFileTypeList();
        GetLangsGlobalProcs()->SetFileProc(Folder + "virtual.js", nullptr);
        SetActiveProject(nullptr);
        SetProgramFolder(FOldProgramFolder);
        ParseTest::TearDown();
    }
    // LoadLinkedFile run on the checker, where parses run at once.
    IPtr<ILangsFile> Link(const std::string& name, const IPtr<ILangsFile>& from, bool linkItems = true,
                          bool noParse = false, bool withLibs = false) {
        // Starts null, so a refused link comes back as a null pointer. The lambda writes to this
        // local by reference, which relies on Run returning after the work is done.
        IPtr<ILangsFile> file;
        Checker->Run([&] { Cache->LoadLinkedFile(name, Items(from), file, linkItems, noParse, withLibs); });
        return file;
    }
    // Gives the linked models in the order of the link records and skips records in another state.
    // The raw pointers serve to compare identity; the caller's own references keep the models
    // alive.
    static std::vector<ILangsFile*> Links(const IPtr<ILangsFile>& f) {
        std::vector<ILangsFile*> r;
        for (const TLangsLinkedFileRec& e : Items(f)->GetLinkedFiles())
            if (e.State == TLinkedFileState::Linked) r.push_back(e.File.get());
        return r;
    }
    // A model as it is after a fill: up to date, nothing to parse.
    static IPtr<ILangsFile> Filled(const IPtr<ILangsFile>& f) {
        // The fill time is what keeps a later Link from parsing this model. A model straight from
        // Model has none and is parsed at its first link.
        f->SetFillTime(46000.5);
        return f;
    }
    std::string FOldProgramFolder;
};

// The file's own path is refused in both spellings, with one slash and with two, so the comparison
// does not go by the raw text. An empty name gives null as well.
TEST_F(LinkLoaderTest, AFileDoesNotLinkItself) {
    IPtr<ILangsFile> a = Model("a.js");
    EXPECT_FALSE(Link(Folder + "a.js", a));
    EXPECT_FALSE(Link(User.Tmp.Path() + "/src//a.js", a));
    EXPECT_TRUE(Links(a).empty());
    EXPECT_FALSE(Link("", a));
}

// Both spellings lead to the model that already exists for b.js, and the second link adds no
// second record: Links(a) still holds one entry.
TEST_F(LinkLoaderTest, DoubledSlashesLinkOneModel) {
    IPtr<ILangsFile> a = Model("a.js");
    IPtr<ILangsFile> b = Model("b.js");
    IPtr<ILangsFile> viaDouble = Link(User.Tmp.Path() + "/src//b.js", a);
    IPtr<ILangsFile> viaSingle = Link(Folder + "b.js", a);
    EXPECT_EQ(viaDouble.get(), b.get());
    EXPECT_EQ(viaSingle.get(), b.get());
    EXPECT_EQ(Links(a), std::vector<ILangsFile*>{b.get()});
}

// A path with no file behind it gives null and leaves nothing in the cache. With a procedure
// registered for such a path, the link makes a model and the procedure, not the parser, supplies
// its items, hence the fill count of 0.
TEST_F(LinkLoaderTest, MissingFilesAreLinkedOnlyWithAGlobalProcedure) {
    IPtr<ILangsFile> a = Model("a.js");
    EXPECT_FALSE(Link(Folder + "missing.js", a));
    IPtr<ILangsFile> none;
    EXPECT_FALSE(Cache->FindFile(Folder + "missing.js", none)) << "no model is made for it";
    // Has to be registered before the link below, since the registration is what makes the missing
    // path linkable.
    GetLangsGlobalProcs()->SetFileProc(Folder + "virtual.js", [](const IPtr<ILangsFileItems>& items) {
        items->AddItem("fromProc", -1, nullptr, ikVar);
    });
    IPtr<ILangsFile> v = Link(Folder + "virtual.js", a);
    ASSERT_TRUE(v);
    int32_t index;
    EXPECT_TRUE(Items(v)->FindItem("fromProc", true, index, -1)) << "the procedure filled it";
    EXPECT_EQ(Links(a), std::vector<ILangsFile*>{v.get()});
    EXPECT_EQ(Fill.Count(), 0) << "nothing was parsed";
}

// Three steps on one referencing file: b is filled and is linked without a parse, c is changed but
// linked with NoParse, then c is linked again and parsed. The second link of c adds no record, so
// Links(a) ends as b, c.
TEST_F(LinkLoaderTest, UnchangedFilesAreNotParsedChangedOnesAre) {
    IPtr<ILangsFile> a = Model("a.js");
    IPtr<ILangsFile> b = Filled(Model("b.js"));
    EXPECT_EQ(Link(Folder + "b.js", a).get(), b.get());
    EXPECT_EQ(Fill.Count(), 0);
    IPtr<ILangsFile> c = Model("c.js");
    c->SetChanged(true);
    // NoParse only puts the parse off. The file still counts as needing one, which the next plain
    // Link of c.js carries out.
    EXPECT_EQ(Link(Folder + "c.js", a, true, true).get(), c.get());
    EXPECT_EQ(Fill.Count(), 0) << "NoParse";
    EXPECT_EQ(Link(Folder + "c.js", a).get(), c.get());
    EXPECT_EQ(FilledNames(), std::vector<std::string>{"c.js"});
    EXPECT_EQ(Links(a), (std::vector<ILangsFile*>{b.get(), c.get()}));
}

TEST_F(LinkLoaderTest, AFileNeverFilledIsParsedWhenFirstLinked) {
    IPtr<ILangsFile> a = Model("a.js");
    IPtr<ILangsFile> fresh = Model("fresh.js");
    // Rules out the change mark as the cause of the parse below; what triggers it is that the
    // model has not been filled yet.
    ASSERT_FALSE(fresh->GetChanged()) << "a new model is not marked changed";
    EXPECT_EQ(Link(Folder + "fresh.js", a, true, true).get(), fresh.get());
    EXPECT_EQ(Fill.Count(), 0) << "NoParse";
    EXPECT_EQ(Link(Folder + "fresh.js", a).get(), fresh.get());
    EXPECT_EQ(FilledNames(), std::vector<std::string>{"fresh.js"});
    EXPECT_EQ(Link(Folder + "fresh.js", a).get(), fresh.get());
    EXPECT_EQ(Fill.Count(), 1) << "filled once, then up to date";

    // The fill count stands at 1 from fresh.js. The first link of broken.js tries a fill and
    // raises it to 2, the second leaves it there, though both return the model.
    IPtr<ILangsFile> broken = Model("broken.js");
    Fill.Throw = true;
    EXPECT_EQ(Link(Folder + "broken.js", a).get(), broken.get());
    EXPECT_EQ(Link(Folder + "broken.js", a).get(), broken.get());
    Fill.Throw = false;
    EXPECT_EQ(Fill.Count(), 2) << "a failed fill is not tried at every link";
}

TEST_F(LinkLoaderTest, AGlobalFileIsFilledWhenFirstLinked) {
    // A registered name that is no file and has no type: its new model gets no change mark.
    const std::string name = "Linked Global";
    // Counts the calls of the procedure, because Fill counts parses and stays at 0 for a file that
    // a procedure fills.
    int runs = 0;
    GetLangsGlobalProcs()->SetFileProc(name, [&runs](const IPtr<ILangsFileItems>& items) {
        ++runs;
        items->AddItem("fromGlobal", -1, nullptr, ikVar);
    });
    IPtr<ILangsFile> a = Model("a.js");
    IPtr<ILangsFile> g = Link(name, a);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->GetChanged());
    int32_t index;
    EXPECT_TRUE(Items(g)->FindItem("fromGlobal", true, index, -1));
    // A second referencing file gets the same model, so the single run holds across files and not
    // just for repeated links from a.js.
    IPtr<ILangsFile> b = Model("b.js");
    EXPECT_EQ(Link(name, b).get(), g.get());
    EXPECT_EQ(runs, 1) << "a filled global file is not filled again";
    EXPECT_EQ(Fill.Count(), 0);
    // TearDown removes the procedure of virtual.js but not this one. It refers to the local
    // variable runs, so it must be gone before the test returns.
    GetLangsGlobalProcs()->SetFileProc(name, nullptr);
}

// The fill throws while the link is being made, yet the caller gets the model and the record
// stays: a link does not depend on a successful parse.
TEST_F(LinkLoaderTest, AFileThatFailsToParseKeepsItsLink) {
    IPtr<ILangsFile> a = Model("a.js");
    IPtr<ILangsFile> b = Model("b.js");
    b->SetChanged(true);
    Fill.Throw = true;
    EXPECT_EQ(Link(Folder + "b.js", a).get(), b.get());
    Fill.Throw = false;
    EXPECT_EQ(Links(a), std::vector<ILangsFile*>{b.get()});
}

// With linkItems off, a gets b alone. With it on, d also gets the link to c that b holds, and the
// expected order c, b shows that the copied links go in ahead of the linked file itself.
TEST_F(LinkLoaderTest, LinkItemsCopiesTheLinksOfTheLinkedFile) {
    IPtr<ILangsFile> a = Model("a.js");
    IPtr<ILangsFile> b = Filled(Model("b.js"));
    IPtr<ILangsFile> c = Model("c.js");
    Items(b)->LinkFile(c, false);
    Link(Folder + "b.js", a, false);
    EXPECT_EQ(Links(a), std::vector<ILangsFile*>{b.get()});
    IPtr<ILangsFile> d = Model("d.js");
    Link(Folder + "b.js", d, true);
    EXPECT_EQ(Links(d), (std::vector<ILangsFile*>{c.get(), b.get()}));
}

// Here links travel from the referencing file into the linked one. The chain files of a hold lib,
// so b receives lib and also libdep.js, which lib links; def.js is linked by lib too but is left
// out because it was marked as a definition file.
TEST_F(LinkLoaderTest, WithLibsCopiesTheLibraryLinksCounted) {
    IPtr<ILangsFile> a = Model("a.js");
    IPtr<ILangsFile> lib = Model("lib.js");
    IPtr<ILangsFile> libDep = Model("libdep.js");
    IPtr<ILangsFile> def = Model("def.js");
    MarkDefinitionFile(def, 90);
    Items(lib)->LinkFile(libDep, false);
    Items(lib)->LinkFile(def, false);
    Items(a)->GetChainFiles()->Add(IPtr<IInterface>(lib.get()));
    IPtr<ILangsFile> b = Filled(Model("b.js"));
    // linkItems is off and NoParse is on, so the records checked below on b come from the library
    // copy and not from a parse.
    EXPECT_EQ(Link(Folder + "b.js", a, false, true, true).get(), b.get());
    TLangsLinkedFileRec rec;
    ASSERT_TRUE(Items(b)->GetLinkedFileRec(lib, rec));
    EXPECT_EQ(rec.ExplicitCount, 1);
    ASSERT_TRUE(Items(b)->GetLinkedFileRec(libDep, rec));
    EXPECT_EQ(rec.ExplicitCount, 1) << "copied counted";
    EXPECT_FALSE(Items(b)->IsFileLinked(def)) << "a counted copy skips definition files";
    EXPECT_TRUE(b->GetChanged()) << "an up-to-date file that gets a new library link is marked changed";
}

TEST_F(LinkLoaderTest, AWebPageFillLinksTheHostFilesCssNothing) {
    std::string data = GetDataFolder();
    // Both definition files are written before the fill, since a path without a file or procedure
    // would not be linked.
    TIsolatedUser::WriteFile(data + "DOM.js", "var document;");
    TIsolatedUser::WriteFile(data + "HTML.js", "var HTMLElement;");
    IPtr<ILangsFile> page = Model("index.html");
    ASSERT_EQ(page->GetFileType(), 3);
    ASSERT_EQ(page->GetHostKind(), 1);
    IPtr<ILangsFile> css = Model("site.css");
    ASSERT_EQ(css->GetFileType(), 9);
    // The style sheet gets the host kind of the page, so the different outcome cannot be put down
    // to the host and must come from the file type.
    css->SetHostKind(1);
    for (const IPtr<ILangsFile>& f : {page, css}) {
        f->SetChanged(true);
        Checker->Run([&] { ParseFileItems(f, 0, nullptr, nullptr); });
    }
    // Names are compared rather than pointers because the fill itself makes these two models.
    // Their order counts too: DOM.js before HTML.js.
    std::vector<std::string> names;
    for (ILangsFile* f : Links(page)) names.push_back(f->GetFileName());
    EXPECT_EQ(names, (std::vector<std::string>{data + "DOM.js", data + "HTML.js"}));
    EXPECT_TRUE(Links(css).empty());
}

TEST_F(LinkLoaderTest, OtherHostsLinkTheirGlobalDefinitionFiles) {
    std::string def = Write("wsh.js", "var WScript;");
    // The object stored with the name is the host kind the file belongs to. Kind 3 matches run.vbs
    // below, while other.js with kind 4 gets nothing.
    GetGlobalFilesList()->Locked()->AddObject(def, IntToObj(3));
    IPtr<ILangsFile> script = Model("run.vbs");
    script->SetHostKind(3);
    IPtr<ILangsFile> other = Model("other.js");
    other->SetHostKind(4);
    Checker->Run([&] {
        Cache->LinkHostLibraryFiles(Items(script), 0);
        Cache->LinkHostLibraryFiles(Items(other), 0);
    });
    // The list is shared, so it is emptied ahead of the ASSERT, which would leave the test at once
    // if it failed.
    GetGlobalFilesList()->Locked()->Clear();
    ASSERT_EQ(Links(script).size(), 1u);
    EXPECT_EQ(Links(script)[0]->GetFileName(), def);
    EXPECT_TRUE(Links(other).empty());
    IPtr<ILangsFile> skipped = Model("skip.vbs");
    skipped->SetHostKind(3);
    Checker->Run([&] { Cache->LinkHostLibraryFiles(Items(skipped), 0x4); });
    EXPECT_TRUE(Links(skipped).empty()) << "flag bit 2";
}

// Unlike a linked path without a file, this model is given a text. Its fill therefore goes through
// the parser, as FilledNames shows, and the procedure adds its item in the same fill.
TEST_F(LinkLoaderTest, AFillRunsTheGlobalProcedureOfItsFile) {
    GetLangsGlobalProcs()->SetFileProc(Folder + "virtual.js", [](const IPtr<ILangsFileItems>& items) {
        items->AddItem("fromProc", -1, nullptr, ikVar);
    });
    IPtr<ILangsFile> v = Model("virtual.js", "var own;");
    v->SetChanged(true);
    Checker->Run([&] { ParseFileItems(v, 0, nullptr, nullptr); });
    ASSERT_EQ(FilledNames(), std::vector<std::string>{"virtual.js"});
    int32_t index;
    EXPECT_TRUE(Items(v)->FindItem("fromProc", true, index, -1));
}

// ---- files linked by type ----

TEST_F(LinkLoaderTest, ByTypeEntriesAreUniqueInvalidateTheProjectAndEndWithIt) {
    // AddLinkedFile returns the index of the new entry, or -1 when it adds none. The calls below
    // give 0 for the first entry, -1 for the equal one and for null, and 1 for the one with
    // another host kind.
    IPtr<ILangsFile> shared = Model("shared.js");
    IPtr<ILangsFile> inProject = Model("p.js");
    // Bit 4 puts the model in the project. The model o.js goes without it and must come out
    // unmarked, although its name has the same extension.
    inProject->SetFlag(4, true);
    IPtr<ILangsFile> outside = Model("o.js");
    uint8_t type = inProject->GetFileType(), host = inProject->GetHostKind();
    TLinkedFilesByFileTypeList* list = GetLinkedFilesByFileTypeList();
    EXPECT_EQ(list, GetLinkedFilesByFileTypeList());
    EXPECT_EQ(list->AddLinkedFile(shared, type, host), 0);
    EXPECT_TRUE(inProject->GetModified()) << "the project's models of that type get the full mark";
    EXPECT_FALSE(outside->GetModified());
    EXPECT_EQ(list->AddLinkedFileByName(Folder + "shared.js", type, host), -1) << "an equal entry exists";
    EXPECT_EQ(list->AddLinkedFile(nullptr, type, host), -1);
    // File and type are the same as in the first entry, so the host kind has to be part of what
    // makes an entry unique.
    EXPECT_EQ(list->AddLinkedFile(shared, type, uint8_t(host + 1)), 1);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetEntries()[0].Language, shared->GetHighlighterKind());

    // Of the two entries for shared.js, the first fits this model's type and host, and one link
    // results. The .html model fits neither, and ApplyLinkedFiles reports that by returning false.
    IPtr<ILangsFile> target = Model("t.js");
    Checker->Run([&] { EXPECT_TRUE(list->ApplyLinkedFiles(Items(target))); });
    EXPECT_EQ(Links(target), std::vector<ILangsFile*>{shared.get()});
    IPtr<ILangsFile> page = Model("x.html");
    Checker->Run([&] { EXPECT_FALSE(list->ApplyLinkedFiles(Items(page))); });

    // The closing event alone empties the list; the test makes no call to remove entries.
    FireAppEvent(AppEventProjectClosing, nullptr);
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(LinkLoaderTest, RemovingWithUnlinkDropsTheLinks) {
    IPtr<ILangsFile> shared = Model("shared.js");
    IPtr<ILangsFile> a = Model("a.js");
    IPtr<ILangsFile> b = Model("b.js");
    TLinkedFilesByFileTypeList* list = GetLinkedFilesByFileTypeList();
    list->AddLinkedFile(shared, a->GetFileType(), a->GetHostKind());
    Checker->Run([&] {
        list->ApplyLinkedFiles(Items(a));
        list->ApplyLinkedFiles(Items(b));
    });
    ASSERT_TRUE(Items(a)->IsFileLinked(shared));
    // Both marks are cleared so that the checks at the end can see them set by the removal and not
    // left over from the linking.
    a->SetChanged(false);
    b->SetChanged(false);
    list->RemoveLinkedFileByName(Folder + "shared.js", false);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(Items(a)->IsFileLinked(shared)) << "without Unlink the links stay";
    // This entry has fixed numbers, not the type and host kind of a.js. Removing it with Unlink
    // still takes the link from both models, so the unlinking goes by the linked file.
    list->AddLinkedFile(shared, 99, 0);
    list->RemoveLinkedFile(shared, true);
    EXPECT_FALSE(Items(a)->IsFileLinked(shared));
    EXPECT_FALSE(Items(b)->IsFileLinked(shared));
    EXPECT_TRUE(a->GetChanged());
    EXPECT_TRUE(b->GetChanged());
}

}  // namespace
