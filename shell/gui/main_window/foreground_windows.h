// Which window is in front, as the hot key needs to know it. The stand-in knows only this
// program's windows (Qt cannot see the others); tests install their own.
#pragma once

class QWidget;

namespace orvik {

class IForegroundWindows {
public:
    virtual ~IForegroundWindows() = default;
    virtual QWidget* Foreground() = 0;
    virtual void SetForeground(QWidget* window) = 0;
};

// Null restores the stand-in.
void SetForegroundWindows(IForegroundWindows* windows);
IForegroundWindows& ForegroundWindows();

}  // namespace orvik
