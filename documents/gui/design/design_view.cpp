/*
 * Shows a web page in a widget and makes the engine's asynchronous scripting look synchronous to
 * its callers. TDesignView builds the page, injects the bridge script and passes load signals and
 * bridge notices to TWebDesignBrowser, which holds the load state and turns a call into a script
 * run plus a nested event loop that waits for the answer. That loop delivers timers and queued
 * notices, so code here can be re-entered while a call waits. A navigation is ready once the
 * engine has finished loading and the bridge has sent its notice, in either order; a failed load
 * does not wait for the notice.
 */
#include "documents/gui/design/design_view.h"

#include "documents/gui/design/design_bridge_script.h"
#include "foundation/core/helpers.h"
#include "foundation/core/scope_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace orvik {

namespace {

// Bounds the nested event loop in Run, which holds back user input: a page that hangs blocks
// typing and clicks for about three seconds per ordinary call.
constexpr int kCallTimeoutMs = 3000;
// Loads wait longer: the engine's first page takes seconds to start.
constexpr int kLoadTimeoutMs = 30000;

// Qt's channel library comes first, so that its definitions exist when the bridge script after it
// runs. The newline between them keeps a last line without a line end from running into the
// bridge's first one.
QString BridgeSource() {
    static const QString source = [] {
        QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString s;
        if (f.open(QIODevice::ReadOnly)) s = QString::fromUtf8(f.readAll());
        return s + QLatin1Char('\n') + DesignBridgeScript();
    }();
    return source;
}

}  // namespace

// The application object owns the profile. The QPointer turns null when that owner deletes it, so
// a later call makes a new profile instead of returning a dangling pointer.
QWebEngineProfile* DesignProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) profile = new QWebEngineProfile(qApp);  // no storage name: off the record
    return profile;
}

// ---- The browser object ----------------------------------------------------------------------

class TWebDesignBrowser : public TInterfacedObject, public IDesignBrowser {
public:
    explicit TWebDesignBrowser(TDesignView* view) : FView(view) {}

    int AddRef() noexcept override { return TInterfacedObject::AddRef(); }
    int Release() noexcept override { return TInterfacedObject::Release(); }

    bool Busy() override { return FBusy; }
    // FHasDocument is never cleared once set, so this stays true while a later navigation runs;
    // Busy() tells whether the page is usable at that moment.
    bool HasDocument() override { return FView && FHasDocument; }
    uint64_t PageGeneration() override { return FGeneration; }

    std::string Call(const std::string& op, const std::string& argsJson) override {
        return Run(op, argsJson, kCallTimeoutMs);
    }
    std::string CallLong(const std::string& op, const std::string& argsJson) override {
        return Run(op, argsJson, kLoadTimeoutMs);
    }

