/*
 * Connects the main window's instance link to TMultiInstance. The factory set here makes one link
 * per request; the link passes start requests on, translates the result, and forwards another
 * instance's parameters to the window's handler.
 */
#include "shell/gui/startup/instance_link_install.h"

#include <memory>

#include "shell/gui/main_window/instance_link.h"
#include "shell/instance/multi_instance.h"

namespace orvik {

namespace {

class TMultiInstanceLink : public IInstanceLink {
public:
    // The handler moves into the callback, which lives as long as FInstance. An empty handler is
    // allowed: the parameters are then dropped.
    explicit TMultiInstanceLink(TOtherInstanceHandler handler) {
        FInstance.OnOtherInstance = [handler = std::move(handler)](TUniqueInstance*, int,
                                                                    const std::vector<std::string>& params) {
            if (handler) handler(params);
        };
    }
    TInstanceStart Start(bool newWindow) override {
        // Both fields are set before FInstance.Start(), so that the start sees them. Results
        // without a case of their own count as Primary.
        FInstance.NewWindow = newWindow;
        FInstance.Enabled = true;
        switch (FInstance.Start()) {
            case TUniqueInstance::TStartResult::ExtraWindow: return TInstanceStart::ExtraWindow;
            case TUniqueInstance::TStartResult::HandedOver: return TInstanceStart::HandedOver;
            default: return TInstanceStart::Primary;
        }
    }
    // An extra window has its primary; a primary has the extra windows that registered.
    bool OtherInstanceRunning() override { return FInstance.NewWindow || FInstance.GetWindowCount() > 0; }
    void ReleaseServer() override { FInstance.ReleaseServer(); }

private:
    TMultiInstance FInstance;
};

}  // namespace

void InstallMultiInstanceLink() {
    SetInstanceLinkFactory([](TOtherInstanceHandler handler) -> std::unique_ptr<IInstanceLink> {
        return std::make_unique<TMultiInstanceLink>(std::move(handler));
    });
}

}  // namespace orvik
