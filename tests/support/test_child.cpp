// A small program that the process tests start. It runs its arguments as a list of steps:
//   print TEXT     write TEXT to standard output at once (escapes: \n \r \t \0 \\ \xHH)
//   eprint TEXT    the same on standard error
//   sleep MS       pause
//   echo           copy standard input to standard output, line by line, until end of input
//   echoline       copy one line of standard input to standard output
//   ticker N MS    print "tick<i>\n" N times, MS apart
//   args FILE      write every following argument to FILE, each ended by a NUL byte, and stop
//   pwd FILE       write the current folder to FILE
//   fds FILE       write the open descriptor numbers (one a line) to FILE
//   pidfile FILE   write this process's id to FILE
//   grandchild MS FILE  start a child that sleeps MS (in this process group) and write its id to FILE
//   tree MS FILE1 FILE2 start a child that starts a grandchild; both sleep MS; their ids go to the files
//   exit CODE      end with CODE
// Without an exit step the program ends with 0.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string Unescape(const char* s) {
    std::string r;
    for (size_t i = 0; s[i]; ++i) {
        if (s[i] != '\\' || !s[i + 1]) {
            r += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
            case 'n': r += '\n'; break;
            case 'r': r += '\r'; break;
            case 't': r += '\t'; break;
            case '0': r += '\0'; break;
            case 'x': {
                std::string hex;
                while (hex.size() < 2 && isxdigit(static_cast<unsigned char>(s[i + 1]))) hex += s[++i];
                r += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                break;
            }
            default: r += c;
        }
    }
    return r;
}

void WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) std::exit(120);
        done += static_cast<size_t>(n);
    }
}

void SleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void WriteFile(const char* name, const std::string& text) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << text;
}

std::string ReadLine(bool& eof) {
    std::string line;
    char c;
    for (;;) {
        ssize_t n = read(0, &c, 1);
        if (n <= 0) {
            eof = true;
            return line;
        }
        line += c;
        if (c == '\n') return line;
    }
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_DFL);
    for (int i = 1; i < argc; ++i) {
        std::string step = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "test_child: %s needs an argument\n", step.c_str());
                std::exit(121);
            }
            return argv[++i];
        };
        if (step == "print") {
            WriteAll(1, Unescape(next()));
        } else if (step == "eprint") {
            WriteAll(2, Unescape(next()));
        } else if (step == "sleep") {
            SleepMs(std::atol(next()));
        } else if (step == "echo") {
            for (bool eof = false; !eof;) {
                std::string line = ReadLine(eof);
                if (!line.empty()) WriteAll(1, line);
            }
        } else if (step == "echoline") {
            bool eof = false;
            WriteAll(1, ReadLine(eof));
        } else if (step == "ticker") {
            long n = std::atol(next());
            long ms = std::atol(next());
            for (long k = 0; k < n; ++k) {
                WriteAll(1, "tick" + std::to_string(k) + "\n");
                SleepMs(ms);
            }
        } else if (step == "args") {
            const char* file = next();
            std::string out;
            for (int k = i + 1; k < argc; ++k) {
                out += argv[k];
                out += '\0';
            }
            WriteFile(file, out);
            return 0;
        } else if (step == "pwd") {
            char buf[4096];
            WriteFile(next(), getcwd(buf, sizeof buf) ? buf : "");
        } else if (step == "fds") {
            std::string out;
            if (DIR* d = opendir("/proc/self/fd")) {
                int own = dirfd(d);
                while (dirent* e = readdir(d)) {
                    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
                    out += e->d_name;
                    out += '\n';
                }
                closedir(d);
            }
            WriteFile(next(), out);
        } else if (step == "pidfile") {
            WriteFile(next(), std::to_string(getpid()));
        } else if (step == "grandchild") {
            long ms = std::atol(next());
            const char* file = next();
            pid_t pid = fork();
            if (pid == 0) {
                SleepMs(ms);
                _exit(0);
            }
            WriteFile(file, std::to_string(pid));
        } else if (step == "tree") {
            long ms = std::atol(next());
            const char* file1 = next();
            const char* file2 = next();
            pid_t pid = fork();
            if (pid == 0) {
                pid_t gc = fork();
                if (gc == 0) {
                    SleepMs(ms);
                    _exit(0);
                }
                WriteFile(file2, std::to_string(gc));
                SleepMs(ms);
                _exit(0);
            }
            WriteFile(file1, std::to_string(pid));
        } else if (step == "exit") {
            return std::atoi(next());
        } else {
            std::fprintf(stderr, "test_child: unknown step %s\n", step.c_str());
            return 122;
        }
    }
    return 0;
}
