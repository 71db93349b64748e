/*
 * Records key presses as shortcut text instead of editing characters. The key handler accepts each
 * key itself and passes none on to QLineEdit, while Count, kept in step with the text, decides
 * whether the next combination replaces the text or extends it.
 */
#include "widgets/controls/shortcut_edit.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

#include "widgets/actions/action_list.h"

namespace orvik {

TShortCutEdit::TShortCutEdit(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("(Press Shortcut Keys)"));
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TShortCutEdit::SetMaxShortCuts(int value) { FMaxShortCuts = std::clamp(value, 1, 2); }

void TShortCutEdit::SetShortCut(int shortCut) {
    const QString t = shortCut ? ShortCutToKeySequence(shortCut).toString(QKeySequence::PortableText) : QString();
    setText(t);
    Count = t.isEmpty() ? 0 : 1;
}

void TShortCutEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    switch (key) {
    // A modifier or lock key pressed alone records nothing; the combination is taken when its main
    // key arrives.
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: e->accept(); return;
    default: break;
    }
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
        if (Count == 1) {
            clear();
            Count = 0;
        } else if (Count == 2) {
            // Takes off the second half of a chord: "Ctrl+K, B" becomes "Ctrl+K".
            const QString t = text();
            const qsizetype at = t.lastIndexOf(QStringLiteral(", "));
            setText(at >= 0 ? t.left(at) : QString());
            Count = 1;
        }
        e->accept();
        end(false);
        return;
    }
    // A full box starts over. With a maximum of 2, Ctrl+K then B gives "Ctrl+K, B", and the next
    // key begins a new text.
    if (Count >= FMaxShortCuts) Count = 0;
    if (Count == 0) clear();
    const bool function = key >= Qt::Key_F1 && key <= Qt::Key_F12;
    // The first combination needs a modifier or F1 to F12; the second may be a bare key.
    const bool taken = Count > 0 || function || (key != Qt::Key_Escape && mods != Qt::NoModifier);
    if (taken) {
        const QString combo = QKeySequence(QKeyCombination(mods, Qt::Key(key))).toString(QKeySequence::PortableText);
        if (!combo.isEmpty()) {
            setText(Count > 0 ? text() + QStringLiteral(", ") + combo : combo);
            ++Count;
        }
    }
    e->accept();
    end(false);
}

}  // namespace orvik
