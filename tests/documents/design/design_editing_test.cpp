// The design-editing interface over a live page: loading and reading back, selection and caret,
// insertion, commands, the view's own undo history, and errors.
#include "documents/design/design_editing.h"
#include "documents/gui/design/design_view.h"
#include "foundation/text/wide_strings.h"
#include "documents/support/design_page.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <fstream>

namespace orvik {
namespace {

using test::DesignPageTest;
using test::Pump;

// Drives the WB functions against a real page and checks the outcome from outside, through page
// scripts (Js), the body markup (BodyHtml) or the returned handles and texts. A typical test loads
// markup, places a caret or selection, calls one function and compares the markup. The undo tests
// also send real key presses, so they need focus and time for events to be handled. Element
// handles belong to the page they were fetched from, and the error tests show that they raise
// EDesignError once their element or page is gone. Tests without the page fixture cover a view
// with no document, and glyph rules built as plain text.
std::string Narrow(const std::u16string& s) { return WideToUTF8(s); }

class DesignLoadTest : public DesignPageTest {};

TEST_F(DesignLoadTest, LoadsTextAndReadsItBackWithCrLfLines) {
    Load("<!DOCTYPE html>\n<html><head><title>T</title></head>\n<body><p id=\"a\">Hello \xc3\xa9</p>\n"
         "<p>two</p></body></html>");
    // The source has bare LF line ends and a two-byte UTF-8 character, so the check covers both
    // the line conversion and the trip through UTF-16 and back.
    std::u16string html;
    WBGetDocumentHtml(B(), html);
    const std::string text = Narrow(html);
    // rfind with start 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(text.rfind("<!DOCTYPE html>\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("<p id=\"a\">Hello \xc3\xa9</p>\r\n<p>two</p>"), std::string::npos) << text;
    // The size check keeps substr from being called with a wrapped-round position on a text
    // shorter than two characters.
    EXPECT_EQ(text.size() >= 2 ? text.substr(text.size() - 2) : "", "\r\n");
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            // The test on i comes first, so text[i - 1] isn't read before the start when the text
            // begins with LF.
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
}

TEST_F(DesignLoadTest, ThreeMegabytePageLoadsWhole) {
    // Long paragraphs: the size is what counts, not the number of elements to lay out.
    const std::string words(4000, 'w');
    std::string body;
    // Counts the paragraphs as it numbers them. At a little over 4,000 bytes each, about 785 are
    // needed to reach 3 MB; the extra one with the id "last" makes the expected count n + 1.
    int n = 0;
    while (body.size() < 3 * 1024 * 1024) body += "<p>" + std::to_string(n++) + " " + words + "</p>\n";
    Load("<html><body>" + body + "<p id=\"last\">end</p></body></html>");
    EXPECT_EQ(Js("return document.getElementsByTagName('p').length;"), std::to_string(n + 1));
    EXPECT_EQ(Js("return document.getElementById('last').textContent;"), "\"end\"");
}

TEST_F(DesignLoadTest, EmptyTextGivesAnEmptyPage) {
    Load("<html><body><p>old</p></body></html>");
    // Loading an empty text must still replace the old page and end in a ready document, not leave
    // the earlier paragraph in place.
    Load("");
    EXPECT_TRUE(WBDocumentReady(B()));
    EXPECT_EQ(BodyHtml(), "");
}

TEST_F(DesignLoadTest, PageScriptsDoNotRunInDesignPages) {
    // The script would change both the paragraph and the title if it ran. Js still works on such a
    // page, so the unchanged text can be read back.
    Load("<html><body><p id=\"p\">text</p><script>document.getElementById('p').textContent = 'ran';"
         "document.title = 'ran';</script></body></html>");
    EXPECT_EQ(Js("return document.getElementById('p').textContent;"), "\"text\"");
    EXPECT_TRUE(WBIsDesignMode(B()));
}

TEST_F(DesignLoadTest, DesignModeKeptAcrossNavigationAndReload) {
    TempDir dir;
    const std::string file = dir.Path() + "/page.html";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the page is navigated to it.
    std::ofstream(file) << "<html><body><p id=\"p\">on disk</p></body></html>";
    // Set before navigating: the mode has to carry over to a document that doesn't exist yet.
    WBSetDesignMode(B(), true);
    WBNavigate(B(), UTF8ToWide(QUrl::fromLocalFile(QString::fromStdString(file)).toString().toStdString()));
    // Must stay directly after the navigation, before any wait, because it checks the state while
    // the load is under way.
    EXPECT_FALSE(WBQueryCommandEnabled(B(), u"Bold"));  // busy while loading
    ASSERT_TRUE(test::WaitIdle(View));
    EXPECT_EQ(Js("return document.getElementById('p').textContent;"), "\"on disk\"");
    EXPECT_TRUE(WBIsDesignMode(B()));
    B()->Reload();
    ASSERT_TRUE(test::WaitIdle(View));
    EXPECT_TRUE(WBIsDesignMode(B()));
    // The opposite direction: once switched off, the mode must not come back with the reload.
    WBSetDesignMode(B(), false);
    B()->Reload();
    ASSERT_TRUE(test::WaitIdle(View));
    EXPECT_FALSE(WBIsDesignMode(B()));
}

TEST(DesignNoPageTest, OperationsWithoutADocumentGiveTheirDefaults) {
    // This view has had nothing loaded, so the calls below meet a valid browser without a
    // document. The last three calls pass a null browser instead.
    TDesignView view;
    IDesignBrowser* b = view.Browser();
    EXPECT_FALSE(WBGetDocument(b));
    EXPECT_FALSE(WBDocumentReady(b));
    EXPECT_EQ(WBGetSelectedSourceIndex(b), -1);
    EXPECT_FALSE(WBGetSelectedElement(b));
    EXPECT_FALSE(WBQueryCommandEnabled(b, u"Bold"));
    EXPECT_EQ(WBQueryCmdStatus(b, 52), 0);
    // Starts non-empty to show that the function clears the output instead of leaving it
    // untouched.
    std::u16string html = u"x";
    WBGetDocumentHtml(b, html);
    EXPECT_TRUE(html.empty());
    // Without a browser, the undo unit calls return 1 rather than raise, so callers can tell that
    // no unit was opened or closed.
    EXPECT_EQ(WBBeginUndoUnit(nullptr, u"WBUndo"), 1);
    EXPECT_EQ(WBEndUndoUnit(nullptr), 1);
    EXPECT_FALSE(WBGetSelectedElement(nullptr));
}

// ---- Selection -------------------------------------------------------------------------------

class DesignSelectionTest : public DesignPageTest {};

TEST_F(DesignSelectionTest, SelectedElementAsATable) {
    Load("<html><body style=\"margin:20px;font-size:20px\">"
         "<p id=\"link\"><a href=\"x.html\">link</a> after</p>"
         "<p id=\"plain\">plain text here</p>"
         "<p id=\"bold\">a <b id=\"b\">bold</b> word</p>"
         "<p id=\"img\">x<img id=\"i\" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" width=\"20\" height=\"20\">y</p>"
         "<table border=\"1\"><tr><td id=\"c1\">one</td><td id=\"empty\" width=\"60\"></td></tr></table>"
         "</body></html>");
    // Select puts the page into the wanted state; Tag and Type are the element name and the
    // selection type expected after it. Name only labels a failure.
    struct TCase {
        const char* Name;
        std::function<void()> Select;
        const char* Tag;
        const char* Type;
    };
    // The cases run on one page in this order, and each one sets its own selection. A caret counts
    // as type None yet still has an element: just behind the link it is the A, in plain text the
    // P, and with no selection at all the BODY. An image selected as a whole gives Control rather
    // than Text.
    const TCase cases[] = {
        {"caret behind a link", [&] { Caret("link", 1, 0); }, "A", "None"},
        {"caret behind plain text", [&] { Caret("plain", 0, 5); }, "P", "None"},
        {"no selection", [&] { Js("getSelection().removeAllRanges(); return 0;"); }, "BODY", "None"},
        {"text inside B", [&] { SelectNode("b"); }, "B", "Text"},
        {"selected image", [&] { SelectWhole("i"); }, "IMG", "Control"},
        {"caret in an empty cell",
         [&] {
             // The empty cell has no text node to put a caret in, so the range starts in the cell
             // element itself at offset 0.
             Js("const r = document.createRange(); r.setStart(document.getElementById('empty'), 0); r.collapse(true);"
                "getSelection().removeAllRanges(); getSelection().addRange(r); return 0;");
         },
         "TD", "None"},
    };
    for (const auto& c : cases) {
        c.Select();
        IHTMLElementPtr e = WBGetSelectedElement(B());
        // Stops the test here, since the next line goes through the handle.
        ASSERT_TRUE(e) << c.Name;
        EXPECT_EQ(Narrow(e->tagName()), c.Tag) << c.Name;
        EXPECT_EQ(Narrow(WBSelectionType(B())), c.Type) << c.Name;
    }
    SelectWhole("i");
    // A selected image has no text, so the earlier value must be overwritten with an empty string.
    std::u16string text = u"x";
    WBGetSelectedText(B(), text);
    EXPECT_TRUE(text.empty());
    SelectNode("b");
    WBGetSelectedText(B(), text);
    EXPECT_EQ(text, u"bold");
    // The source index is the element's zero-based position among all elements in document order.
    // The expected value is taken from the page, so it doesn't depend on how many elements stand
    // before the B.
    EXPECT_EQ(WBGetSelectedSourceIndex(B()), std::stoi(Js("return Array.from(document.getElementsByTagName('*'))"
                                                          ".indexOf(document.getElementById('b'));")));
}

TEST_F(DesignSelectionTest, ActiveFrameElementWins) {
    Load("<html><frameset cols=\"50%,50%\"><frame id=\"f1\" src=\"about:blank\"><frame src=\"about:blank\">"
         "</frameset></html>",
         false);
    // A frameset page has no text to select, so focus is what marks the frame as active.
    Js("document.getElementById('f1').focus(); return 0;");
    Pump();
    IHTMLElementPtr e = WBGetSelectedElement(B());
    ASSERT_TRUE(e);
    const std::string tag = Narrow(e->tagName());
    // Either the frame or its frameset is accepted as the selected element.
    EXPECT_TRUE(tag == "FRAME" || tag == "FRAMESET") << tag;
}

TEST_F(DesignSelectionTest, SelectAndGotoElementAndLookups) {
    Load("<html><body><div id=\"d\"><p class=\"Note\">n</p><span><em class=\"x\">e</em></span></div>"
         "<select id=\"s\"><option>1</option></select></body></html>");
    IHTMLElementPtr d;
    ASSERT_TRUE(WBGetElementById(B(), u"d", d));
    IHTMLElementPtr found;
    // The search is limited to the inside of d, which is passed as the container.
    ASSERT_TRUE(WBFindElementByTag(B(), u"em", d.get(), found));
    EXPECT_EQ(found->className(), u"x");
    // An empty tag name matches an element of another name, here the P, and the class is compared
    // without regard to case: "note" finds "Note".
    ASSERT_TRUE(WBFindElementByClass(B(), u"", u"note", found, d.get()));
    EXPECT_EQ(found->tagName(), u"P");
    // Both conditions must hold for the same element. The class x is on the EM inside the SPAN,
    // not on the SPAN, so nothing is found.
    EXPECT_FALSE(WBFindElementByClass(B(), u"SPAN", u"x", found, d.get()));
    EXPECT_FALSE(WBGetElementById(B(), u"none", found));
    WBGotoElement(B(), d.get());
    EXPECT_EQ(Narrow(WBSelectionType(B())), "None");  // a caret stays
    EXPECT_EQ(Js("return getSelection().rangeCount;"), "1");
    IHTMLElementPtr sel;
    ASSERT_TRUE(WBGetElementById(B(), u"s", sel));
    // A form control is selected by giving it the focus, so the check reads activeElement and not
    // the text selection.
    WBSelectElement(B(), sel.get());
    EXPECT_EQ(Js("return document.activeElement.id;"), "\"s\"");
}

// ---- Insertion -------------------------------------------------------------------------------

class DesignInsertTest : public DesignPageTest {};

TEST_F(DesignInsertTest, InsertTagWrapsOrReplaces) {
    Load("<html><body><p id=\"p\">one <span id=\"w\">word</span> two</p></body></html>");
    // SelectNode selects what is inside the element, not the element itself. That is why the span
    // stays in both results below and only its content is wrapped or replaced.
    SelectNode("w");
    WBInsertTag(B(), u"b", u"", true);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">one <span id=\"w\"><b>word</b></span> two</p>");
    SelectNode("w");
    // With false as the last argument, the selected content is given up and the new tag takes its
    // place.
    WBInsertTag(B(), u"hr", u"", false);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">one <span id=\"w\"><hr></span> two</p>");
}

