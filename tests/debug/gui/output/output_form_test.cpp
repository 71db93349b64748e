// The Output window: lines with tags and continuations, the handlers of a double-clicked line,
// the wheel holding the view, "Clear", and bytes kept as written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include "debug/gui/output/output_form.h"
#include "editor/gui/source_editor/source_editor.h"

namespace orvik::test {
namespace {

// Feeds an output window line by line and reads back its text, tags and handler results. AddLine
// splits its text at line breaks, keeps one tag with each new line and returns the index of the
// last line; a double click later uses that tag to choose a handler. Painting is deferred, so the
// scrolling test calls FlushPaint before it reads the view's position.
TEST(OutputFormTest, ContinueAndBreaks) {
    TfrmOutput form;
    EXPECT_EQ(form.AddLine("first", 0, true), 0) << "Continue on an empty window adds a line";
    EXPECT_EQ(form.AddLine(" more", 0, true), 0) << "extends the last line";
    EXPECT_EQ(form.AddLine("two\r", 5, false), 1) << "a trailing CR goes";
    EXPECT_EQ(form.AddLine("a\r\nb\nc", 7, false), 4) << "one line per piece";
    EXPECT_EQ(form.Text(), "first more\ntwo\na\nb\nc");
    EXPECT_EQ(form.LineCount(), 5);
    EXPECT_EQ(form.LineTag(0), 0);
    EXPECT_EQ(form.LineTag(1), 5);
    EXPECT_EQ(form.LineTag(2), 7);
    EXPECT_EQ(form.LineTag(4), 7);
    EXPECT_EQ(form.AddLine("d", 9, true), 4);
    EXPECT_EQ(form.LineTag(4), 7) << "a continued line keeps its tag";
    EXPECT_TRUE(form.Editor()->isReadOnly());
}

TEST(OutputFormTest, BytesComeBackAsWritten) {
    TfrmOutput form;
    // The nul is appended as a char, because a string built from one literal would end at it.
    const std::string odd = std::string("bad \xff\xfe utf8 and a nul ") + '\0' + " inside";
    form.AddLine(odd);
    form.AddLine("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(form.Text(), odd + "\n\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(form.LineText(0), odd);
}

TEST(OutputFormTest, DoubleClickGoesToTheTagsHandler) {
    TfrmOutput form;
    std::vector<std::string> zero, extra;
    EXPECT_FALSE(form.LineDoubleClicked(0));
    form.AddLine("/d/a.js:3", 0);
    // Tag 0 belongs to the default handler and the first added handler gets 1. This tag matches
    // neither, so a double click on the line answers false.
    form.AddLine("node /d/a.js", reinterpret_cast<intptr_t>(&form));  // a debugger's address
    int h = form.AddLineHandler([&](const std::string& l) {
        extra.push_back(l);
        return true;
    });
    EXPECT_EQ(h, 1);
    form.AddLine("tool line", h);
    EXPECT_FALSE(form.LineDoubleClicked(0)) << "the default handler answers false";
    form.SetDefaultLineHandler([&](const std::string& l) {
        zero.push_back(l);
        return true;
    });
    EXPECT_TRUE(form.LineDoubleClicked(0));
    EXPECT_FALSE(form.LineDoubleClicked(1));
    EXPECT_TRUE(form.LineDoubleClicked(2));
    EXPECT_FALSE(form.LineDoubleClicked(7));
    EXPECT_EQ(zero, std::vector<std::string>{"/d/a.js:3"});
    EXPECT_EQ(extra, std::vector<std::string>{"tool line"});
    // "Clear" keeps the handlers
    form.mnuClear->trigger();
    EXPECT_EQ(form.Text(), "");
    EXPECT_EQ(form.LineCount(), 0);
    form.AddLine("again", h);
    EXPECT_TRUE(form.LineDoubleClicked(0));
    EXPECT_EQ(extra.back(), "again");
}

TEST(OutputFormTest, TheWheelHoldsTheView) {
    TfrmOutput form;
    form.resize(400, 200);
    form.show();
    for (int i = 0; i < 200; ++i) form.AddLine("line " + std::to_string(i));
    form.FlushPaint();
    auto first = [&] { return form.Editor()->Sci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE); };
    EXPECT_GT(first(), 150) << "the view follows new lines";
    auto wheel = [&](int dy) {
        QPoint at(10, 10);
        QWheelEvent e(at, form.Editor()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.Editor()->viewport(), &e);
    };
    wheel(-120);
    EXPECT_TRUE(form.HoldScroll);
    // Read after the wheel event, which may itself have scrolled the view.
    long held = first();
    for (int i = 0; i < 50; ++i) form.AddLine("more " + std::to_string(i));
    form.FlushPaint();
    EXPECT_EQ(first(), held);
    wheel(120);
    EXPECT_FALSE(form.HoldScroll);
    form.AddLine("last");
    form.FlushPaint();
    // Once released, a single new line moves the view to the end, past the 50 lines added while it
    // was held.
    EXPECT_GT(first(), held);
}

}  // namespace
}  // namespace orvik::test