    // Beyond the script setting this only stores the flag, and a page already shown keeps its own
    // design mode. The flag takes effect with the next load: Finish applies it after a navigation,
    // and LoadText sends it along as "design".
    void SetKeptDesignMode(bool on) override {
        FKeptDesign = on;
        // Design pages run no page scripts (the bridge's world still runs).
        if (FView) FView->FPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, !on);
    }
    bool KeptDesignMode() override { return FKeptDesign; }

    // Replaces the page's text through the bridge, which needs a loaded page to run in: a view
    // without a document first goes to about:blank, and a load under way is waited for. False
    // means that the view is gone or that no idle document was reached; a failure of the bridge
    // call itself leaves as an exception from Run.
    bool LoadText(const std::u16string& html) override {
        if (!FView) return false;
        if (!FHasDocument || FBusy) {
            if (!FHasDocument) Navigate("about:blank");
            WaitIdle(kLoadTimeoutMs);
            if (!FHasDocument || FBusy) return false;
        }
        QJsonObject args;
        args.insert(QStringLiteral("html"), QString::fromStdU16String(html));
        args.insert(QStringLiteral("design"), FKeptDesign);
        ++FGeneration;
        FBusy = true;
        // While this is set, the load signals and the ready notice are ignored, so the engine's
        // events for this text cannot start a second load cycle or report ready twice.
        FTextLoad = true;
        {
            // The guard clears both flags even when Run throws; otherwise the browser would stay
            // busy for good. Its block ends before BridgeReady is emitted, so that handlers find
            // Busy() false and can call in at once.
            TScopeGuard loaded([this] {
                FTextLoad = false;
                FBusy = false;
            });
            Run("loadText", QJsonDocument(args).toJson(QJsonDocument::Compact).toStdString(), kLoadTimeoutMs);
        }
        FHasDocument = true;
        if (FView) emit FView->BridgeReady();
        return true;
    }

    // StartLoad runs before the engine is asked, so Busy() is true as soon as this returns. The
    // loadStarted signal that follows finds FBusy set and is ignored, which keeps the generation
    // to one step per navigation, for example from 1 to 2.
    void Navigate(const std::string& url) override {
        if (!FView) return;
        StartLoad();
        FView->FPage->load(QUrl(QString::fromStdString(url)));
    }

    void Reload() override {
        if (!FView) return;
        StartLoad();
        FView->FPage->triggerAction(QWebEnginePage::Reload);
    }

    void TriggerEditAction(TDesignEditAction action) override {
        if (!FView) return;
        switch (action) {
            case TDesignEditAction::Copy: FView->FPage->triggerAction(QWebEnginePage::Copy); break;
            case TDesignEditAction::Cut: FView->FPage->triggerAction(QWebEnginePage::Cut); break;
            case TDesignEditAction::Paste: FView->FPage->triggerAction(QWebEnginePage::Paste); break;
        }
        // The action runs in the page's process: a round trip lets it finish before the next call.
        try {
            Run("ping", "{}", kCallTimeoutMs);
        } catch (const std::exception&) {
            // A page that does not answer has nothing left to finish.
        }
    }

    bool ClipboardHasText() override { return !QApplication::clipboard()->text().isEmpty(); }

    // Sends the release without waiting for an answer. It enters no event loop and a page without
    // the bridge ignores it, so it suits cleanup code, where the waiting and throwing of Run would
    // be out of place.
    void ReleaseHandle(int64_t id) noexcept override {
        if (!FView || !FHasDocument) return;
        FView->FPage->runJavaScript(
            QStringLiteral("window.__orvik && window.__orvik.call('release', {id: %1});").arg(id),
            QWebEngineScript::ApplicationWorld);
    }

    void Beep() override { QApplication::beep(); }

    // Engine events.
    void StartLoad() {
        ++FGeneration;
        FBusy = true;
        FLoadDone = false;
        FReadySeen = false;
    }
    // Only loads that the page starts by itself, such as a followed link, get past this test;
    // Navigate and Reload have already called StartLoad.
    void OnLoadStarted() {
        if (FTextLoad || FBusy) return;
        StartLoad();
    }
    // A failed load finishes without the bridge's notice, which may never come from such a page;
    // waiting for it would leave the browser busy.
    void OnLoadFinished(bool ok) {
        if (!FBusy || FTextLoad) return;
        FLoadDone = true;
        if (FReadySeen || !ok) Finish();
    }
    void OnReady() {
        if (FTextLoad || !FBusy) return;  // a text load reports itself
        FReadySeen = true;
        if (FLoadDone || !FBusy) Finish();
    }
    // With design mode kept, Done has to wait for the script's answer, so FBusy stays true until
    // the mode is set. Without it the load ends here at once.
    void Finish() {
        if (!FView) return;
        if (!FKeptDesign) {
            Done();
            return;
        }
        // The engine resets design mode on every load: set it again before reporting ready.
        QPointer<TDesignView> view = FView;
        // The callback holds a counted reference, so the browser outlives an answer that arrives
        // after the view has let go of it. The separate view pointer tells whether there is still
        // anyone to report to.
        IPtr<TWebDesignBrowser> self(this);
        FView->FPage->runJavaScript(QStringLiteral("document.designMode = 'on';"), QWebEngineScript::ApplicationWorld,
                                    [self, view](const QVariant&) {
                                        if (view) self->Done();
                                    });
    }
    // The state changes at once but the signal comes from the event loop, so Busy() can already be
    // false shortly before BridgeReady arrives. The timer is tied to the view and is dropped if
    // the view is destroyed first.
    void Done() {
        FBusy = false;
        FHasDocument = true;
        // Queued: the handlers call into the page, which they cannot from inside an answer of it.
        if (FView) {
            QPointer<TDesignView> view = FView;
            QTimer::singleShot(0, FView, [view] {
                if (view) emit view->BridgeReady();
            });
        }
    }
    // Other holders of a reference may keep the browser longer than its view. After this, Run
    // throws EDesignError, while Navigate, Reload and ReleaseHandle return without doing anything.
    void Detach() { FView = nullptr; }
    // When set, Run sends no script at all and so waits out its whole time-out before it throws.
    bool Silent = false;
    // Calls waiting for the page now (nested ones counted).
    int Depth = 0;