TEST_F(DesignInsertTest, InsertHtmlOnASelectedImageTakesTheWholeImage) {
    Load("<html><body><p id=\"p\">a<img id=\"i\" src=\"x.png\">b</p></body></html>");
    SelectWhole("i");
    // With false, the selected image is kept and placed between the two pieces of markup.
    WBInsertHtml(B(), u"<a href=\"u\">", u"</a>", false);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">a<a href=\"u\"><img id=\"i\" src=\"x.png\"></a>b</p>");
    SelectWhole("i");
    // With true, the selection is replaced. Only the image goes; the link put round it in the step
    // before stays.
    WBInsertHtml(B(), u"<hr>", u"", true);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">a<a href=\"u\"><hr></a>b</p>");
}

TEST_F(DesignInsertTest, PasteHtmlKeepsTheMarkupAsGiven) {
    Load("<html><body><p id=\"p\">x</p></body></html>");
    SelectNode("p");
    IHTMLTxtRangePtr r = WBSelectionRange(B());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(), u"x");
    // The style text has no closing semicolon, so a rewrite of the attribute by the engine would
    // show in the comparison.
    r->pasteHTML(u"<span class=\"k\" style=\"color: red\">y</span>");
    EXPECT_EQ(BodyHtml(), "<p id=\"p\"><span class=\"k\" style=\"color: red\">y</span></p>");
}

