#include "shell/gui/help/help_window.h"

#include "shell/gui/help/chm_scheme.h"
#include "widgets/core/qt_text.h"

#include <QCloseEvent>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

namespace orvik {

namespace {

QPointer<THelpWindow>& Shared() {
    static QPointer<THelpWindow> window;
    return window;
}

// A viewer's own window; the viewer owns it, the window tells the viewer when it is closed.
class TViewerWindow : public IHelpViewerWindow {
public:
    explicit TViewerWindow(TIEHelpDB& owner) : FWindow(new THelpWindow) {
        FWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        FWindow->OnClosed = [&owner] { owner.Quit(); };
    }
    ~TViewerWindow() override {
        if (FWindow) {
            FWindow->OnClosed = nullptr;
            FWindow->deleteLater();
        }
    }
    void ShowUrl(const std::string& url) override { FWindow->ShowUrl(url); }

private:
    QPointer<THelpWindow> FWindow;
};

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QMainWindow(parent) {
    InstallHelpSchemeHandler();
    FView = new QWebEngineView(this);
    setCentralWidget(FView);
    setWindowTitle(QStringLiteral("Help"));
    resize(900, 700);
    // An open help window does not keep the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void THelpWindow::ShowUrl(const std::string& url) {
    if (QString::fromStdString(url).startsWith(QLatin1String("ms-help://"), Qt::CaseInsensitive)) {
        // Nothing serves these addresses here.
        FView->setHtml(QStringLiteral("<!DOCTYPE html><html><head><title>Help page not found</title></head><body>"
                                      "<h1>Help page not found</h1><p>%1 cannot be shown on this system.</p></body></html>")
                           .arg(ToQString(url).toHtmlEscaped()));
    } else {
        FView->setUrl(QUrl(ToQString(url)));
    }
    show();
    raise();
    activateWindow();
}

void THelpWindow::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    if (OnClosed) {
        auto closed = OnClosed;
        closed();
    }
}

THelpWindow* SharedHelpWindow(bool create) {
    if (!Shared() && create) Shared() = new THelpWindow;
    return Shared();
}

void InstallHelpViewers() {
    SetSharedHelpWindowHook([](const std::string& url) { SharedHelpWindow()->ShowUrl(url); });
    SetHelpWindowFactory([](TIEHelpDB& owner) { return std::make_unique<TViewerWindow>(owner); });
}

void FreeHelpWindows() {
    SetSharedHelpWindowHook(nullptr);
    SetHelpWindowFactory(nullptr);
    delete Shared().data();
}

}  // namespace orvik
