// Answering modal dialogs in tests: the callback runs once the dialog's modal loop has shown it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

inline void WhenModal(std::function<void(QWidget*)> act, int attempts = 200) {
    QTimer::singleShot(0, [act, attempts] {
        if (QWidget* w = QApplication::activeModalWidget()) return act(w);
        if (attempts > 0) WhenModal(act, attempts - 1);
    });
}

template <class T>
T* Child(QWidget* w, const char* name) {
    return w->findChild<T*>(name);
}

// The same for a pop-up menu: the callback runs once the menu's loop shows it.
inline void WhenPopup(std::function<void(QWidget*)> act, int attempts = 200) {
    QTimer::singleShot(0, [act, attempts] {
        if (QWidget* w = QApplication::activePopupWidget()) return act(w);
        if (attempts > 0) WhenPopup(act, attempts - 1);
    });
}
