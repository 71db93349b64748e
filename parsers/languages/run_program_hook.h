// The program of a file type's default run command, as the language libraries need it (the Python
// interpreter, the Dart program), and the event that tells them the choice changed. The debugger
// manager installs its own lookup and fires the event; until then a stand-in answers with the
// language's usual program found on PATH.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

// File types whose program the libraries follow.
inline constexpr uint8_t ftPythonFiles = 17;
inline constexpr uint8_t ftDartFiles = 35;

// The program (a name or a path; empty for none) of the default command of FileType.
using TDefaultRunProgramLookup = std::function<std::string(uint8_t fileType)>;
// Installs the lookup; an empty one puts the stand-in back.
void SetDefaultRunProgramLookup(TDefaultRunProgramLookup lookup);
// The lookup's answer; the stand-in gives "python3" for Python files, "dart" for Dart files.
std::string GetDefaultRunProgram(uint8_t fileType);
// The answer as a full path (a bare name looked up on PATH); empty when no such program exists.
std::string FindDefaultRunProgram(uint8_t fileType);

// The choice-changed event: data is a TRunChoiceChange.
struct TRunChoiceChange {
    uint8_t FileType = 0;
    bool NoDebug = false;
};
int RunChoiceChangedEvent();
// Fires the event at once on the calling thread.
void FireRunChoiceChanged(uint8_t fileType, bool noDebug);

}  // namespace orvik
