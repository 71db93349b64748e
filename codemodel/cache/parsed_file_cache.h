// The one process-wide cache of file models: each model by its file name (sorted, found by binary
// search), the active model, the explorer layout of each model in "FilesInfo.ini", the text a
// parse reads, and the marking of many models for a new parse.
#pragma once

#include "codemodel/files/files_list_intf.h"
#include "foundation/core/base.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class IFPInterfaceList;
class TProjectBase;

// A name waiting to be preloaded: Value 1 for a file changed on disk, 0 for one a scan found.
struct TPreloadEntry {
    std::string FileName;
    int32_t Value = 0;
};
// A closed project and the tick (ms) at which it closed.
struct TClosedProjectEntry {
    std::string FileName;
    uint64_t Tick = 0;
};

class TLangsFilesList : public ILangsFilesList {
public:
    TLangsFilesList();
    // Writes every model's layout and clears its items (last model first).
    ~TLangsFilesList() override;
    TLangsFilesList(const TLangsFilesList&) = delete;
    TLangsFilesList& operator=(const TLangsFilesList&) = delete;

    const std::string LayoutKey = "CodeExploreLayout";
    // Models waiting for a recheck of their library links, and models whose items are to be
    // released on idle; each guarded by its own lock.
    IPtr<IFPInterfaceList> RecheckQueue;
    IPtr<IFPInterfaceList> ReleaseQueue;

    void GetActiveFileName(std::string& name) override;
    void GetActiveFileIntf(IPtr<ILangsFile>& file) override;
    int GetCount() override;
    void GetFileByIndex(int index, IPtr<ILangsFile>& file) override;
    bool FileHasFlag(const std::string& fileName, uint8_t bit) override;
    void GetTextProvider(TLangsTextProvider& provider) override;
    void SetActiveFile(const std::string& fileName) override;
    void SetTextProvider(TLangsTextProvider provider) override;
    void Lock() override;
    void Unlock() override;
    void GetFile(const std::string& fileName, int32_t flags, IPtr<ILangsFile>& file) override;
    bool FindFile(const std::string& fileName, IPtr<ILangsFile>& file) override;
    bool TryFindFile(const std::string& fileName, IPtr<ILangsFile>& file) override;
    bool TryGetLiveFile(const void* p, IPtr<ILangsFile>& file) override;
    bool IsLiveFile(const void* p) override;
    bool IsLiveFileIntf(const IPtr<ILangsFile>& file) override;
    TLangsFileArray GetAllFiles() override;
    bool GetFileSourceMap(const std::string& fileName, TCustomSourceMap*& map) override;
    bool GetFileText(const IPtr<ILangsFile>& file, TThread* checker, std::string& text) override;
    // The library links of a file; nothing yet (the linked-file loader completes it).
    // Queues File for the definitions checker when its library links may have changed.
    void CheckFileLibraries(const IPtr<ILangsFile>& file, bool force) override;
    void InvalidateAllFiles(bool full) override;
    void InvalidateFilesLinkingTo(const IPtr<ILangsFile>& file, const std::string& masks, bool full) override;
    void InvalidateFilesOfType(uint8_t fileType, uint8_t hostKind, bool full, bool onlyInProject) override;
    bool GetActiveFile(IPtr<ILangsFile>& file) override;
    bool GetActiveFileItems(IPtr<ILangsFileItems>& items) override;
    bool LoadLinkedFile(const std::string& fileName, const IPtr<ILangsFileItems>& fromItems, IPtr<ILangsFile>& file,
                        bool linkItems, bool noParse, bool withLibs) override;
    void LinkHostLibraryFiles(const IPtr<ILangsFileItems>& items, uint32_t flags) override;
    bool PopRecheckFile(IPtr<ILangsFile>& file) override;
    bool HasRecheckFiles() override;
    void ClearRecheckQueue() override;

    // GetFile with the refresh step forced (the model's settings emptied and its libraries checked).
    void GetFile(const std::string& fileName, int32_t flags, IPtr<ILangsFile>& file, bool refresh);
    bool FindFileItems(const std::string& fileName, IPtr<ILangsFileItems>& items);
    // The items readers see while a new fill runs.
    bool FindFilePublishedItems(const std::string& fileName, IPtr<ILangsFileItems>& items);
    // An editor stopped holding the file: with Reset, it is read from disk again at its next parse.
    void MarkFileChangedByName(const std::string& fileName, bool reset);
    // Writes File's layout and, when it is cached (Index -1: looked up), clears its items.
    void SaveFileState(const IPtr<ILangsFile>& file, int index);
    // Reads a new model's layout and marks; sets Refresh.
    void LoadFileState(const IPtr<ILangsFile>& file, int32_t flags, bool& refresh);

    // ---- project-driven maintenance ----
    // True for files in build, test and package folders (relative to the project root when the
    // file lies under it), and for JavaScript-type ".map" files.
    bool IsExcludedFile(const std::string& fileName, uint8_t fileType);
    // Main thread: the name queued last gets its model; queues itself again while names remain.
    void PreloadNext();
    // Idle handler: one model of ReleaseQueue loses its items; leaves the idle list when done.
    void ReleaseNext();
    // The application-event handlers (data: ScanStepData, FilesChangedData, the project).
    void OnProjectScanStep(void* data, bool& stop, int& result);
    void OnProjectFilesChanged(void* data, bool& stop, int& result);
    void OnProjectClosing(void* data, bool& stop, int& result);
    void OnProjectOpening(void* data, bool& stop, int& result);
    void OnProjectOpened(void* data, bool& stop, int& result);
    void ReleaseClosedProjects(void* data, bool& stop, int& result);
    // A fill changed its state (data: the filler); runs on the filling thread.
    void OnFillState(void* data, bool& stop, int& result);

    std::vector<TPreloadEntry> GetPreloadQueue();
    std::vector<TClosedProjectEntry> GetClosedProjects();
    std::vector<std::string> GetExcludedFolders();

private:
    void RegisterEventHandlers();
    void UnregisterEventHandlers();
    // Binary search under the lock; Index is the hit or the insertion place.
    bool Search(const std::string& name, int& index);
    void MarkFile(const IPtr<ILangsFile>& file, bool full);

    std::recursive_mutex FLock;
    std::vector<IPtr<ILangsFile>> FFiles;
    std::string FActiveFileName;
    IPtr<ILangsFile> FActiveFile;
    TLangsTextProvider FTextProvider;

    std::mutex FPreloadLock;
    std::vector<TPreloadEntry> FPreloadQueue;
    std::mutex FProjectsLock;  // ClosedProjects and ExcludedFolders
    std::vector<TClosedProjectEntry> FClosedProjects;  // sorted by file name
    std::vector<std::string> FExcludedFolders;
};

// Whether a global fill procedure is registered for the file name.
bool HasGlobalFileProc(const std::string& fileName);

// The name under which the cache files a model: the name cleaned as a model cleans its own.
std::string CacheFileName(const std::string& fileName);

// The installed cache (nil when none). Install hands the cache its place in the code model (its
// interface, the file-model hook and the libraries-check hook); Free writes the layouts and frees it.
TLangsFilesList* GetLangsFilesList();
void InstallLangsFilesList(std::unique_ptr<TLangsFilesList> list);
void CreateLangsFilesList();
void FreeLangsFilesList();

}  // namespace orvik
