// The style chooser: the rule it starts from, the declarations it returns, its keys, and the
// preview of the element's own document, whose file holds its old bytes again afterwards.
#include "documents/gui/css/choose_style_dialog.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "documents/gui/css/css_design_frame.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "documents/support/design_page.h"
#include "documents/support/text_frame_fixture.h"
#include "editor/gui/source_editor/source_editor.h"
#include "widgets/controls/history_combo.h"
#include "widgets/trees/string_tree.h"

using namespace orvik;
using namespace orvik::test;

namespace {

// The tests open the modal style chooser through Run, act on it from inside its own event loop and
// check what comes back once it has closed. One string carries data both ways: the selector goes
// in as subject and the declarations come out in it. What an action sees in the open dialog is
// copied into locals of the test and checked after Run returns. The last test also passes a key
// naming a file on disk, then follows that file through preview, edit and close.
class ChooseStyleTest : public TextFrameTest {
protected:
    void TearDown() override {
        // The hook's lambda holds an action that refers to locals of the finished test, so it is
        // dropped before the base class tears down.
        SetChooseStyleShownHook(nullptr);
        TextFrameTest::TearDown();
    }
    // Runs the chooser; Act runs once the dialog's loop runs, and must close it.
    bool Run(std::string& subject, const std::string& current, const std::string& key,
             std::function<void(TfrmChooseStyle&)> act) {
        SetChooseStyleShownHook([act](TfrmChooseStyle& d) {
            // ChooseStyle blocks until the dialog closes, so the action is queued with a zero
            // timer and fires when the loop starts. With the dialog as context object, the timer
            // dies with it.
            QTimer::singleShot(0, &d, [&d, act] { act(d); });
        });
        return ChooseStyle(subject, current, key, false);
    }
    // Returns the first node of that name with a positive PropId, or nullptr. ForEach visits the
    // remaining nodes too, so the test on found keeps the first match.
    static TPropTreeNode* Node(TfrmChooseStyle& d, const std::string& name) {
        TPropTreeNode* found = nullptr;
        d.Designer->fmeProp->tv1->ForEach([&](TPropTreeNode* n) {
            if (!found && n->Data.PropId > 0 && n->Data.Name == name) found = n;
        });
        return found;
    }
    // Gives up silently after 1000 pumps; a condition that was not met shows in the caller's
    // checks.
    static void WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) Pump(10);
    }
};

TEST_F(ChooseStyleTest, StartsFromTheSubjectsRule) {
    std::string subject;
    std::string editor, caption, sample;
    // An empty subject falls back to BODY in the rule, the caption and the sample, yet comes back
    // empty after a cancel.
    EXPECT_FALSE(Run(subject, "", "", [&](TfrmChooseStyle& d) {
        editor = d.Designer->Editor->GetText();
        caption = d.windowTitle().toStdString();
        sample = d.Designer->SampleBody;
        d.reject();
    }));
    EXPECT_EQ(subject, "");
    EXPECT_EQ(editor, "BODY{}");
    EXPECT_EQ(caption, "Style: BODY");
    EXPECT_NE(sample.find("Element BODY"), std::string::npos) << sample;

    subject = "P";
    // The line break with its three spaces becomes a bare CRLF, and the two spaces after "margin:"
    // shrink to one.
    Run(subject, "color: red;\n   margin:  0;", "", [&](TfrmChooseStyle& d) {
        editor = d.Designer->Editor->GetText();
        d.reject();
    });
    EXPECT_EQ(editor, "P{color: red;\r\nmargin: 0;}");
}

