/*
 * Builds the link through the stored factory and falls back to a lone instance when no factory is
 * set or it returns null, so the result is non-null.
 */
#include "shell/gui/main_window/instance_link.h"

namespace orvik {

namespace {

// Built on first use, so even a static initialiser can install a factory.
TInstanceLinkFactory& Factory() {
    static TInstanceLinkFactory factory;
    return factory;
}

class TLoneInstance : public IInstanceLink {
public:
    TInstanceStart Start(bool) override { return TInstanceStart::Primary; }
    bool OtherInstanceRunning() override { return false; }
};

}  // namespace

void SetInstanceLinkFactory(TInstanceLinkFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IInstanceLink> CreateInstanceLink(TOtherInstanceHandler handler) {
    if (Factory()) {
        if (auto link = Factory()(std::move(handler))) return link;
    }
    return std::make_unique<TLoneInstance>();
}

}  // namespace orvik
