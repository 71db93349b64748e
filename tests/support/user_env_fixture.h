// A user of their own for one test: HOME, the XDG folders, PATH and the registry store all point
// into a fresh temporary folder, and everything is put back afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "support/test_util.h"

// Gives a test a private home, search path and registry store, and restores the environment
// afterwards. TEnvScope notes a variable's old value before changing it and writes the values back
// on destruction. TIsolatedUser builds its folders in a TempDir, points the variables at them
// through Env, and offers helpers to write, read and list files there.
class TEnvScope {
public:
    TEnvScope() = default;
    TEnvScope(const TEnvScope&) = delete;
    TEnvScope& operator=(const TEnvScope&) = delete;
    ~TEnvScope() {
        // Newest first, so a variable changed twice ends with its first value: setting PATH to "a"
        // and then "b" saves the original and "a", and restoring writes "a", then the original.
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value) {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Save(name);
        ::unsetenv(name.c_str());
    }

private:
    void Save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        // nullopt marks a variable that wasn't set, which must be unset again rather than left
        // empty.
        FSaved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

class TIsolatedUser {
public:
    TIsolatedUser() {
        Home = Tmp.Path() + "/home";
        ConfigHome = Home + "/.config";
        DataHome = Home + "/.local/share";
        SysData = Tmp.Path() + "/sys/share";
        Bin = Tmp.Path() + "/bin";
        for (const std::string& d : {Home, ConfigHome, DataHome, SysData, Bin}) std::filesystem::create_directories(d);
        Env.Set("HOME", Home);
        Env.Set("XDG_CONFIG_HOME", ConfigHome);
        Env.Set("XDG_DATA_HOME", DataHome);
        Env.Set("XDG_DATA_DIRS", SysData);
        Env.Set("XDG_CONFIG_DIRS", Tmp.Path() + "/sys/etc");
        // Programs are looked up in Bin alone, so a test finds by name just those it puts there.
        Env.Set("PATH", Bin);
        orvik::RegSetStoreFiles(Tmp.Path() + "/user.reg", Tmp.Path() + "/machine.reg");
    }
    // This body runs before the members are destroyed, so the store files are switched while the
    // temporary folder still exists.
    ~TIsolatedUser() { orvik::RegSetStoreFiles("", ""); }

    // Writes a file (and its folders); Mode 0755 makes a program.
    static void WriteFile(const std::string& name, const std::string& text, mode_t mode = 0644) {
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        std::ofstream(name, std::ios::binary) << text;
        ::chmod(name.c_str(), mode);
    }
    static std::string ReadFile(const std::string& name) {
        // A file that can't be opened reads as an empty string, the same as an empty file.
        std::ifstream f(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Every regular file below the temporary folder, relative to it, except the registry files.
    std::vector<std::string> Files() const {
        std::vector<std::string> r;
        for (auto& e : std::filesystem::recursive_directory_iterator(Tmp.Path()))
            if (e.is_regular_file()) {
                std::string rel = std::filesystem::relative(e.path(), Tmp.Path()).string();
                if (rel != "user.reg" && rel != "machine.reg") r.push_back(rel);
            }
        return r;
    }

    TempDir Tmp;
    // Declared after Tmp and so destroyed before it: the variables are restored before the folder
    // they point into is removed.
    TEnvScope Env;
    std::string Home, ConfigHome, DataHome, SysData, Bin;
};