TEST_F(DesignInsertTest, MoveStartGivesTheCharactersMovedEachWay) {
    Load("<html><body><p id=\"p\">abcdef</p></body></html>");
    SelectNode("p");
    IHTMLTxtRangePtr r = WBSelectionRange(B());
    ASSERT_TRUE(r);
    // The start moves from 0 to 3, leaving "def"; moving back by 2 puts it at 1, which gives
    // "bcdef". The return value is signed like the request.
    EXPECT_EQ(r->moveStart(3), 3);
    EXPECT_EQ(r->text(), u"def");
    EXPECT_EQ(r->moveStart(-2), -2);
    EXPECT_EQ(r->text(), u"bcdef");
    // At the page's start the move stops short and says so.
    EXPECT_EQ(r->moveStart(-5), -1);
    EXPECT_EQ(r->text(), u"abcdef");
}

TEST_F(DesignInsertTest, FormCommandsInsertTheirMarkup) {
    Load("<html><body><p id=\"p\">x</p></body></html>");
    const std::pair<int, const char*> cases[] = {
        {2161, "<input type=\"text\">"},
        {2167, "<input type=\"button\" value=\"button\">"},
        {2313, "<input type=\"password\">"},
    };
    for (const auto& [id, markup] : cases) {
        // Selects the paragraph's content again, so the markup from the previous round is replaced
        // and the expected body holds one control at a time.
        SelectNode("p");
        TDesignVariant out;
        WBExecCmdTarget(B(), id, out);
        EXPECT_EQ(BodyHtml(), std::string("<p id=\"p\">") + markup + "</p>") << id;
    }
}

