// The design view: a web view whose page is read and changed through the design-editing interface
// (IDesignBrowser). One off-the-record profile serves every design view of the process; each view
// has its own page with the bridge script in the application's script world.
#pragma once

#include "documents/design/design_browser.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWebEngineProfile;

namespace orvik {

class TWebDesignBrowser;

// The process's profile of the design views (off the record).
QWebEngineProfile* DesignProfile();

class TDesignPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TDesignPage(QObject* parent = nullptr);
    // Asked for each navigation of the main frame; none installed: every navigation passes.
    std::function<bool(const QUrl& url, NavigationType type)> NavigationHook;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// Receives the bridge's notices through the web channel.
class TDesignHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void notify(const QString& kind);
signals:
    void Notified(const QString& kind);
};

class TDesignView : public QWebEngineView {
    Q_OBJECT
public:
    explicit TDesignView(QWidget* parent = nullptr);
    ~TDesignView() override;

    IDesignBrowser* Browser() const;
    TDesignPage* DesignPage() const { return FPage; }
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

signals:
    // The bridge reported a loaded page (after the kept design mode was applied).
    void BridgeReady();
    // A recorded change of the page (an edit, an undo or a redo).
    void PageChanged();
    void SelectionChanged();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    uint64_t FNoticeGeneration = 0;
    friend class TWebDesignBrowser;
    void WatchChild(QObject* child);

    TDesignPage* FPage = nullptr;
    TDesignHost* FHost = nullptr;
    IPtr<TWebDesignBrowser> FBrowser;
};

}  // namespace orvik
