// The wait dialog.
#include "widgets/dialogs/wait_form.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/gui/idle/idle_handlers.h"
#include "foundation/system/runner.h"
#include "foundation/threads/waits.h"
#include "widgets/core/qt_text.h"

namespace orvik {

// Both the idle handler and the timer capture this form, so neither may outlive it: the timer goes
// with its parent, the handler needs its id for removal.
void TWaitForm::CreateNew() {
    TCustomConfirmForm::CreateNew();
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName("MessageLabel");
    MessageLabel->setWordWrap(true);
    auto* box = new QVBoxLayout();
    box->setContentsMargins(10, 10, 10, 10);
    box->addWidget(MessageLabel);
    box->addStretch(1);
    ClientLayout()->addLayout(box);
    FIdleId = AddIdleHandler([this] { Check(); }, true);
    // A modal loop without input does not go idle: the value is also looked at on a timer.
    FTimer = new QTimer(this);
    // Bounds the delay: a reached value is noticed about 50 ms later at worst while the loop runs.
    FTimer->setInterval(50);
    connect(FTimer, &QTimer::timeout, this, [this] { Check(); });
    FTimer->start();
}

// Zero means that Check has already removed the handler.
TWaitForm::~TWaitForm() {
    if (FIdleId) RemoveIdleHandler(FIdleId);
}

// Tests for equality, so the value has to stay at ExpectedValue until the next look: with 3
// expected, a quick passage from 2 to 4 is missed.
void TWaitForm::Check() {
    if (!WatchedValue || WatchedValue->load() != ExpectedValue) return;
    if (FIdleId) {
        RemoveIdleHandler(FIdleId);
        FIdleId = 0;
    }
    FTimer->stop();
    if (isVisible()) done(mrOk);
    else setResult(mrOk);
}

// The atomic is only borrowed and must live until exec returns.
bool WaitForValueDialog(const std::string& text, std::atomic<int32_t>* watchedValue, int32_t expectedValue) {
    IsMainThread(true);
    if (!watchedValue) return false;
    auto form = TCustomConfirmForm::Create<TWaitForm>(MsgDlgBtn(mbCancel), "Waiting...", std::string());
    form->MessageLabel->setText(ToQString(text));
    form->WatchedValue = watchedValue;
    form->ExpectedValue = expectedValue;
    return form->exec() == mrOk;
}

void InstallWaitFormHook() { ConfirmActionHook = &WaitForValueDialog; }

void RemoveWaitFormHook() { ConfirmActionHook = nullptr; }

}  // namespace orvik
