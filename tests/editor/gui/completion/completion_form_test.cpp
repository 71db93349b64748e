// The completion list window: keys, mouse, focus with the caption companion, placement and the
// option menu.
#include "editor/gui/completion/completion_fixture.h"

#include "editor/gui/completion/hint_placement.h"
#include "editor/gui/completion/painter_canvas.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QScreen>

namespace orvik {
namespace {

// Drives the completion list with simulated keys, mouse events and focus changes, and checks what
// the editor text, the selection and the window geometries become. A test fills the list through
// the fixture, opens it with OpenOn, sends input, then reads the state back from Popup and the
// editor. In the texts "|" marks the caret. Focus arrives through the event loop, so tests that
// depend on it wait before they go on. The last two tests need no list: one checks the painter
// canvas, the other the placement of hint windows.
class CompletionForm : public test::TCompletionFixture {
protected:
    // The ASSERT ends only this helper, not the test that called it, so after a failed opening the
    // test still runs on.
    void OpenOn(const std::string& text) {
        SetText(text);
        Popup->ExecuteAtCaret(Ed);
        ASSERT_TRUE(Open());
    }
    // The row counts from the top visible one, not from the first item. The 1 skips the frame and
    // the 3 goes a little way into the row: with rows 16 high, row 2 gives y = 1 + 32 + 3 = 36.
    QPoint RowPoint(int row) const { return QPoint(20, 1 + row * Popup->Form().RowHeight() + 3); }
};

TEST_F(CompletionForm, EndOfTokenCharacterAcceptsWithItsKey) {
    SetFill({"alpha", "alps"});
    Popup->SetEndOfTokenChars("(.");
    std::string key;
    // The handler leaves both bool references alone, so the normal insertion follows. It stays
    // installed for the second opening below and records that key too.
    Popup->OnItemChosen = [&](const std::string&, const std::string& keyChar, bool&, bool&, Qt::KeyboardModifiers) {
        key = keyChar;
    };
    OpenOn("al|");
    KeyChar('(');
    EXPECT_EQ(key, "(");
    EXPECT_FALSE(Open());
    EXPECT_EQ(Text(), "alpha(|");  // the pack inserts the name, then the key

    // Other characters are typed and filter.
    OpenOn("a|");
    // "al" and "alp" still match both names; only the "s" leaves "alps" alone.
    KeyChar('l');
    KeyChar('p');
    KeyChar('s');
    EXPECT_TRUE(Open());
    EXPECT_EQ(Text(), "alps|");
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"alps"}));
    KeyChar('.');
    EXPECT_EQ(key, ".");
    // The typed word already equals the chosen name, so the text gains just the dot.
    EXPECT_EQ(Text(), "alps.|");
}

TEST_F(CompletionForm, EscapeClosesAndCancels) {
    SetFill({"alpha"});
    OpenOn("al|");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Open());
    EXPECT_EQ(Cancels, 1);
    // Cancelling keeps the typed prefix and inserts nothing.
    EXPECT_EQ(Text(), "al|");
    EXPECT_FALSE(Ed->HasOption(eoPersistentCaret));
}

TEST_F(CompletionForm, CtrlVClosesAndPastes) {
    SetFill({"alpha"});
    QApplication::clipboard()->setText("PASTED");
    OpenOn("al|");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(Open());
    // The paste lands after the typed prefix, and "alpha" is not inserted although it was
    // selected.
    EXPECT_EQ(Text(), "alPASTED|");
}

TEST_F(CompletionForm, DeleteDeletesInTheEditor) {
    SetFill({"alpha"});
    OpenOn("al|xyz");
    // Delete removes the "x" after the caret. The prefix "al" before it does not change, so the
    // list stays open.
    Key(Qt::Key_Delete);
    EXPECT_TRUE(Open());
    EXPECT_EQ(Text(), "al|yz");
}

