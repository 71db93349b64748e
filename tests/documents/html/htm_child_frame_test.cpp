// The HTML frame: source and design view kept in step (body range, rebuilt source, snapshots),
// the keys of the page, refused navigations, documents without a body and pages from text.
#include "documents/gui/html/htm_child_frame.h"
#include "documents/design/design_editing.h"
#include "documents/gui/design/design_view.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include "documents/support/design_page.h"
#include "documents/support/text_frame_fixture.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_events.h"
#include "documents/frames/frame_help.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/markup/dm_html.h"
#include "support/test_util.h"
#include "editor/gui/source_editor/app_shortcuts.h"

#include <QApplication>

#include <filesystem>
#include <QTabWidget>
#include <QTest>

using namespace orvik;
using namespace orvik::test;

namespace {

// Tab 0 of the frame's pages is the design view and tab 1 the source. A switch between them is
// finished later from the event loop, so the helpers wait for the view itself and not just for the
// tab index.
class HtmFrameTest : public TextFrameTest {
protected:
    // The document is written to disk first and opened by its path, so tests can compare the
    // file's bytes with the editor's text afterwards.
    TfmeHtmChild* OpenHtml(const std::string& name, const std::string& bytes) {
        const std::string path = Write(name, bytes);
        auto* f = Form->OpenAs<TfmeHtmChild>(path);
        EXPECT_NE(f, nullptr);
        return f;
    }
    // Switches to the design view and waits for the page.
    static bool ToDesign(TfmeHtmChild* f) {
        f->Pages()->setCurrentIndex(0);
        QEventLoop loop;
        // Three things must hold before a test may touch the page: the frame has switched, the
        // page is loaded and the browser is idle. The event loop has to run between the checks, or
        // none of them could change. The wait gives up after 3000 rounds of 10 ms, about 30
        // seconds.
        for (int i = 0; i < 3000 && (!f->InDesignView() || !f->DesignLoaded() || f->Browser()->Busy()); ++i) {
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return f->DesignLoaded() && !f->Browser()->Busy();
    }
    // The source view is ready once the frame has left the design view, because the rebuilt text
    // is in the editor by then. The wait ends after 100 rounds, and a switch that never came then
    // shows up in the test's own checks.
    static void ToSource(TfmeHtmChild* f) {
        f->Pages()->setCurrentIndex(1);
        for (int i = 0; i < 100 && f->InDesignView(); ++i) Pump(10);
    }
    // The code runs as a function body, so it needs a "return" to give a value. The answer is JSON
    // text: numbers and booleans can be compared as they are, strings have to go through Unquote
    // first.
    static std::string Js(TfmeHtmChild* f, const std::string& code) { return RunJs(f->DesignView(), code); }
    // The selection covers the contents of the element and not the element itself, so a command
    // such as Bold puts its tag inside the paragraph: <p id="one"><b>...</b></p>.
    static void SelectText(TfmeHtmChild* f, const std::string& id) {
        Js(f, "const r = document.createRange(); r.selectNodeContents(document.getElementById('" + id +
                  "')); getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    }
    static std::string Unquote(const std::string& json) { return JsonUnquote(json); }
};

// The first paragraph holds a two-byte UTF-8 character, so a wrong conversion between the page and
// the source shows up in the byte comparisons. In the second paragraph "word" stands at characters
// 7 to 11, which the range selections below rely on.
const char* kPage =
    "<!DOCTYPE html>\n<html>\n<head><title>Old title</title></head>\n"
    "<body>\n<p id=\"one\">first \xc3\xa9 para</p>\n<p id=\"two\">second word here</p>\n</body>\n</html>\n";

TEST_F(HtmFrameTest, RoundTripWithoutEditsKeepsTheBytes) {
    // The same page with CRLF line ends. An HTML parser turns them into plain newlines, so the
    // page cannot give them back, and the frame has to keep the bytes of the source when nothing
    // was edited.
    const std::string crlf = [] {
        std::string s;
        for (const char* p = kPage; *p; ++p) s += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
        return s;
    }();
    for (const std::string& bytes : {std::string(kPage), crlf}) {
        TfmeHtmChild* f = OpenHtml("page.html", bytes);
        EXPECT_EQ(f->Pages()->tabText(0).toStdString(), "Design");
        EXPECT_EQ(f->Pages()->tabText(1).toStdString(), "Code");
        ASSERT_TRUE(ToDesign(f));
        EXPECT_EQ(Unquote(Js(f, "return document.getElementById('two').textContent;")), "second word here");
        EXPECT_TRUE(WBIsDesignMode(f->Browser()));
        ToSource(f);
        EXPECT_EQ(f->Editor()->GetText(), bytes);
        EXPECT_FALSE(f->GetModified());
        // The file is read as well, because neither switch may write to disk.
        EXPECT_EQ(Read(f->GetFileName()), bytes);
        Form->Close(f);
    }
}

TEST_F(HtmFrameTest, BoldWordIsWrittenIntoTheBodyRangeOnly) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    SelectText(f, "two");
    // The range from 7 to 11 in the text node is exactly "word": "second " takes the characters 0
    // to 6. It replaces the selection of the whole paragraph made before.
    Js(f, "const t = document.getElementById('two').firstChild; const r = document.createRange();"
          "r.setStart(t, 7); r.setEnd(t, 11); getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    WBExecCommand(f->Browser(), u"Bold");
    // The frame reads the page's history when the page's change notice arrives.
    for (int i = 0; i < 300 && !f->CanUndo(); ++i) Pump(10);
    EXPECT_TRUE(f->GetModified());
    EXPECT_TRUE(f->CanUndo());
    std::string rebuilt;
    // The rebuilt text is available while the design view is still showing. The editor takes it
    // over at the switch back.
    f->GetEditorText(rebuilt);
    EXPECT_NE(rebuilt.find("<p id=\"two\">second <b>word</b> here</p>"), std::string::npos) << rebuilt;
    ToSource(f);
    const std::string text = f->Editor()->GetText();
    const std::string page(kPage);
    // The 7 is the length of "</body>", so "end" is the first byte after the element. Head and
    // tail are then compared byte for byte, the tail measured from the end because the bold tags
    // have made the text longer.
    const size_t body = page.find("<body"), end = page.find("</body>") + 7;
    EXPECT_EQ(text.substr(0, body), page.substr(0, body));
    EXPECT_EQ(text.substr(text.size() - (page.size() - end)), page.substr(end));
    EXPECT_NE(text.find("second <b>word</b> here"), std::string::npos) << text;
    // One undoable editor change.
    f->Editor()->undo();
    EXPECT_EQ(f->Editor()->GetText(), page);
    Form->Close(f);
}

// An HTML parser moves the newlines after "</body>" into the body, behind the script element here.
// The expected text is therefore the source with one replacement, and a moved or doubled blank
// anywhere fails the comparison.
TEST_F(HtmFrameTest, DesignEditChangesOnlyTheEditedBytes) {
    const std::string page =
        "<!DOCTYPE html>\n<html>\n<head><title>t</title></head>\n<body>\n<p id=\"two\">second word here</p>\n"
        "<script src=\"a.js\"></script>\n</body>\n</html>\n";
    TfmeHtmChild* f = OpenHtml("script.html", page);
    ASSERT_TRUE(ToDesign(f));
    Js(f, "const t = document.getElementById('two').firstChild; const r = document.createRange();"
          "r.setStart(t, 7); r.setEnd(t, 11); getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
    WBExecCommand(f->Browser(), u"Italic");
    for (int i = 0; i < 300 && !f->CanUndo(); ++i) Pump(10);
    ToSource(f);
    std::string want = page;
    // The search is for "word here" so that it hits the paragraph, but just the four characters of
    // "word" are replaced.
    want.replace(want.find("word here"), 4, "<i>word</i>");
    EXPECT_EQ(f->Editor()->GetText(), want);
    Form->Close(f);
}

// Once the page is loaded, a further switch to the design view exchanges the body in the living
// page instead of loading the document anew. The edits made here show both sides of that: what
// lies in the body arrives, what lies in the head does not.
TEST_F(HtmFrameTest, LaterSwitchesReplaceOnlyTheBody) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    SelectText(f, "one");
    WBExecCommand(f->Browser(), u"Italic");
    ToSource(f);
    ASSERT_TRUE(f->SnapshotsValid());
    // A new title (outside the body), a changed paragraph and a body attribute.
    std::string text = f->Editor()->GetText();
    text.replace(text.find("Old title"), 9, "New title");
    text.replace(text.find("second word here"), 16, "changed text");
    text.replace(text.find("<body>"), 6, "<body class=\"k\">");
    f->Editor()->SetText(text);
    ASSERT_TRUE(ToDesign(f));
    // The new title is in the source but outside the body range, so the page still shows the one
    // it was loaded with.
    EXPECT_EQ(Unquote(Js(f, "return document.title;")), "Old title");
    EXPECT_EQ(Unquote(Js(f, "return document.getElementById('two').textContent;")), "changed text");
    EXPECT_EQ(Unquote(Js(f, "return document.body.className;")), "k");
    ToSource(f);
    text = f->Editor()->GetText();
    // The way back matters as much: an attribute that has gone from the source must be removed
    // from the page's body element, not merely left out when the new attributes are set. The 16 is
    // the length of the tag with its class.
    text.replace(text.find("<body class=\"k\">"), 16, "<body>");
    f->Editor()->SetText(text);
    ASSERT_TRUE(ToDesign(f));
    EXPECT_EQ(Js(f, "return document.body.hasAttribute('class');"), "false");
    Form->Close(f);
}

// The switch is queued, so it can come while a call into the page waits for its answer (a change
// notice reading the page's history): the design's edit still reaches the source.
TEST_F(HtmFrameTest, ASwitchThatComesWhileAPageCallWaitsKeepsTheDesignEdit) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    SelectText(f, "one");
    WBExecCommand(f->Browser(), u"Italic");
    f->Pages()->setCurrentIndex(1);
    // The answer is not used. The call is made for its wait, during which the switch queued by the
    // line before can arrive.
    WBCanRedo(f->Browser());
    for (int i = 0; i < 100 && f->InDesignView(); ++i) Pump(10);
    EXPECT_NE(f->Editor()->GetText().find("<i>first \xc3\xa9 para</i>"), std::string::npos) << f->Editor()->GetText();
    EXPECT_TRUE(f->SnapshotsValid());
    ASSERT_TRUE(ToDesign(f));
    // Exactly one italic element shows that the edit was neither lost nor applied a second time on
    // the way back to the page.
    EXPECT_EQ(Unquote(Js(f, "return document.querySelectorAll('#one i').length;")), "1");
    Form->Close(f);
}

// The selection is carried over as an element index, not as a text position. A caret two
// characters into "para one" therefore selects the paragraph's whole text in the page, and a
// selected cell puts the caret on the "<" of its start tag.
TEST_F(HtmFrameTest, SelectionFollowsBetweenTheViews) {
    TfmeHtmChild* f = OpenHtml(
        "page.html", "<html><body>\n<p id=\"one\">para one</p>\n<table><tr><td id=\"c\">cell</td></tr></table>\n"
                     "</body></html>");
    const std::string text = f->Editor()->GetText();
    f->Editor()->SetCaretPos(int(text.find("para one") + 2));
    ASSERT_TRUE(ToDesign(f));
    EXPECT_EQ(Unquote(Js(f, "return getSelection().toString();")), "para one");
    SelectText(f, "c");
    ToSource(f);
    EXPECT_EQ(f->Editor()->CaretPos(), int(text.find("<td")));
    Form->Close(f);
}

TEST_F(HtmFrameTest, KeysInThePage) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    int shortcuts = 0;
    // The hook counts each question it gets and claims just the S key. It holds a reference to a
    // local counter, so it has to be taken back before the test ends.
    SetMainFormIsShortcut([&](QKeyEvent& key) {
        ++shortcuts;
        return key.key() == Qt::Key_S;
    });
    // The web view hands keyboard and mouse input to an inner widget, its focus proxy. Events sent
    // to the view itself may not reach the page, so they go to the proxy where there is one.
    QWidget* target = f->DesignView()->WebView()->focusProxy() ? f->DesignView()->WebView()->focusProxy() : f->DesignView()->WebView();
    SelectText(f, "one");
    const std::string before = Unquote(Js(f, "return document.body.innerHTML;"));
    QTest::keyClick(target, Qt::Key_Return);
    Pump(100);
    // Return was pressed with a whole paragraph selected, so letting it through to the page would
    // have replaced the text.
    EXPECT_EQ(Unquote(Js(f, "return document.body.innerHTML;")), before);
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    // One question after two keys: the shortcut hook was asked about Ctrl+S but not about the
    // plain Return.
    EXPECT_EQ(shortcuts, 1);
    // The latch is state shared beyond this frame. It is cleared so that F4 does not depend on
    // what the Ctrl+S press left in it.
    DesignAcceleratorLatch() = false;
    QTest::keyClick(target, Qt::Key_F4);
    Pump(50);
    EXPECT_EQ(f->Pages()->currentIndex(), 1);
    EXPECT_FALSE(f->InDesignView());
    SetMainFormIsShortcut(nullptr);
    Form->Close(f);
}

TEST_F(HtmFrameTest, LinksInThePageDoNotNavigate) {
    TfmeHtmChild* f = OpenHtml("page.html", "<html><body><a id=\"l\" href=\"other.html\">go</a></body></html>");
    Write("other.html", "<html><body><p>other</p></body></html>");
    ASSERT_TRUE(ToDesign(f));
    // The test compares with the count from before the script, so refusals during loading would
    // not disturb it.
    const int refused = f->RefusedNavigations;
    // The script sets the location directly, without a click, so the refusal has to come from the
    // page's navigation check and not from the handling of mouse events. The link's element must
    // still be there afterwards.
    f->DesignView()->Page()->runJavaScript("location.href = 'other.html';", QWebEngineScript::ApplicationWorld);
    Pump(500);
    EXPECT_EQ(f->RefusedNavigations, refused + 1);
    EXPECT_EQ(Js(f, "return !!document.getElementById('l');"), "true");
    Form->Close(f);
}

// With no body range there is nothing to show and nowhere to write an edit back to. The page has
// an empty body, and the file keeps its bytes.
TEST_F(HtmFrameTest, DocumentWithoutBodyShowsABlankPageAndKeepsItsFile) {
    const std::string bytes = "<html><head><title>t</title></head></html>\n";
    TfmeHtmChild* f = OpenHtml("nobody.html", bytes);
    ASSERT_TRUE(ToDesign(f));
    EXPECT_FALSE(f->BodyRange().Found);
    EXPECT_EQ(Unquote(Js(f, "return document.body.innerHTML;")), "");
    EXPECT_EQ(Read(f->GetFileName()), bytes);
    Form->Close(f);
}

// The closing tag is longer than "</body>" because of its blank. If the range were cut by a fixed
// length, a piece of the tag could end up in the page as text, and the page would write its
// bracket as "&lt;". The second switch loads the rebuilt source again, so a leftover would show
// there too.
TEST_F(HtmFrameTest, BodyClosedWithBlanksLeavesNoStrayBracket) {
    TfmeHtmChild* f = OpenHtml("odd.html", "<html><body><p id=\"p\">x</p></BODY >\n</html>");
    ASSERT_TRUE(ToDesign(f));
    SelectText(f, "p");
    WBExecCommand(f->Browser(), u"Bold");
    ToSource(f);
    std::string rebuilt = f->Editor()->GetText();
    ASSERT_TRUE(ToDesign(f));
    EXPECT_EQ(Js(f, "return document.body.innerHTML.indexOf('&lt;');"), "-1");
    ToSource(f);
    EXPECT_EQ(rebuilt.find("&lt;"), std::string::npos) << rebuilt;
    Form->Close(f);
}

TEST_F(HtmFrameTest, ReadOnlyDocumentIsShownWithDesignModeOff) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    // The flag is set before the first switch, as the design mode is looked at after the page has
    // been loaded.
    f->SetReadOnly(true);
    ASSERT_TRUE(ToDesign(f));
    EXPECT_FALSE(WBIsDesignMode(f->Browser()));
    Form->Close(f);
}

}  // namespace