// ---- Commands --------------------------------------------------------------------------------

class DesignCommandTest : public DesignPageTest {};

TEST_F(DesignCommandTest, CommandsByNameAndNumber) {
    Load("<html><body><p id=\"p\">plain <b id=\"b\">bold</b></p><h1 id=\"h\">head</h1></body></html>");
    SelectNode("b");
    EXPECT_TRUE(WBQueryCommandState(B(), u"Bold"));
    // The status is a set of bits. In bold text 1, 2 and 4 are set; with the caret in plain text,
    // bit 4 must be clear, so that bit follows whether the command is in effect.
    EXPECT_EQ(WBQueryCmdStatus(B(), 52), 1 | 2 | 4);
    Caret("p", 0, 2);
    EXPECT_EQ(WBQueryCmdStatus(B(), 52) & 4, 0);

    // Block formats: our names, the current one read inside an H1.
    TWideStringList formats;
    WBGetBlockFormats(B(), formats);
    ASSERT_EQ(formats.Count(), 11);
    EXPECT_EQ(formats[0], u"Normal");
    EXPECT_EQ(formats[3], u"Heading 1");
    Caret("h", 0, 1);
    std::u16string format;
    WBGetBlockFormat(B(), format);
    EXPECT_EQ(format, u"Heading 1");
    TDesignVariant out;
    // The caret is still in the H1, the last element of the body, so the format change turns
    // exactly that element into a PRE.
    WBExecCmdId(B(), 2234, TDesignVariant::FromText(u"Formatted"), out);
    EXPECT_EQ(Js("return document.body.lastElementChild.tagName;"), "\"PRE\"");

    // Copy, cut and paste through the page's actions: enabled by the selection.
    Caret("p", 0, 2);
    // A caret selects nothing, so there is nothing to copy; selecting the content of the B enables
    // the command.
    EXPECT_FALSE(WBQueryCommandEnabled(B(), u"Copy"));
    SelectNode("b");
    EXPECT_TRUE(WBQueryCommandEnabled(B(), u"Copy"));
    // Emptied first, so that "bold" can only have come from this copy.
    QApplication::clipboard()->clear();
    WBExecCommand(B(), u"Copy");
    // The copy reaches the clipboard through the page's own action, so events must be handled
    // before the text is read.
    Pump(100);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "bold");
    EXPECT_TRUE(WBQueryCommandEnabled(B(), u"Paste"));
}

