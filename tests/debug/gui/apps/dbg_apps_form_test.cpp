// The Running Documents window over the stand-in Active Scripting host: applications listed by
// the program provider (process ids) or the machine debug manager (none), their document trees,
// the node events that add and remove documents, and the refresh timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_hooks.h"
#include "debug/gui/apps/dbg_apps_form.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "support/active_script_host.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

// Runs the window against a scripted platform and compares its tree, printed as text, with the
// expected listing. A test fills the host with applications, shows the form, calls RefreshApps or
// Timer1Timer itself and reads Tree(). Node events take a second path: the host queues them, so
// their effect is visible only after Deliver() has drained the main-thread queue. Node pointers
// kept across refreshes prove that nodes are reused, and SinkCount() proves that listeners are
// attached once and released. Show() has to come before a listing, because a hidden form lists
// nothing.
class DbgAppsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Message boxes are recorded, so a test can check that none was asked for. The hook
        // captures this fixture, which is why TearDown has to clear it before the fixture dies.
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int, uint32_t, int) {
            Messages.push_back(text);
            return 0;
        };
        Form = std::make_unique<TfrmDbgApps>();
        Form->resize(300, 400);
    }
    void TearDown() override {
        Form.reset();
        // Draining once the form is gone runs what this test left in the queue, so it can't reach
        // the next test's window.
        Deliver();
        SetActiveDebugger(nullptr);
        DebugHooks().ShowMessageDlg = nullptr;
    }
    void Show() {
        Form->show();
        QApplication::processEvents();
    }
    // What the host queued for the main thread (node events).
    static void Deliver() {
        // Repeats until a pass reports nothing done, so that work queued by a handler during one
        // pass is run as well.
        while (CheckSynchronize()) {}
    }
    // The tree as text: one line per node, indented by depth, "*" after a pending removal.
    std::string Tree() const {
        std::string out;
        // A std::function, because the lambda calls itself by name. The root is not printed and
        // its children have depth 0, so a document inside an application's folder gets four
        // spaces.
        std::function<void(TPropTreeNode*, int)> walk = [&](TPropTreeNode* n, int depth) {
            for (auto& c : n->Children) {
                const TDbgAppsRecord& d = Form->Data(c.get());
                out += std::string(size_t(depth) * 2, ' ') + d.Text + (d.RemovePending ? "*" : "") + "\n";
                walk(c.get(), depth + 1);
            }
        };
        walk(Form->tv1->Root(), 0);
        return out;
    }
    TPropTreeNode* Top(size_t i) const {
        auto& c = Form->tv1->Root()->Children;
        return i < c.size() ? c[i].get() : nullptr;
    }

    std::unique_ptr<TfrmDbgApps> Form;
    std::vector<std::string> Messages;
};

TEST_F(DbgAppsFormTest, TheWindowAndItsTimer) {
    EXPECT_EQ(frmDbgApps, Form.get());
    EXPECT_EQ(Form->windowTitle().toStdString(), "Running Documents");
    EXPECT_EQ(Form->tv1->ColumnCount(), 1);
    EXPECT_FALSE(Form->tv1->HeaderVisible());
    EXPECT_EQ(Form->Timer1->interval(), 1000);
    EXPECT_FALSE(Form->Timer1->isActive()) << "hidden: no timer";
    TActiveScriptHost host;
    host.Start();
    auto app = host.AddApplication(static_cast<std::uint32_t>(getpid()), u"Host");
    host.AddDocument(*app, u"file:///w/a.js", u"a();\n");
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "") << "a hidden window lists nothing";
    EXPECT_EQ(host.ActivationCount(), 0) << "and asks for nothing";
    Show();
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_EQ(Tree(), "") << "the first listing comes one tick later";
    Form->Timer1Timer();
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_EQ(Tree(), "Host\n  a.js\n");
    Form->hide();
    QApplication::processEvents();
    EXPECT_FALSE(Form->Timer1->isActive()) << "hiding stops the refresh";
    Form.reset();
    EXPECT_EQ(frmDbgApps, nullptr);
    // The host outlives the form, so the counts can still be read. A listener left behind would be
    // called on a destroyed window.
    EXPECT_EQ(app->Root->SinkCount(), 0) << "the window's listeners end with it";
    EXPECT_EQ(app->Root->Children[0]->SinkCount(), 0);
}