namespace {

TEST_F(HtmFrameTest, AspDocumentIsShownFromItsText) {
    TfmeHtmChild* f = OpenHtml("page.asp", "<html><body><p id=\"p\"><% =1 %>text</p></body></html>");
    ASSERT_TRUE(ToDesign(f));
    // The address shows that the page was filled from the text and not loaded from the .asp file.
    // The next check looks just for "text" inside the paragraph, leaving open how the script block
    // before it is shown.
    EXPECT_EQ(Unquote(Js(f, "return document.URL;")), "about:blank");
    EXPECT_NE(Unquote(Js(f, "return document.getElementById('p').textContent;")).find("text"), std::string::npos);
    Form->Close(f);
}

TEST_F(HtmFrameTest, FirstSwitchShowsTheBusyCursorUntilThePageIsReady) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    // With the signals blocked, the tab changes without starting the frame's own switch. The
    // direct call below then does the work at once, and the cursor can be checked before the event
    // loop runs and the page gets ready.
    f->Pages()->blockSignals(true);
    f->Pages()->setCurrentIndex(0);
    f->Pages()->blockSignals(false);
    f->SwitchToDesignView();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The tab is already at index 0, so this starts no second switch and merely waits. The busy
    // cursor must be gone when the page is ready, with none left on the application's stack.
    ASSERT_TRUE(ToDesign(f));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Form->Close(f);
}

