// The "-ns" run: the extractors that step through the extraction script (node 8 and later over
// the DevTools protocol, older node over the V8 protocol) and the run that drives them to the end.
#pragma once

#include <cstdint>
#include <string>

#include "debug/chrome/chrome_debugger.h"
#include "debug/nodejs/node_legacy_debugger.h"
#include "debug/nodejs/node_source_extraction.h"

namespace orvik {

inline constexpr int32_t NodeExtractionCmdId8 = ChromeIdNode;
inline constexpr int32_t NodeExtractionCmdIdLegacy = 0;

// Node 8 and later, over the DevTools protocol.
class TNodeJsSrcExtractDebugger8 : public TChromeDebugger {
public:
    TNodeJsSrcExtractDebugger8();
    ~TNodeJsSrcExtractDebugger8() override;
    int32_t LastLine = 0;
    void DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) override;
    bool Disconnect() override;
};

// Node before 8, over the V8 debugger protocol.
class TNodeJsSrcExtractDebugger : public TNodeJsDebugger {
public:
    TNodeJsSrcExtractDebugger();
    ~TNodeJsSrcExtractDebugger() override;
    int32_t LastLine = 0;
    void DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) override;
    bool Disconnect() override;
    void Ping() override {}

protected:
    void OnTimerTick() override {}
};

// The "-ns" run in this process: 1 when the extraction started (the loop then runs until the
// extraction quits it through the hook), else 0.
int RunNodeSourceExtraction(const std::string& nodeExe);
// Runs the script with the extractor (command id 105 or 0): 1 when the debug run started.
int RunExtraction(TCustomDebugger* debugger, int32_t cmdId);
// A guard's end: 1 the session did not end after the last line, 2 the extraction took too long.
void ExtractTimeout(TCustomDebugger* debugger, int code);

}  // namespace orvik