TEST_F(ChooseStyleTest, OkReturnsTheDeclarations) {
    struct Case {
        const char* editorText;
        const char* subject;
        bool result;
    };
    // Runs of blanks shrink to one and the ends are trimmed, but the blank before the colon stays;
    // a CRLF between declarations becomes one space. Text without braces yields false and an empty
    // subject, even though the dialog was accepted.
    const Case cases[] = {
        {"P{  color :   red  }", "color : red", true},
        {"P{color: red;\r\nmargin: 0;}", "color: red; margin: 0;", true},
        {"", "", false},
        {"no braces", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editorText);
        std::string subject = "P";
        const bool result = Run(subject, "", "", [&](TfrmChooseStyle& d) {
            d.Designer->Editor->SetText(c.editorText);
            d.accept();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(subject, c.subject);
    }
}

TEST_F(ChooseStyleTest, EscapeEndsTheEditFirstAndAltEnterIsOk) {
    std::string subject = "P";
    // Both start at the opposite of the expected value, so an action that stops early fails the
    // checks.
    bool editingAfterFirst = true, visibleAfterFirst = false;
    const bool result = Run(subject, "color: red", "", [&](TfrmChooseStyle& d) {
        TqxVirtualStringTree* tree = d.Designer->fmeProp->tv1;
        TPropTreeNode* node = Node(d, "color");
        ASSERT_TRUE(node);
        tree->EditNode(node, 1);
        ASSERT_TRUE(tree->IsEditing());
        // The first Escape has to reach the cell's edit control, which holds the focus if the
        // dialog has it; otherwise the tree takes the key.
        QWidget* target = QApplication::focusWidget() && d.isAncestorOf(QApplication::focusWidget())
                              ? QApplication::focusWidget()
                              : tree;
        QTest::keyClick(target, Qt::Key_Escape);
        editingAfterFirst = tree->IsEditing();
        visibleAfterFirst = d.isVisible();
        QTest::keyClick(tree, Qt::Key_Escape);
    });
    EXPECT_FALSE(editingAfterFirst);
    EXPECT_TRUE(visibleAfterFirst);
    EXPECT_FALSE(result) << "the second Escape cancels";

    // The cancelled run has changed the subject, so it is set anew.
    subject = "P";
    EXPECT_TRUE(Run(subject, "color: red", "", [&](TfrmChooseStyle& d) {
        QTest::keyClick(d.Designer->fmeProp->tv1, Qt::Key_Return, Qt::AltModifier);
    }));
    EXPECT_EQ(subject, "color: red");
}

TEST_F(ChooseStyleTest, DocumentPreviewWritesTheStyleAndPutsTheFileBack) {
    const std::string bytes =
        "<html><body>\n<div id=\"d\" style=\"color: green\">x</div>\n<p>para</p>\n</body></html>\n";
    const std::string path = Write("page.html", bytes);
    TfmeChild* f = Form->Open(path);
    ASSERT_TRUE(f);
    const std::string marker = "kdiuhwnwjjdggrposbvdggehwuqazzs";
    // The offset of the opening quote. The quoted value is 14 bytes long, so sels + 14 lies just
    // past the closing quote.
    const size_t sels = bytes.find("\"color: green\"");
    struct Case {
        std::string key;
        std::string expected;  // in the previewed file
        bool marker;
        size_t styles;
        bool ok;  // closed with OK, else Cancel
    };
    // The first key gives an insertion point, two bytes into "<p>" and so just before its ">",
    // where a new attribute goes. The second gives the range of an existing value, which is
    // replaced. The marker shows up as an id in the first case, whose key has no id, and not in
    // the second, which has id=d.
    const Case cases[] = {
        {"file=" + path + ",selsNewProp=" + std::to_string(bytes.find("<p>") + 2),
         "<p style=\"color: red\" id=\"" + marker + "\">para</p>", true, 2, false},
        {"file=" + path + ",sels=" + std::to_string(sels) + ",sele=" + std::to_string(sels + 14) + ",id=d",
         "<div id=\"d\" style=\"color: red\">x</div>", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string subject = "div", previewed, edited;
        int scrollsAfterLoad = 0, scrollsAfterEdit = 0;
        const bool result = Run(subject, "color: red", c.key, [&](TfrmChooseStyle& d) {
            EXPECT_EQ(d.Designer->cmbWBfiles->count(), 2);
            d.Designer->cmbWBfiles->setCurrentIndex(1);
            // Setting the index from code does not emit the combo box's activated signal, so the
            // handler is called directly.
            d.Designer->cmbWBfilesSelect();
            WaitFor([&] { return d.ScrollCount > 0; });
            scrollsAfterLoad = d.ScrollCount;
            previewed = Read(path);
            d.Designer->Editor->SetText("div{color: blue}");
            // A fixed wait, because the expected result is that no further scroll happens and
            // there is no event to wait for.
            Pump(500);
            scrollsAfterEdit = d.ScrollCount;
            edited = Read(path);
            if (c.ok)
                d.accept();
            else
                d.reject();
        });
        EXPECT_EQ(result, c.ok);
        EXPECT_EQ(subject, c.ok ? "color: blue" : "");
        EXPECT_NE(previewed.find(c.expected), std::string::npos) << previewed;
        EXPECT_EQ(previewed.find(marker) != std::string::npos, c.marker) << previewed;
        size_t styles = 0;
        // Counts the attributes in the whole file: the untouched div's plus the new one in the
        // first case, the replaced one alone in the second.
        for (size_t p = previewed.find("style="); p != std::string::npos; p = previewed.find("style=", p + 1)) ++styles;
        EXPECT_EQ(styles, c.styles) << "one style attribute per element";
        EXPECT_NE(edited.find("color: blue"), std::string::npos) << edited;
        EXPECT_EQ(scrollsAfterLoad, 1);
        EXPECT_EQ(scrollsAfterEdit, 1) << "a refresh after an edit does not scroll";
        // Holds after OK as well as after Cancel: the new style reaches the caller through
        // subject, and neither the file nor the open editor keeps it.
        EXPECT_EQ(Read(path), bytes) << "the file holds its bytes again";
        EXPECT_EQ(f->Editor()->GetText(), bytes);
    }
    Form->Close(f);
}

}  // namespace