// In the design view the frame's modified state and undo come from the page's own history. They
// follow an edit after the page's change notice, so the test waits for CanUndo before it checks
// either.
TEST_F(HtmFrameTest, ModifiedAndUndoFollowThePage) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    EXPECT_FALSE(f->GetModified());
    EXPECT_FALSE(f->CanUndo());
    SelectText(f, "one");
    WBExecCommand(f->Browser(), u"Bold");
    for (int i = 0; i < 300 && !f->CanUndo(); ++i) Pump(10);
    EXPECT_TRUE(f->CanUndo());
    EXPECT_TRUE(f->GetModified());
    f->Undo();
    EXPECT_FALSE(f->CanUndo());
    EXPECT_EQ(Unquote(Js(f, "return document.getElementById('one').innerHTML;")), "first \xc3\xa9 para");
    Form->Close(f);
}

TEST_F(HtmFrameTest, SavingInTheDesignViewWritesTheRebuiltSource) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    SelectText(f, "one");
    WBExecCommand(f->Browser(), u"Underline");
    // There is no switch to the source before saving, so the save itself has to rebuild the text
    // from the page. The part before the body must still match the original byte for byte.
    ASSERT_TRUE(f->SaveToFile(f->GetFileName(), true));
    const std::string saved = Read(f->GetFileName());
    EXPECT_NE(saved.find("<p id=\"one\"><u>first \xc3\xa9 para</u></p>"), std::string::npos) << saved;
    EXPECT_EQ(saved.substr(0, saved.find("<body")), std::string(kPage).substr(0, std::string(kPage).find("<body")));
    Form->Close(f);
}

