/*
 * Sends key presses to a TShortCutEdit and compares the text of the combinations it has recorded,
 * one fresh edit for each case.
 */
#include "widgets/controls/shortcut_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

namespace orvik::test {
namespace {

TEST(ShortCutEdit, RecordsCombinationsAsATable) {
    struct Key {
        Qt::Key K;
        Qt::KeyboardModifiers M;
    };
    struct Case {
        const char* Name;
        int Max;
        std::vector<Key> Keys;
        const char* Text;
    };
    // When the limit is reached, the next key starts a new recording under the rules for a first
    // key. With a limit of 2, Ctrl+S as third key replaces the chord; with a limit of 1, B after
    // Ctrl+K clears it and is then ignored as a plain letter, which leaves an empty text.
    const Case cases[] = {
        {"a chord", 2, {{Qt::Key_K, Qt::ControlModifier}, {Qt::Key_B, Qt::NoModifier}}, "Ctrl+K, B"},
        {"a third starts anew", 2,
         {{Qt::Key_K, Qt::ControlModifier}, {Qt::Key_B, Qt::NoModifier}, {Qt::Key_S, Qt::ControlModifier}}, "Ctrl+S"},
        {"backspace leaves the first", 2,
         {{Qt::Key_K, Qt::ControlModifier}, {Qt::Key_B, Qt::NoModifier}, {Qt::Key_Backspace, Qt::NoModifier}},
         "Ctrl+K"},
        {"a plain letter first is ignored", 2, {{Qt::Key_B, Qt::NoModifier}}, ""},
        {"F5 alone is taken", 1, {{Qt::Key_F5, Qt::NoModifier}}, "F5"},
        {"Escape alone is not", 1, {{Qt::Key_Escape, Qt::NoModifier}}, ""},
        {"modifiers alone are swallowed", 1,
         {{Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Super_L, Qt::NoModifier}, {Qt::Key_AltGr, Qt::NoModifier}},
         ""},
        {"one combination at most", 1, {{Qt::Key_K, Qt::ControlModifier}, {Qt::Key_B, Qt::NoModifier}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TShortCutEdit edit;
        edit.SetMaxShortCuts(c.Max);
        for (const Key& k : c.Keys) {
            // Sent straight to the edit, which is never shown and needs no focus.
            QKeyEvent press(QEvent::KeyPress, k.K, k.M);
            QApplication::sendEvent(&edit, &press);
        }
        EXPECT_EQ(edit.ShortCutText(), c.Text);
    }
    TShortCutEdit edit;
    EXPECT_EQ(edit.placeholderText().toStdString(), "(Press Shortcut Keys)");
    // A limit above 2 is lowered to 2.
    edit.SetMaxShortCuts(5);
    EXPECT_EQ(edit.MaxShortCuts(), 2);
}

}  // namespace
}  // namespace orvik::test
