// The element type names of HTML tags and the project-wide index of element ids: which element
// type each id of the project's parsed pages declares. Thread-safe: parse threads fill it, the
// main thread reads it.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;

// "HTML" + interface + "Element" for a tag (td gives HTMLTdElement, h3 HTMLHeadingElement); a name
// with ":" gives "HTMLElement"; empty for an empty name.
void GetHtmlElementTypeName(const std::string& tagName, std::string& typeName);

struct TElementByIdRec {
    std::string TypeName;
    int32_t FileNumber = 0;
};

struct TElementByIdFileRec {
    IPtr<ILangsFile> File;
    double FileAge = 0;
};

class TElementByIdList {
public:
    TElementByIdList();
    ~TElementByIdList();
    TElementByIdList(const TElementByIdList&) = delete;
    TElementByIdList& operator=(const TElementByIdList&) = delete;

    // Records the file (once) and adds Id with TypeName.
    void AddId(const IPtr<ILangsFile>& file, const std::string& id, const std::string& typeName);
    // A known file: its date is refreshed and its ids are deleted.
    void RemoveFile(const std::string& fileName);
    // Puts a file model on the list of those waiting for ids (once).
    void WatchFile(const IPtr<ILangsFile>& file);
    bool FindFile(const std::string& fileName, TElementByIdFileRec& rec);
    bool FindId(const std::string& id, TElementByIdRec& rec);
    std::vector<std::string> GetIds();
    int32_t Count();
    bool IsWaiting(const IPtr<ILangsFile>& file);
    int32_t HeldCount();

    // A project is closing: ids, file records and the waiting list are emptied (the held models stay).
    void ProjectClosing();
    // A project opened: the ids of held HTML models flagged 0x10 and 0x80 are added again.
    void ProjectOpened();
    // A file's fill state changed; state 1 takes it off the waiting list.
    void FillStateChanged(const IPtr<ILangsFile>& file, uint8_t state);

    // Handlers for the project events (17 closing, 20 opened) and the code model's fill-state event.
    void RegisterEvents();
    void UnregisterEvents();

private:
    int32_t FileNumberLocked(const IPtr<ILangsFile>& file);
    void AddIdLocked(const IPtr<ILangsFile>& file, const std::string& id, const std::string& typeName);

    std::recursive_mutex FLock;
    std::vector<std::pair<std::string, TElementByIdRec>> FIds;        // sorted by id
    std::vector<std::pair<std::string, TElementByIdFileRec>> FFiles;  // sorted by file name; number = order added
    std::vector<std::string> FFileNumbers;                            // file name of each number
    std::vector<IPtr<ILangsFile>> FHeld;
    std::vector<IPtr<ILangsFile>> FWaiting;
    bool FRegistered = false;
};

// The index made by the markup start-up; nil before it and after its end.
TElementByIdList* GetElementByIdList();
void SetElementByIdList(TElementByIdList* list);

}  // namespace orvik