// With the flag off the result is the start tag alone. With it on, the end tag follows directly,
// without the element's contents.
TEST_F(HtmFrameTest, SelectedStartTag) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    SelectText(f, "two");
    std::string tag;
    f->GetSelectedStartTag(false, tag);
    EXPECT_EQ(tag, "<p id=\"two\">");
    f->GetSelectedStartTag(true, tag);
    EXPECT_EQ(tag, "<p id=\"two\"></p>");
    Form->Close(f);
}

}  // namespace

namespace {

TEST_F(HtmFrameTest, F1OnATagAsksTheHelpHook) {
    // The HTML tables from the fixture writer: "a" has the help topic "a".
    TempDir tables;
    // The isolated user's PATH may not name node's folder.
    const std::string node = std::filesystem::exists("/usr/bin/node") ? "/usr/bin/node" : "node";
    // The generator script writes the tables into a "data" folder under the temporary directory,
    // which is why that directory becomes the program folder below. The target path is quoted for
    // the shell.
    const std::string cmd = node + " " ORVIK_SOURCE_DIR "/data/generators/write_fixture_tables.js " ORVIK_SOURCE_DIR
                            "/tests/fixtures/markup_tables/tables.json '" + tables.Path() + "/data'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "node must be installed";
    SetProgramFolder(tables.Path() + "/");
    std::vector<std::pair<std::string, std::string>> asked;
    SetFrameHelpHook([&](const std::string& name, const std::string& topic) { asked.emplace_back(name, topic); });
    int managers = 0;
    // The factory counts its calls through a reference to a local variable, so it is removed as
    // soon as the count has been checked.
    SetHtmPropManagerFactory([&](TfmeHtmChild*) { ++managers; });
    TfmeHtmChild* f = OpenHtml("page.html", "<html><body><p>x <a id=\"l\" href=\"x.html\">link</a></p></body></html>");
    EXPECT_EQ(dmHtml().DocType(), 10);  // set by the frame's activation
    EXPECT_GE(managers, 1);
    SetHtmPropManagerFactory(nullptr);
    // This has to follow the opening of the frame, because the activation chooses a document type
    // of its own and would put its tables in place of the fixture's.
    dmHtml().SetDocTypeTables("Fix");  // the fixture's set
    ASSERT_TRUE(ToDesign(f));
    SelectText(f, "l");
    std::string topic;
    EXPECT_TRUE(f->GetTagHelpTopic(topic));
    EXPECT_EQ(topic, "a");
    QTest::keyClick(f->DesignView()->WebView()->focusProxy() ? f->DesignView()->WebView()->focusProxy() : f->DesignView()->WebView(), Qt::Key_F1);
    ASSERT_EQ(asked.size(), 1u);
    // The hook receives the name of the help set and the topic as separate values. Exactly one
    // entry means that a single F1 press asks once.
    EXPECT_EQ(asked[0].first, "htm4.01");
    EXPECT_EQ(asked[0].second, "a");
    // Hook and program folder are global. The hook refers to the local list and the folder to this
    // test's temporary directory, so neither may outlive the test.
    SetFrameHelpHook(nullptr);
    SetProgramFolder("");
    Form->Close(f);
}

}  // namespace