TEST_F(DbgAppsFormTest, WithoutProviderAndManagerTheTreeStays) {
    Show();
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "") << "nothing serves the platform here: the window stays empty";
    {
        // The host lives only within these braces, so the refresh after them runs with the
        // platform gone while its application is still in the tree.
        TActiveScriptHost host;
        host.Start();
        host.AddApplication(static_cast<std::uint32_t>(getpid()), u"Host");
        Form->RefreshApps();
        EXPECT_EQ(Tree(), "Host\n");
    }
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "Host\n") << "no provider and no manager: the tree is left as it was";
    EXPECT_TRUE(Messages.empty()) << "both are asked silently";
}

TEST_F(DbgAppsFormTest, ApplicationsOfProcessesComeAndGo) {
    TActiveScriptHost host;
    host.Start();
    TSpawnOptions options;
    options.Program = "/bin/sleep";
    options.Args = {"30"};
    TProcessHandle child = SpawnProcess(options);
    ASSERT_TRUE(child) << "cannot start /bin/sleep";
    auto own = host.AddApplication(static_cast<std::uint32_t>(getpid()), u"Own");
    auto other = host.AddApplication(static_cast<std::uint32_t>(child->Pid()), u"Other");
    auto lib = host.AddDocument(*own, u"file:///w/lib", u"");
    host.AddDocument(*own, u"file:///w/lib/x.js", u"x();\n", {}, lib);
    host.AddDocument(*own, u"file:///w/lib/y.js", u"y();\n", {}, lib);
    host.AddDocument(*own, u"file:///w/main.js", u"main();\n");
    host.AddDocument(*other, u"file:///v/b.js", u"b();\n");
    Show();
    Form->RefreshApps();
    // Depth first in the platform's order; the processes in the order of the process table.
    const bool ownFirst = getpid() < child->Pid();
    // Process ids wrap around, so the child's may be the smaller one: with 4000 and 4007 Own comes
    // first, with 32760 and 310 Other does.
    const std::string ownTree = "Own\n  lib\n    x.js\n    y.js\n  main.js\n", otherTree = "Other\n  b.js\n";
    EXPECT_EQ(Tree(), ownFirst ? ownTree + otherTree : otherTree + ownTree);
    TPropTreeNode* ownNode = nullptr;
    ASSERT_TRUE(Form->FindAppByProcessId(getpid(), ownNode));
    EXPECT_EQ(Form->Data(ownNode).ProcessId, getpid());
    EXPECT_TRUE(Form->tv1->IsExpanded(ownNode)) << "a parent is expanded when a child is added";
    TPropTreeNode* libNode = nullptr;
    ASSERT_TRUE(Form->FindChildByText(ownNode, "lib", libNode));
    EXPECT_TRUE(Form->tv1->IsExpanded(libNode));
    EXPECT_EQ(Form->tv1->GetText(libNode, 0), "lib");
    TPropTreeNode* none = nullptr;
    EXPECT_FALSE(Form->FindChildByText(ownNode, "LIB", none)) << "titles are compared byte for byte";
    // Collapsed by hand against the automatic expansion above. A refresh that rebuilt the subtree
    // would add children again and so expand it.
    Form->tv1->SetExpanded(libNode, false);

    // Listed again: the same nodes, the same subtree, the collapse kept.
    const std::string before = Tree();
    Form->RefreshApps();
    TPropTreeNode* again = nullptr;
    ASSERT_TRUE(Form->FindAppByProcessId(getpid(), again));
    EXPECT_EQ(again, ownNode);
    EXPECT_EQ(Tree(), before);
    EXPECT_FALSE(Form->tv1->IsExpanded(libNode));
    EXPECT_TRUE(Form->tv1->IsExpanded(ownNode));

    // No longer listed (its process ended): it goes with its subtree, and its listeners stop.
    child->Terminate(0);
    // Waiting also reaps the child. Ended but not reaped, it would stay in the process table as a
    // zombie, and the refresh could still find it.
    child->Wait(5000);
    Form->RefreshApps();
    EXPECT_EQ(Tree(), ownTree);
    EXPECT_EQ(other->Root->SinkCount(), 0);
    EXPECT_EQ(other->Root->Children[0]->SinkCount(), 0);
    // Three explicit refreshes have met this application; a count of 1 shows that listing it again
    // attaches no further listener.
    EXPECT_EQ(own->Root->SinkCount(), 1);
}

