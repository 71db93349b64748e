// Helpers shared by the tests: a fresh temporary folder that is removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Creates a uniquely named folder under the system's temporary path and deletes it with its
// content on destruction; copying is off, as two owners would delete the same folder.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvik-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, hence the writable buffer.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        FPath = tmpl;
    }
    ~TempDir() {
        // With an error_code a failed removal doesn't throw from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(FPath)) names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string FPath;
};