namespace {

TEST_F(HtmFrameTest, EditedLinkedStyleSheetRefreshesThePageOnActivation) {
    Write("style.css", "p { color: rgb(255, 0, 0); }\n");
    TfmeHtmChild* f = OpenHtml("page.html", "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head>"
                                            "<body><p id=\"p\">text</p></body></html>");
    ASSERT_TRUE(ToDesign(f));
    EXPECT_EQ(Unquote(Js(f, "return getComputedStyle(document.getElementById('p')).color;")), "rgb(255, 0, 0)");
    // The style sheet edited in its own frame (not saved).
    TfmeChild* css = Form->Open(Path("style.css"));
    ASSERT_NE(css, nullptr);
    // The file on disk stays red. The page can turn blue just by taking the style sheet's text
    // from the open editor, which the activation of the HTML frame has to bring about.
    css->Editor()->SetText("p { color: rgb(0, 0, 255); }\n");
    Form->Activate(f);
    // An idle browser alone is not enough, since it may also be idle before the refresh has begun.
    // The loop therefore waits for the new colour as well, up to 3000 rounds.
    for (int i = 0; i < 3000 && (f->Browser()->Busy() ||
                                 Unquote(Js(f, "return getComputedStyle(document.getElementById('p')).color;")) !=
                                     "rgb(0, 0, 255)");
         ++i)
        Pump(10);
    EXPECT_EQ(Unquote(Js(f, "return getComputedStyle(document.getElementById('p')).color;")), "rgb(0, 0, 255)");
    Form->Close(css);
    Form->Close(f);
}

TEST_F(HtmFrameTest, CaretLanguageChangesPostTheHostKind) {
    TfmeHtmChild* f = OpenHtml("page.asp", "<html><body><% x = 1 %></body></html>");
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    ASSERT_TRUE(model);
    // The model's own host kind is read before any caret change, because the first row overwrites
    // it and the later rows expect it back.
    const uint8_t derived = model->GetHostKind();
    struct TCase {
        int Old, New;
        int Posted;  // -1: nothing
        int Host;
    };
    // The rows build on each other. Going from 1 to 5 posts and sets 2, going back restores the
    // derived kind, and a change from 1 to 1 posts nothing and leaves the kind as the second row
    // left it.
    const TCase cases[] = {{1, 5, 2, 2}, {5, 1, derived, derived}, {1, 1, -1, derived}};
    for (const auto& c : cases) {
        // Without this the third row would find the message of the second one and could not show
        // that nothing was posted.
        Form->Messages.clear();
        f->CaretLanguageChanged(c.Old, c.New);
        // The message is posted and not sent, so it is there after the idle step.
        TTestMainForm::Idle();
        const auto* m = Form->LastMessage(0x0400, 1060);
        if (c.Posted < 0) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->LParam, c.Posted);
        }
        EXPECT_EQ(model->GetHostKind(), c.Host);
    }
    Form->Close(f);
}

}  // namespace