TEST_F(DesignCommandTest, DisabledCommandsDoNothingAndBlockFormatsNeedADesignPage) {
    // The false loads the page without design mode. Selecting still works, so Bold is refused
    // because of the mode and not for want of a selection.
    Load("<html><body><p id=\"p\">text</p></body></html>", false);
    SelectNode("p");
    const std::string before = BodyHtml();
    WBExecCommand(B(), u"Bold");  // not editable: disabled, silently
    EXPECT_EQ(BodyHtml(), before);
    EXPECT_FALSE(WBQueryCommandEnabled(B(), u"Bold"));
    TWideStringList formats;
    // An old entry shows that the list is emptied on a page that isn't being designed, not just
    // left without additions.
    formats.Add(u"old");
    WBGetBlockFormats(B(), formats);
    EXPECT_EQ(formats.Count(), 0);
    std::u16string format = u"x";
    WBGetBlockFormat(B(), format);
    EXPECT_TRUE(format.empty());
}

TEST_F(DesignCommandTest, GlyphTableGoesIntoAnAdoptedStyleSheet) {
    Load("<html><body><p id=\"p\">text</p><form></form></body></html>");
    // An entry ends with "**" and its fields are parted by "^^". The P entry has 0 after its image
    // name and becomes a ::before rule; the form entry has 1 there and becomes ::after. Tag names
    // come out in lower case.
    WBAddToGlyphTable(B(), u"%%P^^%%res://orvik.exe/#2/P1^^%%0^^%%3^^%%3^^%%4^^%%16^^%%14^^%%16^^%%14^^**"
                           u"%%form^^%%res://orvik.exe/#2/Form2^^%%1^^%%3^^%%3^^%%4^^%%42^^%%14^^%%42^^%%14^^**");
    const std::string rules = Js("return window.__orvik.call('glyphRules', {});");
    EXPECT_NE(rules.find("p::before"), std::string::npos) << rules;
    EXPECT_NE(rules.find("form::after"), std::string::npos) << rules;
    EXPECT_NE(rules.find("data:image/svg+xml"), std::string::npos) << rules;
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">text</p><form></form>");  // never in the markup
    WBEmptyGlyphTable(B());
    // The bridge answers with JSON text, and Js quotes that string once more, hence the double
    // escaping. An empty list under "ok" means that no rule is left.
    EXPECT_EQ(Js("return window.__orvik.call('glyphRules', {});"), "\"{\\\"ok\\\":[]}\"");
}

// ---- Undo ------------------------------------------------------------------------------------

