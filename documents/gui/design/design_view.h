// The design view: a widget showing a web page that is read and changed through the design-editing
// interface (IDesignBrowser). One off-the-record profile serves every design view of the process;
// each view has its own page with the bridge script in the application's script world. The web
// engine's classes stay inside this folder: the view is a plain widget that holds the engine's.
#pragma once

#include "documents/design/design_browser.h"

#include <QObject>
#include <QWidget>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWebEnginePage;
class QWebEngineProfile;

namespace orvik {

class TDesignWebView;
class TWebDesignBrowser;

// The process's profile of the design views (off the record).
QWebEngineProfile* DesignProfile();

// Receives the bridge's notices through the web channel.
class TDesignHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void notify(const QString& kind);
signals:
    void Notified(const QString& kind);
};

class TDesignView : public QWidget {
    Q_OBJECT
public:
    explicit TDesignView(QWidget* parent = nullptr);
    ~TDesignView() override;

    IDesignBrowser* Browser() const;
    // The engine's page, and the engine's view (its focus proxy takes the page's keys): for tests
    // that run their own scripts in the page or type into it.
    QWebEnginePage* Page() const;
    QWidget* WebView() const;
    // Test switch: the bridge stops answering (every call runs into its time-out).
    void SetSilentForTests(bool silent);
    // A call waits for the page's answer now (notices arriving then should not call in again).
    bool InCall() const;
    // Goes up with every notice of the page (a change, a selection move, a load).
    uint64_t NoticeGeneration() const { return FNoticeGeneration; }

    // Keys typed in the page pass here first; true swallows the key.
    std::function<bool(QKeyEvent* event)> KeyHook;
    // A mouse press in the page (before the page sees it).
    std::function<void(QMouseEvent* event)> MousePressHook;
    // The context menu; none installed: no menu (the engine's is never shown).
    std::function<void(const QPoint& globalPos)> ContextMenuHook;
    // Asked for each navigation of the main frame (Reload: the page reloads); none installed: every
    // navigation passes.
    std::function<bool(bool reload)> NavigationHook;

signals:
    // The bridge reported a loaded page (after the kept design mode was applied).
    void BridgeReady();
    // A recorded change of the page (an edit, an undo or a redo).
    void PageChanged();
    void SelectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TDesignWebView;
    friend class TWebDesignBrowser;
    void WatchChild(QObject* child);

    uint64_t FNoticeGeneration = 0;
    TDesignWebView* FWeb = nullptr;
    QWebEnginePage* FPage = nullptr;
    TDesignHost* FHost = nullptr;
    IPtr<TWebDesignBrowser> FBrowser;
};

// The window's clipboard and select-all commands in a web page view (a design view's or any other):
// whether W is such a view, whether its page has a selection, and the command run in its page.
enum class TWebEditCommand { Copy, Cut, Paste, SelectAll };
bool IsWebView(const QWidget* w);
bool WebViewHasSelection(const QWidget* webView);
void RunWebEditCommand(QWidget* webView, TWebEditCommand command);

}  // namespace orvik