namespace {

// The design view needs the parsed document, so a switch during a parse is put off and the frame
// notes that it is waiting. The parse is played by setting the model's flag and firing the state
// event by hand, which makes every step of the wait visible.
TEST_F(HtmFrameTest, SwitchDuringAParseWaitsForItsEnd) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    TfmeHtmChild* other = OpenHtml("other.html", kPage);
    // Opening the second document made it the active one. The first is activated again because it
    // is the one to be switched.
    Form->Activate(f);
    IPtr<ILangsFile> model, otherModel;
    f->GetCodeModel(model);
    other->GetCodeModel(otherModel);
    ASSERT_TRUE(model && otherModel);
    model->SetParsing(true);
    // Switching back before the parse ends cancels the wait.
    f->Pages()->setCurrentIndex(0);
    Pump(50);
    EXPECT_TRUE(f->WaitingForParse());
    EXPECT_FALSE(f->InDesignView());
    ToSource(f);
    Pump(50);
    EXPECT_FALSE(f->WaitingForParse());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Another document's parse ending leaves the wait; this one's ends it.
    f->Pages()->setCurrentIndex(0);
    Pump(50);
    ASSERT_TRUE(f->WaitingForParse());
    // The event is the same as the real one except for its model. All frames hear it, so the
    // waiting frame has to compare the model with its own.
    TLangsFileStateData otherEnd{otherModel.get(), TLangsFileState::ItemsSwapped};
    FireAppEvent(LangsFileStateEvent(), &otherEnd);
    TTestMainForm::Idle();
    EXPECT_TRUE(f->WaitingForParse());
    // The flag is cleared before the event is fired, so the frame finds the parse finished when it
    // handles the event.
    model->SetParsing(false);
    TLangsFileStateData end{model.get(), TLangsFileState::ItemsSwapped};
    FireAppEvent(LangsFileStateEvent(), &end);
    TTestMainForm::Idle();
    EXPECT_FALSE(f->WaitingForParse());
    ASSERT_TRUE(ToDesign(f));
    Form->Close(other);
    Form->Close(f);
}

}  // namespace