private:
    struct TWait {
        bool Done = false;
        QString Answer;
    };

    // Runs one bridge operation and returns its result as JSON text. The script answers with an
    // object holding either "ok" or "err"; an "err", a missing answer and a time-out all become
    // EDesignError. Handlers that run during the wait may call in again, which takes Depth from 1
    // to 2.
    std::string Run(const std::string& op, const std::string& argsJson, int timeoutMs) {
        if (!FView) throw EDesignError("The design view is gone");
        // Shared with the callback, because an answer may come after the time-out, when this stack
        // frame is gone. The late callback then writes into the shared record and finds loopPtr
        // null.
        auto wait = std::make_shared<TWait>();
        ++Depth;
        struct TDepthGuard {
            int& D;
            ~TDepthGuard() { --D; }
        } depthGuard{Depth};
        // JSON text serves as the script's literals. The operation's name is quoted by way of an
        // array, [\"ping\"] losing its brackets to become \"ping\"; argsJson goes in as it is and
        // must be valid JSON. Both values are filled in by one arg() call, so a "%1" inside the
        // page's text is not taken for a placeholder.
        const QString script = QStringLiteral("window.__orvik ? window.__orvik.call(%1, %2) : "
                                              "JSON.stringify({err: 'The page has no bridge'})")
                                   .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(op)})
                                                              .toJson(QJsonDocument::Compact))
                                            .mid(1)
                                            .chopped(1),
                                        QString::fromStdString(argsJson.empty() ? std::string("{}") : argsJson));
        QEventLoop loop;
        QPointer<QEventLoop> loopPtr(&loop);
        if (!Silent) FView->FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld, [wait, loopPtr](const QVariant& v) {
            wait->Done = true;
            wait->Answer = v.toString();
            if (loopPtr) loopPtr->quit();
        });
        if (!wait->Done) {
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            // The loop is entered again if something other than the answer or the timer ended it.
            // A single-shot timer turns inactive when it fires, which is what ends the wait on a
            // time-out.
            timer.start(timeoutMs);
            // User input waits until the page has answered.
            while (!wait->Done && timer.isActive()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (!wait->Done) throw EDesignError("The page did not answer in time (" + op + ")");
        const QJsonDocument doc = QJsonDocument::fromJson(wait->Answer.toUtf8());
        // A script that fails in the page yields an invalid value, whose empty text does not parse
        // to an object.
        if (!doc.isObject()) throw EDesignError("The page gave no answer (" + op + ")");
        const QJsonObject o = doc.object();
        if (o.contains(QStringLiteral("err")))
            throw EDesignError(o.value(QStringLiteral("err")).toString().toStdString());
        // The answer's value as JSON text.
        const QJsonValue value = o.value(QStringLiteral("ok"));
        if (value.isNull() || value.isUndefined()) return "null";
        // A QJsonDocument holds only an array or an object, so a plain value is wrapped for
        // printing and the brackets are cut off: 5 becomes [5], and the middle is 5.
        QJsonArray wrap{value};
        const QByteArray text = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2).toStdString();
    }

    // Returns after the load or after the time-out without saying which, so the caller has to look
    // at FBusy again. A view that goes away during the wait sends no signal; the timer then ends
    // the loop.
    void WaitIdle(int timeoutMs) {
        if (!FBusy) return;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(FView, &TDesignView::BridgeReady, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        while (FBusy && timer.isActive() && FView) loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    QPointer<TDesignView> FView;
    bool FBusy = false;
    bool FHasDocument = false;
    bool FKeptDesign = false;
    bool FTextLoad = false;
    bool FLoadDone = false;
    bool FReadySeen = false;
    // Goes up at the start of each load, so a caller can compare a remembered value to learn that
    // the page it knew has been replaced.
    uint64_t FGeneration = 1;
};

// ---- Page, host and view ---------------------------------------------------------------------

// The page: the main frame's navigations go through the view's hook.
class TDesignPage : public QWebEnginePage {
public:
    TDesignPage(TDesignView* view, QObject* parent) : QWebEnginePage(DesignProfile(), parent), FView(view) {}

protected:
    // The hook's answer replaces the engine's own decision for the main frame. Subframes keep the
    // default handling, so embedded frames load without the hook being asked.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && FView && FView->NavigationHook) return FView->NavigationHook(type == NavigationTypeReload);
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    QPointer<TDesignView> FView;
};

// The engine's view inside the design view: the widgets it makes for input are watched by the
// design view, and its context menu goes to the design view's hook.
class TDesignWebView : public QWebEngineView {
public:
    explicit TDesignWebView(TDesignView* owner) : QWebEngineView(owner), FOwner(owner) {}

protected:
    // A child may be announced twice, as added and as polished. Installing the same filter again
    // does not make it run twice, because Qt first removes the earlier entry.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished)
            FOwner->WatchChild(static_cast<QChildEvent*>(e)->child());
        return QWebEngineView::event(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (FOwner->ContextMenuHook) FOwner->ContextMenuHook(e->globalPos());
        e->accept();
    }

private:
    TDesignView* FOwner;
};

void TDesignHost::notify(const QString& kind) { emit Notified(kind); }

TDesignView::TDesignView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FWeb = new TDesignWebView(this);
    layout->addWidget(FWeb);
    setFocusProxy(FWeb);
    FPage = new TDesignPage(this, FWeb);
    FWeb->setPage(FPage);
    FHost = new TDesignHost(this);
    auto* channel = new QWebChannel(FPage);
    channel->registerObject(QStringLiteral("orvikHost"), FHost);
    FPage->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("orvik-design-bridge"));
    script.setSourceCode(BridgeSource());
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    // The bridge has to exist before the page's content is parsed, and the script is added before
    // the first load. Subframes get no bridge, so calls reach the main document only.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    FPage->scripts().insert(script);

    FBrowser = IPtr<TWebDesignBrowser>(new TWebDesignBrowser(this));
    // These connections are direct, so the browser's load state changes while the engine's signal
    // is being sent, whereas the bridge's notices arrive later through the queue. OnLoadFinished
    // and OnReady therefore accept either order.
    connect(FPage, &QWebEnginePage::loadStarted, this, [this] {
        ++FNoticeGeneration;
        FBrowser->OnLoadStarted();
    });
    connect(FPage, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        ++FNoticeGeneration;
        FBrowser->OnLoadFinished(ok);
    });
    // Queued, like the ready notice: handlers may call into the page.
    connect(FHost, &TDesignHost::Notified, this, [this](const QString& kind) {
        ++FNoticeGeneration;
        if (kind == QLatin1String("ready"))
            FBrowser->OnReady();
        else if (kind == QLatin1String("changed"))
            emit PageChanged();
        else if (kind == QLatin1String("selection"))
            emit SelectionChanged();
    }, Qt::QueuedConnection);
    // Picks up the children that the engine's view made in its base constructor, when the event()
    // override of TDesignWebView could not run yet.
    for (QObject* child : FWeb->children()) WatchChild(child);
}

