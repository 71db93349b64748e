// The table of folder links: which link folders point at which target folders, so that a path can
// be translated between its linked form and its target (the debugger reports targets, the user opens
// files through links). The program folder's link is kept for the run; the active project's are
// dropped when it closes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class TSymLinkTargets {
public:
    TSymLinkTargets();
    ~TSymLinkTargets();
    TSymLinkTargets(const TSymLinkTargets&) = delete;
    TSymLinkTargets& operator=(const TSymLinkTargets&) = delete;

    // Records LinkPath under its Target (a permanent entry unless Temporary); the key's index.
    int AddLink(const std::string& linkPath, const std::string& target, bool temporary);
    // Records Path's link when Path resolves to a target; true when it did.
    bool TryAddLink(const std::string& path, std::string& target, bool temporary);
    // 0: nothing to translate; 1: Result is a path through a recorded link; 2: Result is the
    // target Path's links lead to.
    uint8_t TryResolve(const std::string& path, std::string& result);
    // Result := the translation, or Path itself.
    void ResolvePath(const std::string& path, std::string& result);
    std::string ResolvePath(const std::string& path) {
        std::string result;
        ResolvePath(path, result);
        return result;
    }

    bool ProjectAnchored() const { return FProjectAnchored; }
    bool AppAnchored() const { return FAppAnchored; }
    // The targets recorded with their links (tests).
    struct TTarget {
        std::string Target;
        bool Permanent = false;
        std::vector<std::string> Links;  // sorted
    };
    std::vector<TTarget> Targets();

    // The project events (17: temporary entries go; 18: the opening project's folder); public for
    // the tests that drive them without a project.
    void ProjectClosing();
    void ProjectOpening(const std::string& workingDir);

private:
    int FindTarget(const std::string& target) const;
    std::recursive_mutex FLock;
    std::vector<TTarget> FTargets;  // sorted by target, case ignored
    bool FProjectAnchored = false;
    bool FAppAnchored = false;
    std::string FProjectDir;  // with "/"
};

// The one table (made on first use; its program-folder entry at construction).
TSymLinkTargets& GetSymLinkTargets();

}  // namespace orvik