namespace {

TEST_F(HtmFrameTest, CodeItemsFromThePage) {
    TfmeHtmChild* f = OpenHtml("page.html", "<html><body><ul><li>a<ol><li>b</li></ol></li></ul><!-- c -->"
                                            "<a name=\"top\" href=\"#x\">t</a></body></html>");
    ASSERT_TRUE(ToDesign(f));
    // The callback is the stop check of the walk. Answering false throughout lets it run to the
    // end.
    const auto items = f->FillItemsFromPage([] { return false; });
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"BODY", "UL", "LI", "OL", "LI", "A #top"}));
    // Items stand in document order and a parent is an index into the same list: OL is item 3 and
    // its parent is item 2, the outer LI. The HTML comment yields no item.
    EXPECT_EQ(items[3].Parent, 2);
    EXPECT_EQ(items[5].TypeText, "#x");
    Form->Close(f);
}

TEST_F(HtmFrameTest, PageItemsReachTheModelAndTheSelectedElementIsLocated) {
    TfmeHtmChild* f = OpenHtml("page.html", "<html><body><ul><li id=\"a\">a</li></ul><p id=\"two\">t</p></body></html>");
    ASSERT_TRUE(ToDesign(f));
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    ASSERT_TRUE(model);
    // The model reports no change at this point, so it is the forced refresh that fills it.
    model->SetChanged(false);
    f->RefreshViewItems(true);
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    ASSERT_TRUE(items);
    std::vector<std::string> names;
    for (int32_t i = 0; i < items->Count(); ++i) names.push_back(items->GetItem(i)->Name);
    ASSERT_EQ(names, (std::vector<std::string>{"BODY", "UL", "LI", "P"}));
    EXPECT_EQ(items->GetItem(2)->ParentIndex, 1);
    EXPECT_EQ(items->GetItem(2)->TypeName, "a");
    // The position counts all elements of the document from the root, including the HEAD the
    // parser adds on its own: HTML 0, HEAD 1, BODY 2, UL 3, LI 4, P 5. The test asks the page for
    // it instead of relying on that list.
    const int pIndex = std::stoi(Js(f, "return Array.prototype.indexOf.call(document.getElementsByTagName('*'),"
                                       " document.getElementById('two'));"));
    EXPECT_EQ(items->GetItem(3)->StartPos, pIndex) << "the element's source index is the item's position";

    // The selected element's source index is the located position, so its item is the located one.
    SelectText(f, "two");
    f->ParseIdle();
    ASSERT_NE(GetSharedItemInfo(0), nullptr);
    EXPECT_EQ(GetSharedItemInfo(0)->DeclPos, pIndex);

    // Without Force only a model that reports a change is rebuilt.
    Js(f, "document.getElementById('two').remove(); return 0;");
    // The paragraph has gone from the page, but the model does not report a change, so its four
    // items stay. Once it does, the refresh rebuilds the same item list in place and clears the
    // flag again.
    f->RefreshViewItems(false);
    EXPECT_EQ(items->Count(), 4);
    model->SetChanged(true);
    f->RefreshViewItems(false);
    EXPECT_EQ(items->Count(), 3);
    EXPECT_FALSE(model->GetChanged());
    Form->Close(f);
}