TEST_F(CompletionForm, AltWithPunctuationTypesIt) {
    SetFill({"alpha"});
    Popup->SetEndOfTokenChars("(");
    OpenOn("al|");
    // The dot is not in the end-of-token set here, so it is typed and becomes part of the string
    // being matched.
    Key(Qt::Key_Period, Qt::AltModifier);
    EXPECT_EQ(Text(), "al.|");
    EXPECT_EQ(Popup->CurrentString(), "al.");
    Key(Qt::Key_Equal, Qt::AltModifier);
    EXPECT_EQ(Text(), "al.=|");
    // Alt with Up or Down is ignored by the list.
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Popup->Position(), 0);
    // As an end-of-token character, Alt+"." accepts.
    Popup->CloseList();
    Popup->SetEndOfTokenChars(".");
    OpenOn("al|");
    Key(Qt::Key_Period, Qt::AltModifier);
    EXPECT_FALSE(Open());
    EXPECT_EQ(Text(), "alpha.|");
}

TEST_F(CompletionForm, RightClickNeitherSelectsNorInserts) {
    SetFill({"alpha", "alps", "also"});
    OpenOn("al|");
    // Row 2 is not the selected row, so a right click that did select would show up as a changed
    // Position.
    QTest::mouseClick(&Popup->Form(), Qt::RightButton, Qt::NoModifier, RowPoint(2));
    QTest::mouseDClick(&Popup->Form(), Qt::RightButton, Qt::NoModifier, RowPoint(2));
    EXPECT_EQ(Popup->Position(), 0);
    EXPECT_TRUE(Open());
    EXPECT_EQ(Text(), "al|");
    // The left button selects, a double click chooses.
    QTest::mouseClick(&Popup->Form(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    EXPECT_EQ(Popup->Position(), 1);
    // The double click hits row 2 while row 1 is selected; the inserted "also" shows that the row
    // under the pointer is the one chosen.
    QTest::mouseDClick(&Popup->Form(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    EXPECT_FALSE(Open());
    EXPECT_EQ(Text(), "also|");
}

TEST_F(CompletionForm, TabMovesIntoTheCompanionAndBack) {
    SetFill({"alpha", "alps"});
    TCustomCaptionForm companion;
    companion.resize(100, 30);
    Popup->Form().SetCompanion(&companion);
    // SetCompanion links both ways: the companion gets a pointer back to the list, and its keys
    // act on that list.
    EXPECT_EQ(companion.ListForm, &Popup->Form());
    // This must be set before the list opens, as the opening is what shows the companion.
    Popup->Form().ShowCompanion = true;
    OpenOn("al|");
    ASSERT_TRUE(companion.isVisible());
    ASSERT_TRUE(WaitFor([&] { return Popup->Form().hasFocus(); }));

    Key(Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return companion.hasFocus(); }));
    EXPECT_TRUE(Open());
    EXPECT_EQ(Text(), "al|");
    // Keys in the companion work the list.
    QTest::keyClick(&companion, Qt::Key_Down);
    // This selection survives the focus change back to the list and decides which name the last
    // Tab inserts.
    EXPECT_EQ(Popup->Position(), 1);
    QTest::keyClick(&companion, Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return Popup->Form().hasFocus(); }));
    EXPECT_TRUE(Open());
    EXPECT_TRUE(companion.isVisible());

    // Without a shown companion Tab chooses with the key #9.
    std::string key;
    Popup->OnItemChosen = [&](const std::string&, const std::string& keyChar, bool&, bool&, Qt::KeyboardModifiers) {
        key = keyChar;
    };
    // Hiding the companion changes what Tab means: with nothing to move to, it accepts the
    // selected item.
    companion.hide();
    Key(Qt::Key_Tab);
    EXPECT_EQ(key, "\t");
    EXPECT_FALSE(Open());
    // The name is that of row 1, selected earlier from the companion. The tab reaches the handler
    // as the key but is not added to the text.
    EXPECT_EQ(Text(), "alps|");
}

TEST_F(CompletionForm, FocusElsewhereClosesListAndCompanion) {
    SetFill({"alpha"});
    TCustomCaptionForm companion;
    Popup->Form().SetCompanion(&companion);
    Popup->Form().ShowCompanion = true;
    OpenOn("al|");
    ASSERT_TRUE(WaitFor([&] { return Popup->Form().hasFocus(); }));
    QWidget other;
    other.show();
    other.activateWindow();
    other.setFocus();
    // The list closes as a reaction to the focus change, which is delivered by the event loop,
    // hence the wait.
    EXPECT_TRUE(WaitFor([&] { return !Open(); }));
    EXPECT_FALSE(companion.isVisible());
    EXPECT_EQ(Cancels, 1);
}

