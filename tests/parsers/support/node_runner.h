// Runs the real node on a script of the test and collects what it prints.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/system/process.h"

namespace orvik::test {

// Node's standard output for Args; raises when node cannot be started or fails.
inline std::string RunNode(const std::vector<std::string>& args, const std::string& outFile) {
    int fd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + outFile);
    TSpawnOptions o;
    o.Program = "node";
    o.Args = args;
    o.StdOut = fd;
    std::string error;
    TProcessHandle p = SpawnProcess(o, &error);
    ::close(fd);
    if (!p) throw std::runtime_error("node is needed for this test (Debian nodejs): " + error);
    p->Wait(-1);
    if (p->ExitCode() != 0) throw std::runtime_error("node failed with code " + std::to_string(p->ExitCode()));
    std::ifstream f(outFile, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::string SourceDir() { return ORVIK_SOURCE_DIR; }
inline std::string FixtureDir(const std::string& sub) { return SourceDir() + "/tests/fixtures/" + sub + "/"; }

}  // namespace orvik::test
