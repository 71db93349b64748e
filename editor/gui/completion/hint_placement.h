// Placing a popup window at a text point: the shell's routine, reached through a hook it may
// install; until then the editor's own placement serves.
#pragma once

#include <functional>

class QPoint;
class QWidget;

namespace orvik {

using TPlaceHintWindowProc = std::function<void(QWidget& window, const QPoint& point, int lineHeight)>;
void SetPlaceHintWindowHook(TPlaceHintWindowProc hook);

// Puts Window 2 pixels below Point (screen coordinates, the bottom of a text line); when it does
// not fit below on the screen, above the line (LineHeight and 2 pixels higher than Point's line);
// moved left to stay on the screen.
void PlaceHintWindow(QWidget& window, const QPoint& point, int lineHeight);

}  // namespace orvik
