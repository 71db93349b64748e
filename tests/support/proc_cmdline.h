// A process's command line read from /proc.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace orvik {

// The arguments separated by NULs; empty once the process has gone (a stream would throw on the
// read error of a vanishing /proc entry).
inline std::string ProcessCmdline(pid_t pid) {
    std::string text;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fd);
    return text;
}

}  // namespace orvik