TEST_F(CompletionForm, ClosedAndOpenedAgainAtOnceKeepsTheFocus) {
    SetFill({"alpha"});
    OpenOn("al|");
    ASSERT_TRUE(WaitFor([&] { return Popup->Form().hasFocus(); }));
    // No wait stands between closing and reopening, so focus events of the first closing may still
    // be pending when the list opens again.
    Popup->CloseList();
    OpenOn("al|");
    EXPECT_TRUE(WaitFor([&] { return Popup->Form().hasFocus(); }));
    // Handles what is still queued; a late reaction to the first closing would close the new list
    // here.
    Process();
    EXPECT_TRUE(Open());
    // The one cancel comes from the explicit CloseList; the reopened list must not add another.
    EXPECT_EQ(Cancels, 1);
    // Closed, the editor has the focus back.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return Ed->hasFocus(); }));
    EXPECT_FALSE(Open());
}

TEST_F(CompletionForm, CompanionSitsRightAboveTheList) {
    SetFill({"alpha"});
    TCustomCaptionForm companion;
    companion.resize(50, 26);
    Popup->Form().SetCompanion(&companion);
    Popup->Form().ShowCompanion = true;
    Popup->SetWidth(320);
    OpenOn("al|");
    const QRect list = Popup->Form().geometry();
    const QRect comp = companion.geometry();
    // The companion takes over the list's left edge and width, 320 instead of its own 50, but
    // keeps its height of 26.
    EXPECT_EQ(comp.left(), list.left());
    EXPECT_EQ(comp.width(), list.width());
    EXPECT_EQ(comp.width(), 320);
    EXPECT_EQ(comp.height(), 26);
    // QRect::bottom() is the last row inside the rectangle. A companion with top 100 and height 26
    // has bottom 125, so the list starts at 126 without a gap.
    EXPECT_EQ(comp.bottom() + 1, list.top());
    // The companion sits between the caret line and the list.
    const QPoint below = Popup->PointBelowCaret(*Ed);
    // With a companion shown, it gets the place 2 pixels below the caret line that the list has
    // when alone, and the list moves down by its height.
    EXPECT_EQ(comp.top(), below.y() + 2);
    // A resize of the list takes the companion along.
    Popup->SetWidth(250);
    EXPECT_EQ(companion.geometry().width(), 250);
}

TEST_F(CompletionForm, ListSitsBelowTheCaretLineOrAboveItAtTheScreenBottom) {
    SetFill({"alpha"});
    OpenOn("al|");
    const QPoint below = Popup->PointBelowCaret(*Ed);
    EXPECT_EQ(Popup->Form().geometry().top(), below.y() + 2);
    EXPECT_EQ(Popup->Form().geometry().left(), below.x());
    const int lineHeight = int(Ed->Sci(QsciScintillaBase::SCI_TEXTHEIGHT, 0));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only a few pixels remain below this point, too few for the list, so it has to flip above the
    // caret line.
    const int y = screen.bottom() - 5;
    Popup->Form().PlaceAt(screen.right() - 10, y);
    const QRect r = Popup->Form().geometry();
    // Here y stands for the lower edge of the caret line. With y = 1000 and a line height of 16
    // the line starts at 984, and the list ends 2 pixels above it, at 982.
    EXPECT_EQ(r.bottom() + 1, y - lineHeight - 2);
    EXPECT_LE(r.right(), screen.right());  // moved left to stay on the screen
    EXPECT_EQ(r.right(), screen.right());
}

