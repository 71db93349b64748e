// A window held by a call that may run later (queued, or a hook kept elsewhere): the base
// window's destructor still runs queued calls, when the derived part has already ended, so the
// window is found by its dynamic type and never cast to a part that is gone.
#pragma once

#include <QObject>
#include <QPointer>

namespace orvik {

template <class T>
class TWindowGuard {
public:
    explicit TWindowGuard(T* window) : FWindow(window) {}
    // Null once the window is gone or only its base classes are left.
    T* Get() const { return dynamic_cast<T*>(FWindow.data()); }

private:
    QPointer<QObject> FWindow;
};

}  // namespace orvik
