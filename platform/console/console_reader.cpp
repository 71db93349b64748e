#include "platform/console/console_reader.h"

#include <atomic>

namespace orvik {

namespace {

// Linux: a terminal belongs to the program that opened it; nothing attaches to it.
class TNoConsoleReader : public IConsoleReader {
public:
    bool CanWatchConsoles() override { return false; }
    bool FreeOwnConsole() override { return true; }
    bool AttachToConsole(int64_t) override { return false; }
    bool GetCursorPosition(int& column, int& row) override {
        column = row = 0;
        return false;
    }
    bool ReadCharacters(int, int, int, std::string& text) override {
        text.clear();
        return false;
    }
};

std::atomic<IConsoleReader*> gReader{nullptr};

}  // namespace

IConsoleReader& ConsoleReader() {
    static TNoConsoleReader platform;
    IConsoleReader* r = gReader.load();
    return r ? *r : platform;
}

void SetConsoleReader(IConsoleReader* reader) { gReader.store(reader); }

}  // namespace orvik