TEST_F(CompletionForm, OptionMenuFollowsSortKindAndFirstEntry) {
    Popup->CreatePopupMenu();
    QMenu* menu = Popup->PopupMenu();
    ASSERT_NE(menu, nullptr);
    Popup->CreatePopupMenu();  // once only
    EXPECT_EQ(Popup->PopupMenu(), menu);
    EXPECT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(Popup->MenuSortByName()->text(), "Sort By Name");
    EXPECT_EQ(Popup->MenuSortByType()->text(), "Sort By Type");
    EXPECT_EQ(Popup->MenuLimitToMatched()->text(), "Limit To the Matched Text");
    EXPECT_EQ(Popup->MenuAutoSelIfOneMatch()->text(), "Auto-select, If Only One Match");

    // The two orders differ on purpose: by name "alpha" comes first, by type "function" sorts
    // before "var" and brings "alps" to the top.
    Fill = {FormatCompletionItemEx("var", "alpha", "", ""), FormatCompletionItemEx("function", "alps", "", "")};
    Popup->SetSortKind(cskByName);
    OpenOn("al|");
    // The checks and enabled states are brought up to date by this call, so it is repeated after
    // each change before they are read.
    Popup->UpdatePopupMenu();
    EXPECT_TRUE(Popup->MenuSortByName()->isEnabled());
    EXPECT_TRUE(Popup->MenuSortByType()->isEnabled());
    EXPECT_TRUE(Popup->MenuSortByName()->isChecked());
    EXPECT_FALSE(Popup->MenuSortByType()->isChecked());
    EXPECT_TRUE(Popup->MenuLimitToMatched()->isChecked());
    EXPECT_FALSE(Popup->MenuAutoSelIfOneMatch()->isChecked());

    Popup->MenuSortByType()->trigger();
    EXPECT_EQ(Popup->GetSortKind(), cskByType);
    // The open list is sorted again at once, without being reopened.
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"alps", "alpha"}));
    Popup->UpdatePopupMenu();
    EXPECT_FALSE(Popup->MenuSortByName()->isChecked());
    EXPECT_TRUE(Popup->MenuSortByType()->isChecked());
    Popup->MenuLimitToMatched()->trigger();
    Popup->MenuAutoSelIfOneMatch()->trigger();
    EXPECT_FALSE(Popup->MatchText);
    EXPECT_TRUE(Popup->AutoSelIfOneMatch);
    Popup->UpdatePopupMenu();
    EXPECT_FALSE(Popup->MenuLimitToMatched()->isChecked());
    EXPECT_TRUE(Popup->MenuAutoSelIfOneMatch()->isChecked());
    Popup->CloseList();

    // The open option menu keeps the list open.
    OpenOn("al|");
    ASSERT_TRUE(WaitFor([&] { return Popup->Form().hasFocus(); }));  // closed and opened again at once
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    menu->popup(Popup->Form().mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    Process();
    EXPECT_TRUE(Open());
    menu->hide();
    Process();
    EXPECT_TRUE(Open());
    Popup->CloseList();

    // A first entry without kind text disables the sort entries.
    SetFill({"alpha", "alps"});
    OpenOn("al|");
    Popup->UpdatePopupMenu();
    EXPECT_FALSE(Popup->MenuSortByName()->isEnabled());
    EXPECT_FALSE(Popup->MenuSortByType()->isEnabled());
}

TEST_F(CompletionForm, SelectionStaysInViewAndPagesMoveByTheVisibleLines) {
    Fill.clear();
    // Numbers from 100 to 119 all have three digits, so sorting by name keeps the numeric order
    // and a position equals i.
    for (int i = 0; i < 20; ++i) Fill.push_back(FormatCompletionItem("item" + std::to_string(100 + i), "", ""));
    Popup->SetLinesInWindow(4);
    OpenOn("|");
    // Four rows plus one pixel of frame at the top and one at the bottom.
    EXPECT_EQ(Popup->Form().height(), 4 * Popup->Form().RowHeight() + 2);
    for (int i = 0; i < 6; ++i) Key(Qt::Key_Down);
    EXPECT_EQ(Popup->Position(), 6);
    // The view scrolls just far enough: with 4 visible rows and position 6 the top row is 6 - 3 =
    // 3.
    EXPECT_EQ(Popup->Form().TopIndex(), 3);
    Key(Qt::Key_PageDown);
    // A page is the 4 visible rows: 6 + 4 = 10 here, and 19 - 4 = 15 for Page Up below.
    EXPECT_EQ(Popup->Position(), 10);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Popup->Position(), 19);
    EXPECT_EQ(Popup->Form().TopIndex(), 16);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Popup->Position(), 15);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Popup->Position(), 0);
    EXPECT_EQ(Popup->Form().TopIndex(), 0);
    Key(Qt::Key_Up);
    // Up on the first item stays there and does not wrap round to the last.
    EXPECT_EQ(Popup->Position(), 0);
    // A click on a row picks the row under the pointer, scrolled or not.
    for (int i = 0; i < 5; ++i) Key(Qt::Key_Down);
    // Five steps down leave the view scrolled, so window row 0 is no longer item 0 and the click
    // must add the top index.
    QTest::mouseClick(&Popup->Form(), Qt::LeftButton, Qt::NoModifier, RowPoint(0));
    EXPECT_EQ(Popup->Position(), Popup->Form().TopIndex());
}

