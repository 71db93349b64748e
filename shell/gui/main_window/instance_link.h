// What the main window needs of the single-instance link: whether this start is the program's
// first (primary), an extra window, or handed its command line to the running one; and whether
// another live instance runs. The start-up installs the real link; without one every start is
// primary and alone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

enum class TInstanceStart { Primary, ExtraWindow, HandedOver };

class IInstanceLink {
public:
    virtual ~IInstanceLink() = default;
    // NewWindow: this start was asked for a window of its own ("-newWin").
    virtual TInstanceStart Start(bool newWindow) = 0;
    // A live instance of the program other than this process.
    virtual bool OtherInstanceRunning() = 0;
    // Stops serving other starts (a closing window hands nothing over; a later start is primary).
    virtual void ReleaseServer() {}
};

// Parameters of another start, handed to the window on the main thread.
using TOtherInstanceHandler = std::function<void(const std::vector<std::string>& params)>;
using TInstanceLinkFactory = std::function<std::unique_ptr<IInstanceLink>(TOtherInstanceHandler handler)>;
void SetInstanceLinkFactory(TInstanceLinkFactory factory);
// The installed factory's link, or a link that is always primary and alone.
std::unique_ptr<IInstanceLink> CreateInstanceLink(TOtherInstanceHandler handler);

}  // namespace orvik