TEST_F(DbgAppsFormTest, ManagerEntriesWithoutProcessIdsAreToldApartByApplication) {
    TActiveScriptHost host;
    host.Start(true, false);
    auto first = host.AddApplication(0, u"First");
    auto second = host.AddApplication(0, u"Second");
    host.AddDocument(*second, u"file:///w/s.js", u"s();\n");
    Show();
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "First\nSecond\n  s.js\n") << "two entries of process id 0 both show";
    TPropTreeNode* secondNode = Top(1);
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "First\nSecond\n  s.js\n") << "listed again, not added again";
    // The text would look the same after a rebuild; the pointer shows that the node itself was
    // kept.
    EXPECT_EQ(Top(1), secondNode);
    host.RemoveApplication(first);
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "Second\n  s.js\n");
    EXPECT_EQ(Top(0), secondNode);
}

TEST_F(DbgAppsFormTest, AFailingEntryIsSkipped) {
    TActiveScriptHost host;
    host.Start(true, false);
    host.AddApplication(0, u"One");
    auto two = host.AddApplication(0, u"Two");
    host.AddDocument(*two, u"file:///w/t.js", u"t();\n");
    auto rootless = host.AddApplication(0, u"Rootless");
    // An entry with no root node. It is missing from the trees expected below, yet does not keep
    // Three, which comes after it, from being listed.
    rootless->Root.reset();
    Show();
    // The single throw hits One, the first entry asked. Two is still expected from the same pass,
    // so a failure may not end the loop.
    host.Log->ThrowOnce("App.GetRootNode");
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "Two\n  t.js\n") << "the throwing entry and the one without a root are left out";
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "Two\n  t.js\nOne\n") << "and come at the next refresh, after the listed ones";

    // An entry that fails half-way leaves no half-made application behind.
    auto three = host.AddApplication(0, u"Three");
    host.AddDocument(*three, u"file:///w/u.js", u"u();\n");
    // The single throw has to reach the new entry. If the refresh enumerated the children of Two
    // or One again, they would use it up and Three would appear at once.
    host.Log->ThrowOnce("Node.EnumChildren");
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "Two\n  t.js\nOne\n");
    EXPECT_EQ(three->Root->SinkCount(), 0);
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "Two\n  t.js\nOne\nThree\n  u.js\n");
}

TEST_F(DbgAppsFormTest, AFailedListingGoesOnAfterTheTimerIsOnAgain) {
    TActiveScriptHost host;
    host.Start();
    host.AddApplication(static_cast<std::uint32_t>(getpid()), u"Host");
    Show();
    host.Log->ThrowOnce("Provider.GetProviderProcessData");
    // The exception leaves the tick, but the timer has to run on; left off, one failed listing
    // would end the refreshing for good.
    EXPECT_THROW(Form->Timer1Timer(), std::runtime_error);
    EXPECT_TRUE(Form->Timer1->isActive());
    Form->Timer1Timer();
    EXPECT_EQ(Tree(), "Host\n");
}

