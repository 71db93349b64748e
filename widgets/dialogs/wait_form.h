// The "Waiting..." dialog: shows a text until a watched value, which another thread or code in
// the message loop sets, reaches the expected one (it then closes by itself), or the user cancels.
// Installed as the foundation's wait hook (ConfirmAction).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "widgets/dialogs/confirm_form.h"

class QLabel;
class QTimer;

namespace orvik {

class TWaitForm : public TCustomConfirmForm {
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* owner = nullptr) : TCustomConfirmForm(owner) {}
    ~TWaitForm() override;

    QLabel* MessageLabel = nullptr;
    const std::atomic<int32_t>* WatchedValue = nullptr;
    int32_t ExpectedValue = 0;

protected:
    void CreateNew() override;

private:
    void Check();
    int FIdleId = 0;
    QTimer* FTimer = nullptr;
};

// Shows Text until *WatchedValue = ExpectedValue (true) or the user cancels (false); a null
// WatchedValue answers false at once. Off the main thread it raises "IsMainThread(): False".
bool WaitForValueDialog(const std::string& text, std::atomic<int32_t>* watchedValue, int32_t expectedValue);

// Makes the dialog the foundation's wait hook; the removal puts back none.
void InstallWaitFormHook();
void RemoveWaitFormHook();

}  // namespace orvik
