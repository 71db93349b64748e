#include "projects/gui/orvik_project_hooks.h"

#include <atomic>

#include "codemodel/parsing/parse_hooks.h"
#include "documents/frames/main_form.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"
#include "editor/gui/idle/idle_handlers.h"
#include "projects/items/project_item.h"
#include "projects/model/orvik_project.h"
#include "widgets/actions/action_list.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "projects/model/app_timer.h"

namespace orvik {

namespace {

std::atomic<bool> gAppActive{true};
int gAppEventsIdleId = 0;

// Calls Wake once at the next key or mouse input of the program (then waits for the next call).
class TInputWaker : public QObject {
public:
    explicit TInputWaker(std::function<void()> wake) : FWake(std::move(wake)) {}
    void SetWake(std::function<void()> wake) { FWake = std::move(wake); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            if (FWake) {
                auto wake = std::move(FWake);
                FWake = nullptr;
                wake();
            }
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FWake;
};

}  // namespace

void InstallOrvikProjectHooks() {
    // What the application timer asks of the user interface (from its own thread).
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        gAppActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                         [](Qt::ApplicationState state) { gAppActive = state == Qt::ApplicationActive; });
        AppTimerHooks().IsApplicationActive = [] { return gAppActive.load(); };
        AppTimerHooks().WakeOnUserInput = [](std::function<void()> wake) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [wake = std::move(wake)]() mutable {
                    // One waiting filter at a time: a later round replaces the call.
                    static QPointer<TInputWaker> waiting;
                    if (waiting) {
                        waiting->SetWake(std::move(wake));
                        return;
                    }
                    waiting = new TInputWaker(std::move(wake));
                    QCoreApplication::instance()->installEventFilter(waiting);
                },
                Qt::QueuedConnection);
        };
    }
    ProjectItemImageHooks().ActionImage = [](const std::string& name) {
        IMainForm* form = MainForm();
        std::vector<TActionList*>* lists = form ? form->GetActionLists() : nullptr;
        if (lists)
            for (TActionList* list : *lists)
                if (TAction* a = list ? list->Find(name) : nullptr) return a->ImageIndex;
        return -1;
    };
    PauseEditorServicesHook() = [] {
        if (frmCommonChild && frmCommonChild->CheckTimer) frmCommonChild->CheckTimer->stop();
        if (RunningDefinitionsCheck()) CheckStopRequested = true;
    };
}

void InstallAppEventsIdle() {
    if (gAppEventsIdleId && HasIdleHandler(gAppEventsIdleId)) return;
    gAppEventsIdleId = AddIdleHandler(
        [] {
            AppEventsIdle(QCoreApplication::instance(), [] {
                RemoveIdleHandler(gAppEventsIdleId);
                gAppEventsIdleId = 0;
            });
        },
        true);
}

void RemoveAppEventsIdle() {
    RemoveIdleHandler(gAppEventsIdleId);
    gAppEventsIdleId = 0;
}

void RemoveOrvikProjectHooks() {
    AppTimerHooks() = TAppTimerHooks();
    ProjectItemImageHooks().ActionImage = nullptr;
    PauseEditorServicesHook() = nullptr;
}

}  // namespace orvik
