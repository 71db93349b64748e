// What the shared editor services keep without a window: the flags the parse callbacks read, the
// callbacks themselves, the unit's start-up and end, and the rules that prepare a completion
// inside a quoted value.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

// The main window asked to close while a definitions check was running.
extern std::atomic<bool> CloseDeferred;

// The parse callbacks: a parse must stop while the program ends or a project opens (application
// state 0x20 or 0x80), when a close was deferred or the check was told to stop.
bool ParseMustStop();
bool ParseMayContinue();
// Puts ParseMayContinue into the code model's parse hook.
void InstallParseCallbacks();
void RemoveParseCallbacks();

// The unit's start-up: the file of the temporary-file list, the run-time event the definitions
// check fires when it starts. The end runs the registered cleanup and clears both.
void InitEditorServicesUnit();
void DoneEditorServicesUnit();
bool EditorServicesUnitStarted();
int CheckStartedEventId();
// Asks the next tick of the definitions check for its start event even when it has nothing to parse:
// what runs on that event (a project plugin's step before the check) is work the tick must not skip.
void WantDefinitionsCheckStart();
// Whether a start event was asked for since the last call.
bool TakeDefinitionsCheckStartWanted();
const std::string& TempFileListFileName();

// The preparation of a completion in a quoted value, as offsets into Text (0-based bytes):
// Start and End the value's (or word's) bounds, Caret the caret offset.
struct TQuotedValueRule {
    bool Stop = false;          // the text is shorter than Start: nothing changes
    int CaretMove = 0;          // -1 one column left, +1 one column right
    bool QuoteDelimiters = false;  // word delimiters and end-of-token characters become " \"'"
    bool SetWord = false;       // the current word becomes Word
    std::string Word;
};
TQuotedValueRule PrepareQuotedValueRule(std::string_view text, size_t start, size_t end, size_t caret, bool quoted,
                                        bool plain);

}  // namespace orvik
