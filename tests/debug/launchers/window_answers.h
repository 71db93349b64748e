// Whether the window's thread answers while a debug session waits for its peer: a key event posted
// to a widget of that thread, and the time until the widget handled it.
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>

#include "foundation/threads/thread.h"

namespace orvik::test {

// Posts a key event to a widget and runs the thread's loop (and its queued calls) until the widget
// handled it, up to 2 s: the milliseconds it took, -1 when it never was.
inline long long KeyHandledAfterMs() {
    class TKeys : public QWidget {
    public:
        std::chrono::steady_clock::time_point Handled{};

    protected:
        void keyPressEvent(QKeyEvent*) override { Handled = std::chrono::steady_clock::now(); }
    } widget;
    const auto posted = std::chrono::steady_clock::now();
    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    while (widget.Handled == std::chrono::steady_clock::time_point{} &&
           std::chrono::steady_clock::now() < posted + std::chrono::seconds(2)) {
        QCoreApplication::processEvents();
        CheckSynchronize(1);
    }
    if (widget.Handled == std::chrono::steady_clock::time_point{}) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(widget.Handled - posted).count();
}

}  // namespace orvik::test