TEST_F(DbgAppsFormTest, RemovedDocumentsGoWhenTheirLastChildGoes) {
    TActiveScriptHost host;
    host.Start(true, false);
    auto app = host.AddApplication(0, u"App");
    auto folder = host.AddDocument(*app, u"file:///w/f", u"");
    auto x = host.AddDocument(*app, u"file:///w/f/x.js", u"x();\n", {}, folder);
    auto y = host.AddDocument(*app, u"file:///w/f/y.js", u"y();\n", {}, folder);
    host.AddDocument(*app, u"file:///w/main.js", u"main();\n");
    Show();
    Form->RefreshApps();
    // The folder's removal arrives while two children are still listed. Dropping its node at once
    // would take x.js and y.js along, although neither has been removed yet.
    app->Root->RemoveChild(folder);
    Deliver();
    EXPECT_EQ(Tree(), "App\n  f*\n    x.js\n    y.js\n  main.js\n") << "kept, marked, while it has children";
    folder->RemoveChild(x);
    Deliver();
    EXPECT_EQ(Tree(), "App\n  f*\n    y.js\n  main.js\n");
    folder->RemoveChild(y);
    Deliver();
    EXPECT_EQ(Tree(), "App\n  main.js\n") << "its last child takes it along";
    EXPECT_EQ(folder->SinkCount(), 0);
    EXPECT_EQ(y->SinkCount(), 0);
    // A removal of a document that is not listed changes nothing.
    auto unlisted = app->Root->AddChild(u"main.js");
    // This node has the title of the listed main.js, so a removal that went by title would drop
    // the wrong document.
    app->Root->RemoveChild(unlisted);
    Deliver();
    EXPECT_EQ(Tree(), "App\n  main.js\n");
}

TEST_F(DbgAppsFormTest, OfTwoDocumentsWithOneTitleTheRemovedOneGoes) {
    TActiveScriptHost host;
    host.Start(true, false);
    auto app = host.AddApplication(0, u"App");
    auto first = host.AddDocument(*app, u"file:///w/one/a.js", u"1;\n");
    auto second = host.AddDocument(*app, u"file:///w/two/a.js", u"2;\n");
    Show();
    Form->RefreshApps();
    EXPECT_EQ(Tree(), "App\n  a.js\n  a.js\n");
    TPropTreeNode* firstNode = Top(0)->Children[0].get();
    // The second one is removed on purpose: a search by title would meet the first and drop it. As
    // both print as a.js, only the node pointer taken before shows which one stayed.
    app->Root->RemoveChild(second);
    Deliver();
    EXPECT_EQ(Tree(), "App\n  a.js\n");
    ASSERT_EQ(Top(0)->Children.size(), 1u);
    EXPECT_EQ(Top(0)->Children[0].get(), firstNode) << "the open document stays listed";
    EXPECT_EQ(Form->Data(firstNode).AppNode, first);
    EXPECT_EQ(second->SinkCount(), 0);
    EXPECT_EQ(first->SinkCount(), 1);
}

TEST_F(DbgAppsFormTest, AddedDocumentsAppearOnlyWhileASessionKnowsThem) {
    TActiveScriptHost host;
    host.Start(true, false);
    auto app = host.AddApplication(0, u"App");
    Show();
    Form->RefreshApps();
    TDefaultDebugger debugger;
    // Active but not yet running, so the step below shows that a running session decides, not the
    // mere presence of a debugger.
    SetActiveDebugger(&debugger);
    auto doc = std::make_shared<TStandInDocument>(host.Log, u"n();\n");
    doc->Names[DOCUMENTNAMETYPE_URL] = u"http://h/new.js";
    app->Root->AddChild(u"new.js", doc, true);
    Deliver();
    EXPECT_EQ(Tree(), "App\n") << "no session running: the new document does not appear";

    debugger.SetRunning(true);
    auto added = app->Root->AddChild(u"later.js", doc, true);
    Deliver();
    EXPECT_EQ(Tree(), "App\n  later.js\n");
    // Its own children come as they are announced.
    auto inner = added->AddChild(u"inner.js", doc, true);
    Deliver();
    EXPECT_EQ(Tree(), "App\n  later.js\n    inner.js\n");
    EXPECT_TRUE(Form->tv1->IsExpanded(Top(0)->Children[0].get()));

    // A document a refresh already listed is not added twice by its late announcement.
    auto app2 = host.AddApplication(0, u"Second");
    auto late = app2->Root->AddChild(u"late.js", doc, true);
    // The announcement of late.js is still queued, since Deliver has not run: the refresh lists
    // the document first and its event comes second. App is already listed and its children are
    // not read again, which is why new.js stays out of the tree expected below.
    Form->RefreshApps();
    Deliver();
    EXPECT_EQ(Tree(), "App\n  later.js\n    inner.js\nSecond\n  late.js\n");
    EXPECT_EQ(late->SinkCount(), 1);
    debugger.SetRunning(false);
}

}  // namespace
}  // namespace orvik::test
