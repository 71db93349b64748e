// Reading another program's console: leave the own console, attach to a process's console, the
// cursor's position and the characters at a position of its screen. No program can read another's
// terminal on Linux, so the platform's reader attaches to none and says it cannot watch consoles;
// the logic above it runs against any reader given to it.
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

class IConsoleReader {
public:
    virtual ~IConsoleReader() = default;
    // False when this platform cannot read other programs' consoles at all.
    virtual bool CanWatchConsoles() = 0;
    virtual bool FreeOwnConsole() = 0;
    virtual bool AttachToConsole(int64_t processId) = 0;
    // The cursor of the attached console's screen (0-based column and row).
    virtual bool GetCursorPosition(int& column, int& row) = 0;
    // Up to Count characters of the screen from Column, Row on, running on into the next rows.
    virtual bool ReadCharacters(int column, int row, int count, std::string& text) = 0;
};

// The platform's reader, unless a test installed another (null restores it).
IConsoleReader& ConsoleReader();
void SetConsoleReader(IConsoleReader* reader);

}  // namespace orvik
