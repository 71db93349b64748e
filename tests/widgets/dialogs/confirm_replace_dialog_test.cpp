// The replace confirmation as a real window: its caption, question, button order and answers.
#include "widgets/dialogs/confirm_replace_dialog.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/modal_helpers.h"

namespace orvik {
namespace {

TEST(ConfirmReplaceDialogTest, CaptionQuestionButtonsAndAnswers) {
    // The same dialog answers all the questions below, so one answer must not spoil the next.
    TConfirmReplaceDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Confirm replace");
    QStringList order;
    // Children are listed in the order of their creation, so this checks the order in which the
    // buttons were made.
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) order << b->text();
    EXPECT_EQ(order, (QStringList{"&Yes", "&No", "&Cancel", "Yes to &All"}));

    struct Case {
        const char* Button;
        int Answer;
    };
    for (const Case& c : {Case{"btnYes", mrYes}, Case{"btnNo", mrNo}, Case{"btnCancel", mrCancel},
                          Case{"btnYesToAll", mrYesToAll}}) {
        WhenModal([&](QWidget* w) {
            QLabel* question = nullptr;
            // The question is recognised as a label with text, since the window may hold labels
            // without any.
            for (QLabel* l : w->findChildren<QLabel*>())
                if (!l->text().isEmpty()) question = l;
            ASSERT_TRUE(question);
            EXPECT_EQ(question->text(), "Replace this occurence of \"foo\"?");
            QTest::mouseClick(Child<QPushButton>(w, c.Button), Qt::LeftButton);
        });
        // Ask blocks until the queued click, then returns the result that belongs to the pressed
        // button. The quoted word in the question is its last argument.
        EXPECT_EQ(dlg.Ask(QRect(100, 100, 30, 14), 14, "foo"), c.Answer) << c.Button;
    }
    // Escape is a cancel too (no Yes/No/Yes to All result).
    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // The exact code is left open: anything but the three replace answers will do.
    const int escaped = dlg.Ask(QRect(100, 100, 30, 14), 14, "foo");
    EXPECT_NE(escaped, mrYes);
    EXPECT_NE(escaped, mrNo);
    EXPECT_NE(escaped, mrYesToAll);
}

}  // namespace
}  // namespace orvik
