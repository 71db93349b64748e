// The help window: a web view of the help pages ("ms-its:" pages of compiled help files, folders
// and web addresses), made on first use. One shared window shows compiled help; each viewer of a
// reference that opens in a browser window has a window of its own.
#pragma once

#include "shell/help/help_system.h"

#include <QMainWindow>

#include <functional>

class QWebEngineView;

namespace orvik {

class THelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);
    void ShowUrl(const std::string& url);
    QWebEngineView* View() const { return FView; }
    // Called when the user closes the window.
    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QWebEngineView* FView;
};

// The one shared window (made on first use; null until then).
THelpWindow* SharedHelpWindow(bool create = true);
// Installs the shared window and the per-viewer windows into the help system.
void InstallHelpViewers();
void FreeHelpWindows();

}  // namespace orvik
