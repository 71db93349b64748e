// Command help: the help source and the help script.
#include "codemodel/scriptlangs/command_help.h"

#include "foundation/settings/app_folders.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace orvik {

namespace {
// Answers help requests for command names in two ways: by asking a replaceable, process-wide
// source, or by writing a small script that would print the help. Both paths first pass the name
// through IsValidCommandName, so other text reaches neither the source nor the script. The lock
// covers only reading and replacing the source pointer; the query itself runs outside it.
std::mutex SourceLock;
IPtr<ICommandHelpSource>& Source() {
    // Allocated once and not deleted, so the pointer stays usable while other statics are
    // destroyed at exit.
    static auto* source = new IPtr<ICommandHelpSource>();
    return *source;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(size_t(n));
    }
    return true;
}
}  // namespace

void SetCommandHelpSource(const IPtr<ICommandHelpSource>& source) {
    std::lock_guard lock(SourceLock);
    Source() = source;
}

IPtr<ICommandHelpSource> GetCommandHelpSource() {
    std::lock_guard lock(SourceLock);
    return Source();
}

bool IsValidCommandName(const std::string& command) {
    if (command.empty() || command.size() > 64) return false;
    for (unsigned char c : command)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool WriteCommandHelpScript(const std::string& command, bool withPause, std::string& fileName) {
    fileName.clear();
    // The name goes into a script a command processor runs: only a plain word may.
    if (!IsValidCommandName(command)) return false;
    std::string text = "@ECHO OFF\r\n" + command + " /?\r\n";
    if (withPause) text += "@ECHO --- END ---\r\nPAUSE\r\n";
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string name = GetTempFileNameIn(std::string(), "cmdhelp");
        if (name.empty()) return false;
        name = name.substr(0, name.size() - 4) + ".cmd";
        // O_EXCL makes open fail with EEXIST when the name is taken; the loop then draws another
        // name, ten attempts at most.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool ok = WriteAll(fd, text);
        // close stands first in the expression so that the descriptor is released even after a
        // failed write.
        ok = (::close(fd) == 0) && ok;
        if (!ok) {
            ::unlink(name.c_str());
            return false;
        }
        fileName = name;
        return true;
    }
    return false;
}

void GetCommandHelpText(const std::string& command, std::string& text) {
    text.clear();
    if (!IsValidCommandName(command)) return;
    IPtr<ICommandHelpSource> source = GetCommandHelpSource();
    // Drops whatever a source wrote before it returned false.
    if (!source || !source->GetCommandHelp(command, text)) text.clear();
}

}  // namespace orvik
