// The recheck queue: which models ask the checker to parse again (bit 2) or to attach their
// standard libraries again (bit 1), where they are queued, and what the checker pops; and the
// stale links of a library whose files went away.
#include "codemodel/jslibs/js_library.h"
#include "codemodel/projects/maintenance_fixture.h"
#include "foundation/files/files.h"

#include <filesystem>

using namespace orvik;
using namespace orvik::test;

namespace {

// Prepares models by their project bit (4), held bit (12) and change mark, passes them to
// Cache->CheckFileLibraries, then reads back bits 1 and 2 and the order of Cache->RecheckQueue.
// The bits say what is wanted and the queue says when: PopRecheckFile starts at the front and
// drops entries whose bits are both clear. The last test leaves the queue aside and watches which
// link records remain when another file of a library is linked.
class RecheckQueueTest : public MaintenanceTest {
protected:
    // A model of the project (bit 4), marked changed.
    IPtr<ILangsFile> ProjectFile(const std::string& relative) {
        // Membership is set by hand, so a test can have project files without calling OpenProject.
        IPtr<ILangsFile> f = Filled(Root + relative);
        f->SetFlag(4, true);
        f->SetChanged(true);
        return f;
    }
    // A copy of the queue with index 0 as the front, where PopRecheckFile starts. The entries are
    // plain interfaces, so each is cast back to a file to compare it with the models of the test.
    std::vector<ILangsFile*> Queue() {
        std::vector<ILangsFile*> r;
        for (const IPtr<IInterface>& i : Cache->RecheckQueue->ToArray()) r.push_back(dynamic_cast<ILangsFile*>(i.get()));
        return r;
    }
};

TEST_F(RecheckQueueTest, WhichBitsAreSet) {
    // Bit 2 needs the change mark in these rows. A changed page or style sheet of the project gets
    // it as it is, a script only when it is held as well: app.js does not, held.js does. A
    // gulpfile is left out even when held, in either letter case, and open.js is held but lies
    // outside the project.
    struct Case {
        const char* name;
        bool inProject, held, changed;
        // Bit 1 does not depend on the change mark: page2.html and data.json get it unchanged. It
        // takes a project file or a held one, so free.js gets nothing, and run.vbs stays without
        // it although it is in the project.
        bool bit2, bit1;
    } cases[] = {
        {"page.html", true, false, true, true, true},
        {"page2.html", true, false, false, false, true},
        {"style.css", true, false, true, true, true},
        {"app.js", true, false, true, false, true},
        {"held.js", true, true, true, true, true},
        {"gulpfile.js", true, true, true, false, true},
        {"GulpFile.JS", true, true, true, false, true},
        {"free.js", false, false, true, false, false},
        {"open.js", false, true, true, false, true},
        {"data.json", true, false, false, false, true},
        {"run.vbs", true, false, true, false, false},
    };
    for (const Case& c : cases) {
        IPtr<ILangsFile> f = Filled(Root + c.name);
        // Both bits are written in each row, also when false, so the outcome does not rest on what
        // a new model starts with.
        f->SetFlag(4, c.inProject);
        f->SetFlag(12, c.held);
        f->SetChanged(c.changed);
        Cache->CheckFileLibraries(f, false);
        EXPECT_EQ(f->HasFlag(2), c.bit2) << c.name;
        EXPECT_EQ(f->HasFlag(1), c.bit1) << c.name;
        // A model must be in the queue exactly when at least one bit is set; IndexOf gives a
        // negative number for one that is not.
        EXPECT_EQ(Cache->RecheckQueue->IndexOf(IPtr<IInterface>(f.get())) >= 0, c.bit1 || c.bit2) << c.name;
    }
}

TEST_F(RecheckQueueTest, PlaceInTheQueue) {
    IPtr<ILangsFile> first = ProjectFile("first.js");
    Cache->CheckFileLibraries(first, false);
    EXPECT_EQ(Queue(), std::vector<ILangsFile*>{first.get()}) << "an empty queue: index 0";
    IPtr<ILangsFile> second = ProjectFile("second.js");
    IPtr<ILangsFile> third = ProjectFile("third.js");
    // New project entries go in at index 1. Second makes it first, second; then third takes index
    // 1 and pushes second back, which gives first, third, second.
    Cache->CheckFileLibraries(second, false);
    Cache->CheckFileLibraries(third, false);
    EXPECT_EQ(Queue(), (std::vector<ILangsFile*>{first.get(), third.get(), second.get()}))
        << "project files go behind the entry being worked on";
    IPtr<ILangsFile> outside = Filled(User.Tmp.Path() + "/other/o.js");
    // Held but outside the project: the opposite of the models from ProjectFile, to show that the
    // held bit alone earns the same place in the queue.
    outside->SetFlag(12, true);
    outside->SetFlag(4, false);
    IPtr<ILangsFile> free = Filled(User.Tmp.Path() + "/other/f.css");
    free->SetFlag(4, false);
    Cache->CheckFileLibraries(free, false);
    EXPECT_EQ(Queue().size(), 3u) << "a file neither in the project nor held is not queued";
    // A held file counts as a project file; a file that only gets bits by force goes to the front.
    Cache->CheckFileLibraries(outside, false);
    // Index 1 again, so the queue is now first, outside, third, second.
    EXPECT_EQ(Queue()[1], outside.get());
    // Second is already queued at the end. Forcing it moves that entry to the front instead of
    // adding another, so the size stays at 4.
    Cache->CheckFileLibraries(second, true);
    EXPECT_EQ(Queue()[0], second.get()) << "forced: the front";
    EXPECT_EQ(Queue().size(), 4u) << "queued once";
}

// Forcing puts each file at the front, so queueing a, b, c leaves them in reverse order. The pop
// then meets c first, drops it because both bits are clear, and returns b, which leaves a alone.
TEST_F(RecheckQueueTest, PopDropsEntriesWhoseBitsWereCleared) {
    IPtr<ILangsFile> a = ProjectFile("a.js");
    IPtr<ILangsFile> b = ProjectFile("b.html");
    IPtr<ILangsFile> c = ProjectFile("c.css");
    for (const IPtr<ILangsFile>& f : {a, b, c}) Cache->CheckFileLibraries(f, true);
    EXPECT_EQ(Queue(), (std::vector<ILangsFile*>{c.get(), b.get(), a.get()}));
    c->SetFlag(1, false);
    c->SetFlag(2, false);
    b->SetFlag(1, false);  // bit 2 still asks
    IPtr<ILangsFile> popped;
    ASSERT_TRUE(Cache->PopRecheckFile(popped));
    EXPECT_EQ(popped.get(), b.get());
    EXPECT_EQ(Queue(), std::vector<ILangsFile*>{a.get()});
    // Bit 1 was the one request of this unheld script, so nothing is left to pop. The failed pop
    // also sets popped to null, though it still held b from the call before.
    a->SetFlag(1, false);
    EXPECT_FALSE(Cache->PopRecheckFile(popped));
    EXPECT_FALSE(popped);
    EXPECT_FALSE(Cache->HasRecheckFiles());
    Cache->CheckFileLibraries(b, false);
    EXPECT_TRUE(Cache->HasRecheckFiles());
    Cache->ClearRecheckQueue();
    EXPECT_FALSE(Cache->HasRecheckFiles());
}

TEST_F(RecheckQueueTest, ExcludedFilesAreLeftAloneUnlessHeld) {
    OpenProject();
    IPtr<ILangsFile> built = ProjectFile("bin/page.html");
    built->SetFlag(1, false);  // a new model of the project starts with it
    Cache->CheckFileLibraries(built, false);
    // A changed page of the project gets both bits in WhichBitsAreSet. Here the same state gives
    // none, because the path is excluded.
    EXPECT_FALSE(built->HasFlag(1));
    EXPECT_FALSE(built->HasFlag(2));
    EXPECT_FALSE(Cache->HasRecheckFiles());
    // Holding the file is the one thing that differs between the two calls, and it outweighs the
    // exclusion.
    built->SetFlag(12, true);
    Cache->CheckFileLibraries(built, false);
    EXPECT_TRUE(built->HasFlag(1));
    EXPECT_TRUE(built->HasFlag(2));
}

TEST_F(RecheckQueueTest, OpeningChecksTheProjectsModels) {
    // Both models exist before the project opens, and the test makes no check of its own, so bits
    // and queue come from the opening. The second file has the same name in another folder, which
    // shows that the location decides.
    IPtr<ILangsFile> page = Filled(Root + "index.html");
    IPtr<ILangsFile> outside = Filled(User.Tmp.Path() + "/other/index.html");
    OpenProject();
    EXPECT_TRUE(page->HasFlag(1));
    EXPECT_TRUE(page->HasFlag(2)) << "marked changed by the opening, in the project";
    EXPECT_FALSE(outside->HasFlag(1));
    EXPECT_EQ(Queue(), std::vector<ILangsFile*>{page.get()});
}

// ---- stale links of a library ----

class TJQueryLib : public TCustomJsLib {};

TEST_F(RecheckQueueTest, ALaterLinkOfALibraryDropsItsLinksToVanishedFiles) {
    RegisterJsLibBase();
    TCustomLangLib* jquery = GetLangsLibList()->GetLib(LibClassOf<TJQueryLib>());
    IPtr<ILangsFile> app = Filled(Root + "app.js");
    IPtr<ILangsFileItems> appItems;
    app->GetItems(appItems);
    appItems->AddLib(GetSharedJsLib(), true);
    // Makes a model whose items carry the given library; that membership is what later ties the
    // jquery files together.
    auto library = [&](const std::string& name, TCustomLangLib* lib) {
        IPtr<ILangsFile> f = Filled(Root + name);
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        items->AddLib(lib, true);
        return f;
    };
    IPtr<ILangsFile> old1 = library("jquery-1.8.js", jquery);
    IPtr<ILangsFile> kept = library("jquery.cookie.js", jquery);
    IPtr<ILangsFile> plain = library("util.js", GetSharedJsLib());
    // The three files are linked while they are on disk. Two are deleted afterwards, and their
    // records are looked at again when another file of the same library is linked.
    for (const IPtr<ILangsFile>& f : {old1, kept, plain}) appItems->LinkFile(f, false);
    std::filesystem::remove(old1->GetFileName());
    std::filesystem::remove(plain->GetFileName());
    IPtr<ILangsFile> fresh = library("jquery-3.7.js", jquery);
    // This link sets off the clean-up. It reaches old1, which has the same library and no file;
    // kept has the library but still exists, and plain has no file but belongs to the shared plain
    // library.
    appItems->LinkFile(fresh, false);
    EXPECT_FALSE(appItems->IsFileLinked(old1)) << "the vanished file of the same library";
    EXPECT_TRUE(appItems->IsFileLinked(kept)) << "still on disk";
    EXPECT_TRUE(appItems->IsFileLinked(plain)) << "the plain model is no library of its own";
    EXPECT_TRUE(appItems->IsFileLinked(fresh));
}

}  // namespace
