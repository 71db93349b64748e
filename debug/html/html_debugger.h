// The base of the back-ends that debug pages in a browser: the page script's injection state and
// the per-browser profile folders their browsers start with.
#pragma once

#include <cstdint>
#include <string>

#include "debug/framework/custom_debugger.h"

namespace orvik {

// InjectState values.
inline constexpr uint8_t isNotInjected = 0;
inline constexpr uint8_t isInjected = 1;
inline constexpr uint8_t isInjecting = 2;
inline constexpr uint8_t isInjectionOff = 3;

class THtmlDebugger : public TCustomDebugger {
public:
    THtmlDebugger() = default;

    uint8_t InjectState = isNotInjected;
    bool UnloadSeen = false;
    // Injection stays off for the rest of the program run once the unload handler was hit.
    bool InjectionOff = false;

    bool CheckPrerequisites() override;
    void Reload() override;
    // The injected script's record gets its unload breakpoint (line 3), also in the session store.
    void PrepareFileBreakpoints(int fileIndex, TDebugFileRec& rec) override;
    // Stops inside the injected script are never shown; the first shown stop of a page injects it.
    bool MapLocation(std::string& fileName, int& line, int column) override;
    // Loads the injected script into the page (state 2, then 1 when the page took it).
    void Inject();
    // Runs Script in the page: False unless paused.
    virtual bool ExecuteScript(const std::string& script);
};

// "<documents>/<short name>/profiles/profiles.txt": "program=folder" lines.
std::string GetProfilesFileName();
// The profile folder recorded for the browser program Key, else a new "<Prefix><n>" one (smallest
// free n from 1), recorded at once; the folder itself is not created.
void GetProfileFolder(const std::string& key, const std::string& prefix, std::string& folder);

// At the program's end: the folders of browsers that are gone, of entries whose folder is gone and
// of no entry are deleted; the list keeps the rest.
void CleanProfiles();

}  // namespace orvik
