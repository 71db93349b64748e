/*
 * Answers which program runs a file type, from an installed lookup or a built-in fallback, and
 * fires the event for a changed choice. The lookup is shared between threads under one lock.
 */
#include "parsers/languages/run_program_hook.h"

#include "foundation/core/app_events.h"
#include "foundation/system/urls_and_programs.h"

#include <mutex>

namespace orvik {

namespace {
std::mutex GLookupLock;
TDefaultRunProgramLookup GLookup;
}  // namespace

void SetDefaultRunProgramLookup(TDefaultRunProgramLookup lookup) {
    std::lock_guard lock(GLookupLock);
    GLookup = std::move(lookup);
}

std::string GetDefaultRunProgram(uint8_t fileType) {
    // Copied under the lock and called outside it, so a lookup may itself install another without
    // deadlocking.
    TDefaultRunProgramLookup lookup;
    {
        std::lock_guard lock(GLookupLock);
        lookup = GLookup;
    }
    if (lookup) return lookup(fileType);
    switch (fileType) {
        case ftPythonFiles: return "python3";
        case ftDartFiles: return "dart";
        default: return std::string();
    }
}

std::string FindDefaultRunProgram(uint8_t fileType) {
    const std::string program = GetDefaultRunProgram(fileType);
    std::string path;
    if (program.empty() || !FindProgramFile(program, path)) return std::string();
    return path;
}

int RunChoiceChangedEvent() {
    static const int id = AllocAppEventIds(1);
    return id;
}

void FireRunChoiceChanged(uint8_t fileType, bool noDebug) {
    // Lives on the stack, so a handler must not keep the pointer.
    TRunChoiceChange change{fileType, noDebug};
    FireAppEvent(RunChoiceChangedEvent(), &change);
}

}  // namespace orvik