class DesignUndoTest : public DesignPageTest {};

TEST_F(DesignUndoTest, UnitsKeystrokesAndProgramEditsUndoInOrder) {
    Load("<html><body><p id=\"p\">abc</p><p id=\"q\">xyz</p></body></html>");
    // Loading a page is not an edit, so the history starts empty.
    EXPECT_FALSE(WBQueryCommandEnabled(B(), u"Undo"));

    // Two edits in one unit go with one undo.
    WBBeginUndoUnit(B(), u"WBUndo");
    SelectNode("p");
    WBExecCommand(B(), u"Bold");
    SelectNode("q");
    WBExecCommand(B(), u"Italic");
    WBEndUndoUnit(B());
    EXPECT_EQ(BodyHtml(), "<p id=\"p\"><b>abc</b></p><p id=\"q\"><i>xyz</i></p>");
    WBExecCommand(B(), u"Undo");
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">abc</p><p id=\"q\">xyz</p>");
    EXPECT_TRUE(WBQueryCommandEnabled(B(), u"Redo"));

    // A keystroke, then a program edit: undone in reverse order, then redone.
    View->setFocus();
    Caret("p", 0, 3);
    Pump();
    // The key goes to the web view's focus proxy, the inner widget that takes keyboard input, not
    // to the outer view.
    QTest::keyClick(View->WebView()->focusProxy(), Qt::Key_D);
    Pump(100);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">abcd</p><p id=\"q\">xyz</p>");
    SelectNode("q");
    WBInsertHtml(B(), u"<u>new</u>", u"", true);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">abcd</p><p id=\"q\"><u>new</u></p>");
    // Only the inserted markup is undone; the typed "d" stays until the next step back.
    WBExecCommand(B(), u"Undo");
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">abcd</p><p id=\"q\">xyz</p>");
    // Ctrl+Z in the page uses the same history.
    QTest::keyClick(View->WebView()->focusProxy(), Qt::Key_Z, Qt::ControlModifier);
    Pump(100);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">abc</p><p id=\"q\">xyz</p>");
    // Ctrl+Y through the view's key filter, then Redo by name.
    QTest::keyClick(View->WebView()->focusProxy(), Qt::Key_Y, Qt::ControlModifier);
    Pump(100);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">abcd</p><p id=\"q\">xyz</p>");
    WBExecCommand(B(), u"Redo");
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">abcd</p><p id=\"q\"><u>new</u></p>");
    EXPECT_TRUE(WBCanUndo(B()));

    // A load empties the history; the new page's edits are recorded from its start.
    Load("<html><body><p id=\"f\">fresh</p></body></html>");
    // Two steps were in the history just before this load. They belong to the old page, so neither
    // Undo nor Redo may offer them here.
    EXPECT_FALSE(WBQueryCommandEnabled(B(), u"Undo"));
    EXPECT_FALSE(WBCanRedo(B()));
    SelectNode("f");
    WBExecCommand(B(), u"Bold");
    EXPECT_TRUE(WBCanUndo(B()));
    WBExecCommand(B(), u"Undo");
    EXPECT_EQ(BodyHtml(), "<p id=\"f\">fresh</p>");
    // One edit was made and one undone, so the history is back at its beginning.
    EXPECT_FALSE(WBCanUndo(B()));
}

TEST_F(DesignUndoTest, UnrecordedChangesLeaveNoStep) {
    Load("<html><body><p id=\"p\">abc</p></body></html>");
    IHTMLElementPtr p;
    ASSERT_TRUE(WBGetElementById(B(), u"p", p));
    // Calls the bridge directly with the "$unrecorded" flag. The attribute is set and then
    // removed, so the markup ends as it began, and neither call may leave an undo step or raise
    // the change count.
    B()->Call("el", "{\"id\":" + std::to_string(p->Id()) +
                        ",\"m\":\"setAttribute\",\"name\":\"data-m\",\"v\":\"1\",\"$unrecorded\":true}");
    B()->Call("el", "{\"id\":" + std::to_string(p->Id()) +
                        ",\"m\":\"removeAttribute\",\"name\":\"data-m\",\"$unrecorded\":true}");
    EXPECT_FALSE(WBCanUndo(B()));
    EXPECT_EQ(WBChangeCount(B()), 0);
}