// RefreshView compares the body with the markup of its last read and raises the parse flag when
// they differ. It does not lower the flag itself, so the test resets it before each step.
TEST_F(HtmFrameTest, DesignViewRefreshNotesChangesOfThePage) {
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    f->SetNeedParse(false);
    f->RefreshView();
    EXPECT_TRUE(f->NeedParse()) << "the first read differs from no markup";
    f->SetNeedParse(false);
    f->RefreshView();
    EXPECT_FALSE(f->NeedParse()) << "an unchanged body";
    Js(f, "document.getElementById('two').textContent = 'other'; return 0;");
    f->RefreshView();
    EXPECT_TRUE(f->NeedParse());
    EXPECT_NE(f->ParseRequestTime(), 0u);

    // An element selected in the focused page becomes the selection index.
    f->SetNeedParse(false);
    // The page needs the focus for its selection to be taken over, and the focus change has to be
    // processed before the check.
    f->DesignView()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f->DesignView()->hasFocus());
    SelectText(f, "one");
    f->RefreshView();
    // SelectionIndex counts from the body, unlike the items' positions, which count from the
    // document's root. The body's own index is therefore subtracted: the first paragraph is 4 - 3
    // = 1.
    const int index = std::stoi(Js(f, "const all = document.getElementsByTagName('*');"
                                      "return Array.prototype.indexOf.call(all, document.getElementById('one')) -"
                                      " Array.prototype.indexOf.call(all, document.body);"));
    EXPECT_EQ(f->SelectionIndex(), index);
    Form->Close(f);
}

TEST_F(HtmFrameTest, MousePressInThePageEndsThePropertyEdit) {
    int ended = 0;
    SetEndPropertyEditHook([&] { ++ended; });
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    EXPECT_EQ(ended, 1) << "switching the page ends the edit too";
    // The switch to the design view has already ended one edit, so the count starts again for the
    // mouse press.
    ended = 0;
    // The focus is put outside the page, so the press arrives at a page that does not have it.
    // Press and release together must end the edit once.
    f->Editor()->setFocus();
    QWidget* target = f->DesignView()->WebView()->focusProxy() ? f->DesignView()->WebView()->focusProxy() : f->DesignView()->WebView();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(ended, 1);
    SetEndPropertyEditHook(nullptr);
    Form->Close(f);
}

}  // namespace

namespace {

// A main form whose beautifier upper-cases the paragraph tags of the frame's text.
class TBeautifyingForm : public TTestMainForm {
public:
    bool IsBeautifierEnabled() override { return true; }
    // The text is replaced through a selection because that keeps the editor's undo history, which
    // the test below needs. A frame that is not a text frame is refused with false.
    bool BeautifyDocument(TCustomChildFrame* frame, bool, int) override {
        auto* f = dynamic_cast<TfmeChild*>(frame);
        if (!f) return false;
        std::string text = f->Editor()->GetText();
        for (size_t p = 0; (p = text.find("<p", p)) != std::string::npos; p += 2) text.replace(p, 2, "<P");
        f->Editor()->selectAll();
        f->Editor()->replaceSelectedText(QString::fromStdString(text));
        ++Calls;
        return true;
    }
    int Calls = 0;
};

TEST_F(HtmFrameTest, RebuiltSourceComesBackFormattedByTheWindowsBeautifier) {
    // The fixture's form is destroyed before the new one is built, so two main forms never exist
    // side by side. Form owns the new one, and the raw pointer is kept to read its call count.
    Form.reset();
    auto* form = new TBeautifyingForm;
    Form.reset(form);
    TfmeHtmChild* f = OpenHtml("page.html", kPage);
    ASSERT_TRUE(ToDesign(f));
    SelectText(f, "one");
    WBExecCommand(f->Browser(), u"Bold");
    ToSource(f);
    // One call for one switch: the formatting runs when the rebuilt source reaches the editor, and
    // its own text change does not set it off again.
    EXPECT_EQ(form->Calls, 1);
    const std::string text = f->Editor()->GetText();
    EXPECT_NE(text.find("<P id=\"one\"><b>"), std::string::npos) << text;
    // Rebuild and formatting are one undo step.
    f->Editor()->undo();
    EXPECT_EQ(f->Editor()->GetText(), kPage);
    Form->Close(f);
}

}  // namespace