TEST_F(CompletionForm, PaintsRowsThroughTheItemPainter) {
    Fill = {FormatCompletionItemEx("var", "alpha", "Number", "")};
    Popup->SetColumns({55, 150});
    OpenOn("al|");
    Popup->Form().HintText = "stale";
    // grab() paints the widget before it returns, so the effects of painting can be checked right
    // after it.
    const QImage image = Popup->Form().grab().toImage();
    EXPECT_TRUE(Popup->Form().HintText.empty());  // cleared for each painted row
    // The selected row is filled with the highlight colour.
    const QColor highlight = Popup->Form().palette().color(QPalette::Highlight);
    // Either of two pixels in the row is enough, so text drawn over one of them does not matter.
    EXPECT_EQ(image.pixelColor(Popup->Form().width() / 2, RowPoint(0).y()).rgb() == highlight.rgb() ||
                  image.pixelColor(Popup->Form().width() - 30, RowPoint(0).y()).rgb() == highlight.rgb(),
              true);
}

TEST(PainterCompletionCanvas, WidthIsTheFontsAdvanceAndCodesReachThePainter) {
    QImage image(200, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(1, 2, 3));
    TPainterCompletionCanvas canvas(painter, 20);
    // Colours are held with red in the lowest byte: red 1, green 2, blue 3 read as 0x030201. In
    // the same way 0x0000FF below is pure red.
    EXPECT_EQ(canvas.FontColor(), 0x030201);
    EXPECT_EQ(canvas.FontStyle(), 0u);
    // The word has 4 letters but 7 bytes in UTF-8, so measuring it byte by byte would give another
    // width.
    EXPECT_EQ(canvas.TextWidth("żółw"), QFontMetrics(painter.font()).horizontalAdvance(QString::fromUtf8("żółw")));
    const int plain = canvas.TextWidth("Wide words");
    canvas.SetFontStyle(fsBold | fsUnderline);
    EXPECT_TRUE(painter.font().bold());
    EXPECT_TRUE(painter.font().underline());
    EXPECT_FALSE(painter.font().italic());
    // Not strictly greater, since a font may have the same advances in bold.
    EXPECT_GE(canvas.TextWidth("Wide words"), plain);
    canvas.SetFontColor(0x0000FF);
    EXPECT_EQ(painter.pen().color(), QColor(255, 0, 0));
    canvas.TextOut(2, 0, "x");
    // Painting has to end before the image is read.
    painter.end();
    // Smoothed glyph edges mix red with the white ground and raise the green, so only a pixel that
    // is nearly pure red counts.
    bool red = false;
    for (int x = 0; x < 30 && !red; ++x)
        for (int y = 0; y < 20 && !red; ++y) red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80;
    EXPECT_TRUE(red);
}

TEST(HintPlacement, HookTakesOver) {
    QWidget w(nullptr, Qt::Tool);
    w.resize(40, 40);
    int calls = 0;
    SetPlaceHintWindowHook([&](QWidget& window, const QPoint& p, int lh) {
        ++calls;
        // The hook alone sets the position: x = 10 + 5 = 15, y unchanged at 20.
        window.move(p.x() + lh, p.y());
    });
    PlaceHintWindow(w, QPoint(10, 20), 5);
    // The hook is shared by the whole process and refers to the local counter, so it must be
    // removed before the test ends. Without it the default placement applies again, 2 pixels below
    // the point: 20 + 2 = 22.
    SetPlaceHintWindowHook(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w.pos(), QPoint(15, 20));
    PlaceHintWindow(w, QPoint(10, 20), 5);
    EXPECT_EQ(w.pos(), QPoint(10, 22));
}

}  // namespace
}  // namespace orvik
