// The list of every file of the active project, kept ready for Go to Anything: rebuilt on the
// application timer's thread after a project opens and after files are added, removed or renamed
// on disk, read on the main thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

struct TProjectFileEntry {
    std::string Dir;   // with its trailing "/"
    std::string Name;
    bool operator==(const TProjectFileEntry&) const = default;
};

class TProjectFiles {
public:
    // Folders below the working folder that the walk enters.
    static constexpr int MaxDepth = 5;

    TProjectFiles();
    ~TProjectFiles();
    TProjectFiles(const TProjectFiles&) = delete;
    TProjectFiles& operator=(const TProjectFiles&) = delete;

    // Waits while a rebuild runs (not past the program's end), then a copy of the whole list.
    std::vector<TProjectFileEntry> GetFileEntries();
    bool Active() const;
    bool Dirty() const;
    bool Busy() const;
    // The rebuild a timer tick runs when the list is dirty (also for tests).
    void Rebuild();

    // The files of the active project as full paths, walked now (Find in Files' project scope).
    static std::vector<std::string> GetFiles();

private:
    void HandleEvent(void* data, int id);
    mutable std::mutex FLock;
    std::condition_variable FDone;
    bool FActive = false;
    bool FDirty = false;
    bool FBusy = false;
    std::vector<TProjectFileEntry> FFiles;
};

// The one list, made by the projects module's start and freed at its end; null outside.
TProjectFiles* ProjectFiles();
void CreateProjectFiles();
void FreeProjectFiles();

}  // namespace orvik