// ---- Errors ----------------------------------------------------------------------------------

class DesignErrorTest : public DesignPageTest {};

TEST_F(DesignErrorTest, SilentBridgeGivesDefaultsOrDesignErrors) {
    Load("<html><body><p id=\"p\">abc</p></body></html>");
    View->SetSilentForTests(true);
    // The two functions treat a bridge that doesn't answer differently: this one returns an empty
    // handle, while WBSelectionEmpty lets the EDesignError through. Callers of the second must be
    // ready to catch it.
    EXPECT_FALSE(WBGetSelectedElement(B()));  // guarded
    EXPECT_THROW(WBSelectionEmpty(B()), EDesignError);  // passes errors on
    View->SetSilentForTests(false);
    // The same page answers again, so the silence has left no lasting state behind.
    EXPECT_TRUE(WBGetSelectedElement(B()));
}

TEST_F(DesignErrorTest, RemovedElementHandleRaisesAndTouchesNothingElse) {
    Load("<html><body><p id=\"a\">a</p><p id=\"b\">b</p></body></html>");
    IHTMLElementPtr a, b;
    ASSERT_TRUE(WBGetElementById(B(), u"a", a));
    ASSERT_TRUE(WBGetElementById(B(), u"b", b));
    // Replacing the outer markup with nothing removes the element, while the handle a is still
    // held here.
    a->setOuterHTML(u"");
    // A write through the dead handle must raise and must not land on another element; the body
    // and b's text are checked for that below.
    EXPECT_THROW(a->setInnerText(u"x"), EDesignError);
    EXPECT_THROW(a->tagName(), EDesignError);
    EXPECT_EQ(BodyHtml(), "<p id=\"b\">b</p>");
    EXPECT_EQ(b->innerText(), u"b");
    EXPECT_THROW(b->rowIndex(), EDesignError);  // a member the element lacks
    // A handle of an earlier page.
    Load("<html><body><p id=\"b\">new</p></body></html>");
    // The new page also has an element with the id "b", but a handle stands for one element of one
    // page and isn't looked up again by id.
    EXPECT_THROW(b->innerText(), EDesignError);
}

TEST_F(DesignErrorTest, IsElementEditableAsATable) {
    Load("<html><body><div id=\"f\" contenteditable=\"false\"><p><span id=\"in-false\">x</span></p>"
         "<div contenteditable=\"true\"><b id=\"in-true\">y</b></div></div><i id=\"plain\">z</i></body></html>");
    // The nearest contenteditable setting decides. "in-false" takes false from the outer div,
    // "in-true" takes true from the div between, and "plain" has no setting above it and is
    // editable because the page is in design mode. The div "f" counts its own attribute.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"in-false", false}, {u"in-true", true}, {u"plain", true}, {u"f", false}};
    for (const auto& [id, editable] : cases) {
        IHTMLElementPtr e;
        ASSERT_TRUE(WBGetElementById(B(), id, e));
        EXPECT_EQ(IsElementEditable(e.get()), editable) << Narrow(id);
    }
    // No element counts as editable, so a caller can pass on an empty handle.
    EXPECT_TRUE(IsElementEditable(nullptr));
}

TEST(GlyphTableRulesTest, EntriesBecomeRules) {
    const std::string rules = GlyphTableRules(
        u"%%A^^%%res://orvik.exe/#2/A^^%%0^^%%3^^%%3^^%%4^^%%16^^%%14^^%%16^^%%14^^**"
        u"%%br^^%%res://orvik.exe/#2/BR^^%%0^^%%3^^%%3^^%%4^^%%16^^%%14^^%%16^^%%14^^**");
    // Position 0 means that the text opens with this rule. The table's "A" has become the selector
    // "a".
    EXPECT_EQ(rules.find("a::before { content: url(\"data:image/svg+xml,"), 0u) << rules;
    EXPECT_NE(rules.find("br::before"), std::string::npos);
    EXPECT_NE(rules.find("width='16'"), std::string::npos);
    EXPECT_EQ(GlyphTableRules(u""), "");
}

}  // namespace
}  // namespace orvik
