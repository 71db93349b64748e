// The test seam of the search notices: what a test sees in place of the box, the tray notice,
// the caret hint and the beep.
#pragma once

#include "documents/gui/search/replace_dialog.h"

#include <QPoint>

#include <functional>
#include <string>

namespace orvik {

// How a failed search is told (by the notice mode): the message box (0), the main window's tray
// notice (1), its hint at the caret for a time (2), and the beep that comes with each.
struct TSearchNoticeHooks {
    std::function<void(const std::string& text)> MessageBox;
    std::function<void(const std::string& text)> PopupNotice;
    std::function<void(const std::string& text, const QPoint& screenPoint, int timeoutMs)> CaretHint;
    std::function<void()> Beep;
};
TSearchNoticeHooks& SearchNoticeHooks();

}  // namespace orvik