TDesignView::~TDesignView() {
    if (FBrowser) FBrowser->Detach();
}

IDesignBrowser* TDesignView::Browser() const { return FBrowser.get(); }

QWebEnginePage* TDesignView::Page() const { return FPage; }

QWidget* TDesignView::WebView() const { return FWeb; }

void TDesignView::SetSilentForTests(bool silent) { FBrowser->Silent = silent; }

bool TDesignView::InCall() const { return FBrowser && FBrowser->Depth > 0; }

void TDesignView::WatchChild(QObject* child) {
    if (child && child->isWidgetType()) child->installEventFilter(this);
}

// Sees the input of the engine's inner widgets before they do, as WatchChild installed it on them.
// Returning true keeps the event from the page.
bool TDesignView::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Ctrl+Y, which the engine leaves unbound, redoes in the view's own history.
        if (key->key() == Qt::Key_Y && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            // Both events are accepted: taking the ShortcutOverride keeps a window shortcut on
            // Ctrl+Y from firing, and the KeyPress that follows runs the redo once. The exception
            // is caught here because it must not pass through Qt's event dispatch.
            if (e->type() == QEvent::KeyPress) {
                try {
                    FBrowser->Call("execCommand", "{\"name\":\"redo\"}");
                } catch (const std::exception& e) {
                    LogError(std::string("Redo in the design view: ") + e.what());
                }
            }
            e->accept();
            return true;
        }
        if (e->type() == QEvent::KeyPress && KeyHook && KeyHook(key)) return true;
    } else if (e->type() == QEvent::MouseButtonPress) {
        if (MousePressHook) MousePressHook(static_cast<QMouseEvent*>(e));
    }
    return QWidget::eventFilter(watched, e);
}

// ---- Web page views ----------------------------------------------------------------------------

bool IsWebView(const QWidget* w) { return qobject_cast<const QWebEngineView*>(w) != nullptr; }

bool WebViewHasSelection(const QWidget* webView) {
    auto* view = qobject_cast<const QWebEngineView*>(webView);
    return view && view->hasSelection();
}

// Starts the command and returns without waiting for the page, unlike TriggerEditAction, which
// adds a round trip. A widget that is no web view, or null, is ignored.
void RunWebEditCommand(QWidget* webView, TWebEditCommand command) {
    auto* view = qobject_cast<QWebEngineView*>(webView);
    if (!view) return;
    switch (command) {
        case TWebEditCommand::Copy: view->triggerPageAction(QWebEnginePage::Copy); break;
        case TWebEditCommand::Cut: view->triggerPageAction(QWebEnginePage::Cut); break;
        case TWebEditCommand::Paste: view->triggerPageAction(QWebEnginePage::Paste); break;
        case TWebEditCommand::SelectAll: view->triggerPageAction(QWebEnginePage::SelectAll); break;
    }
}

}  // namespace orvik
