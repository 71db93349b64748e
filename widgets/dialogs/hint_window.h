// The program's hint window and the placement of a hint at a text point.
#pragma once

#include <QLabel>

class QPoint;

namespace orvik {

// The program's hint-window class: a tool-tip window showing a text.
class TqxHintWindow : public QLabel {
    Q_OBJECT
public:
    explicit TqxHintWindow(QWidget* parent = nullptr);
};

// Places Hint for a text point (screen coordinates, the bottom of the line): 2 pixels below the
// point when it fits on the point's monitor, else above the line, else on the larger side; kept
// left of the monitor's right edge. A hint with a frame counts 32 pixels higher.
void ShellPlaceHintWindow(QWidget& hint, const QPoint& point, int lineHeight);
// Makes the editor's hint placement use ShellPlaceHintWindow.
void InstallPlaceHintWindowHook();

}  // namespace orvik
