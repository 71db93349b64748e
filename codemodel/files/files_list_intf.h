// What the code model knows of the cache of parsed files that sits above it: an abstract list of
// file models and the place where the cache installs itself. Code of the code model reaches the
// cache only through this (and through FindFileHook and CheckFileLibrariesHook).
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TCustomSourceMap;
class TThread;

using TLangsFileArray = std::vector<IPtr<ILangsFile>>;

// Supplies the editor text of a model that an editor holds. Runs on the main thread only; Checker
// is the definitions checker on whose behalf it runs, or nil. False when there is no text to give
// (the parse is then skipped and the model keeps its items).
using TLangsTextProvider = std::function<bool(const IPtr<ILangsFile>& file, TThread* checker, std::string& text)>;

// How long a worker waits for the main thread to serve the text provider (3000 ms; tests change it).
uint32_t GetTextProviderTimeout();
void SetTextProviderTimeout(uint32_t ms);

// The cache's operations that the code model and its neighbours call. Not reference-counted: the
// object lives from its installation to the end of the code model.
class ILangsFilesList {
public:
    virtual ~ILangsFilesList() = default;
    virtual void GetActiveFileName(std::string& name) = 0;
    virtual void GetActiveFileIntf(IPtr<ILangsFile>& file) = 0;
    virtual int GetCount() = 0;
    // Nil when Index is out of range.
    virtual void GetFileByIndex(int index, IPtr<ILangsFile>& file) = 0;
    virtual bool FileHasFlag(const std::string& fileName, uint8_t bit) = 0;
    virtual void GetTextProvider(TLangsTextProvider& provider) = 0;
    virtual void SetActiveFile(const std::string& fileName) = 0;
    virtual void SetTextProvider(TLangsTextProvider provider) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The cached model of FileName, made (empty, nothing parsed) when there is none. Flags are
    // state flags ORed into the model's; 0x1000 (an editor holds the file) first stores the disk
    // text of a cached model that no editor held.
    virtual void GetFile(const std::string& fileName, int32_t flags, IPtr<ILangsFile>& file) = 0;
    // The cached model of FileName; false (File nil) when there is none or FileName is empty.
    virtual bool FindFile(const std::string& fileName, IPtr<ILangsFile>& file) = 0;
    virtual bool TryFindFile(const std::string& fileName, IPtr<ILangsFile>& file) = 0;
    // P is compared with the live models' objects; it is never read.
    virtual bool TryGetLiveFile(const void* p, IPtr<ILangsFile>& file) = 0;
    virtual bool IsLiveFile(const void* p) = 0;
    virtual bool IsLiveFileIntf(const IPtr<ILangsFile>& file) = 0;
    // The cached models in their order, a snapshot.
    virtual TLangsFileArray GetAllFiles() = 0;
    // The map stays the model's.
    virtual bool GetFileSourceMap(const std::string& fileName, TCustomSourceMap*& map) = 0;
    // The text a parse of File reads: its editor's (on the main thread) when an editor holds it and
    // a provider is installed, else the file on disk (empty when missing). From another thread the
    // provider's call waits at most TextProviderTimeoutMs for the main thread; false then, and
    // false when the provider has no text.
    virtual bool GetFileText(const IPtr<ILangsFile>& file, TThread* checker, std::string& text) = 0;
    virtual void CheckFileLibraries(const IPtr<ILangsFile>& file, bool force) = 0;
    // Marks models for a new parse: Full with the full mark (SetModified), else the change mark.
    virtual void InvalidateAllFiles(bool full) = 0;
    // Models whose items link File and whose name matches one of the ','-separated masks.
    virtual void InvalidateFilesLinkingTo(const IPtr<ILangsFile>& file, const std::string& masks, bool full) = 0;
    // Models of FileType whose host kind is 0 or HostKind (and with OnlyInProject, in the project).
    virtual void InvalidateFilesOfType(uint8_t fileType, uint8_t hostKind, bool full, bool onlyInProject) = 0;
    virtual bool GetActiveFile(IPtr<ILangsFile>& file) = 0;
    virtual bool GetActiveFileItems(IPtr<ILangsFileItems>& items) = 0;

    // Links the file FileName into FromItems (File: its model, nil when nothing was linked; the
    // result tells which). With LinkItems FromItems also gets the links of File's items; unless
    // NoParse File is parsed when it needs it; with WithLibs File gets FromItems' library files.
    // Never raises.
    virtual bool LoadLinkedFile(const std::string& fileName, const IPtr<ILangsFileItems>& fromItems,
                                IPtr<ILangsFile>& file, bool linkItems, bool noParse, bool withLibs) = 0;
    // Links the definition files of the host of Items' file (fill flags: bit 2 skips).
    virtual void LinkHostLibraryFiles(const IPtr<ILangsFileItems>& items, uint32_t flags) = 0;
    // The first queued model that still asks for a recheck (state bit 1 or 2); the others are dropped.
    virtual bool PopRecheckFile(IPtr<ILangsFile>& file) = 0;
    virtual bool HasRecheckFiles() = 0;
    virtual void ClearRecheckQueue() = 0;
};

// The installed cache, or nil.
ILangsFilesList* GetLangsFilesIntf();
void SetLangsFilesIntf(ILangsFilesList* list);

}  // namespace orvik
