// The model of one source file: its name, type, language and host, its state flags, its current
// item store and the swap of a freshly filled store; the list of live models, the file-state event,
// the file lookup and the portable names of files.
#pragma once

#include "foundation/core/base.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class ILangsFileItems;
class ILangsFileHelper;
class IJsonObject;
class IJsonArray;
class TILangsFile;
class TCustomSourceMap;
class TThread;
class ILangsFile;

// A file model's state, announced by the file-state event as it is entered (a byte).
enum class TLangsFileState : uint8_t {
    Ready = 0,             // construction ended (not announced)
    Constructing = 1,      // construction began: SetFileType announces nothing yet
    NewItems = 2,          // SetNewItems received a filled store (on the calling thread)
    ItemsSwapped = 3,      // ApplyNewItems swapped the store in (on the main thread)
    FileTypeChanged = 4,   // posted to the main thread
    OnlyInternalRefs = 5,  // only the code model's own references remain: its caches may let go
};

// Names the module an item comes from: (File, OwnerName, MemberName) -> module name.
using TModuleNameResolver = std::string (*)(const IPtr<class ILangsFile>& file, const std::string& ownerName,
                                            const std::string& memberName);

// The properties of a file, guarded by the file's lock (Lock/Unlock hand it out for several changes).
struct TLangsFileInfo {
    bool Parsing = false;
    bool Modified = false;
    TILangsFile* Owner = nullptr;
    std::string FileName;
    uint8_t FileType = 0;
    uint8_t HighlighterKind = 0;
    std::string FileExt;
    uint8_t HostKind = 0;
    bool Definition = false;
    bool LibraryDefinition = false;
    std::string SourceMapFile;
    std::unique_ptr<TCustomSourceMap> SourceMap;
    bool Changed = false;
    bool FillFailed = false;
    uint32_t Flags = 0;
    std::string LanguageId;
    int64_t Version = 0;
    int32_t DefinitionPriority = 0;
    void* DataObject = nullptr;
    std::string Id;
    bool FileExists = false;
    bool HostKindFromMask = false;
    std::string UserText;
    std::string LibName;
    TModuleNameResolver ModuleNameResolver = nullptr;
    double FillTime = 0;
    // Kept for the parsed-file cache: the code explorer's layout of the file (text and number, -1
    // for none), whether the cache loaded the file's state, and the model whose fill made this
    // one wait (cleared when the batch of parses ends).
    std::string LayoutText;
    int32_t LayoutNumber = -1;
    bool Loaded = false;
    IPtr<ILangsFile> ReparseCause;
    // A definition file filled from an object database: the database's prefix and the help callback
    // that answers help for its items (ObjectName, MemberName -> Text).
    std::string DatabasePrefix;
    void (*HelpCallback)(const IPtr<ILangsFile>& file, const std::string& objectName, const std::string& memberName,
                         std::string& text) = nullptr;

    TLangsFileInfo();
    ~TLangsFileInfo();
};

class ILangsFile : public virtual IInterface {
public:
    virtual void GetAttachment(IPtr<IInterface>& value) = 0;
    virtual TLangsFileState GetState() = 0;
    virtual void GetFileHelper(IPtr<ILangsFileHelper>& helper) = 0;
    virtual void GetSettings(IPtr<IJsonObject>& settings) = 0;
    virtual std::string GetLanguageId() = 0;
    virtual int64_t GetVersion() = 0;
    virtual bool GetModified() = 0;
    virtual TILangsFile* GetObject() = 0;
    virtual std::string GetUserText() = 0;
    // When the items were last filled (days, as file times); 0 while Changed is set.
    virtual double GetFillTime() = 0;
    virtual std::string GetFileExt() = 0;
    virtual void GetItems(IPtr<ILangsFileItems>& items) = 0;
    virtual std::string GetFileName() = 0;
    virtual uint8_t GetFileType() = 0;
    virtual void* GetDataObject() = 0;
    // Decimal text of a process-wide number that no other model ever gets.
    virtual std::string GetId() = 0;
    virtual std::string GetLibName() = 0;
    virtual uint8_t GetHighlighterKind() = 0;
    virtual uint8_t GetHostKind() = 0;
    virtual bool GetHostKindFromMask() = 0;
    virtual bool GetFileExists() = 0;
    virtual bool GetParsing() = 0;
    virtual bool GetDefinition() = 0;
    virtual bool GetLibraryDefinition() = 0;
    virtual bool IsHostKindFixed() = 0;
    virtual bool IsOutdated() = 0;
    virtual bool GetChanged() = 0;
    virtual TModuleNameResolver GetModuleNameResolver() = 0;
    // 90 for a definition file, 80 for a library definition file, 0 otherwise (callers may store others).
    virtual int32_t GetDefinitionPriority() = 0;
    virtual std::string GetSourceMapFile() = 0;
    virtual bool HasFlag(uint8_t bit) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual void SetAttachment(const IPtr<IInterface>& value) = 0;
    virtual void SetUserText(const std::string& value) = 0;
    virtual void SetFillTime(double value) = 0;
    virtual void SetFileName(const std::string& value) = 0;
    virtual void SetFileType(uint8_t value) = 0;
    virtual void SetLibName(const std::string& value) = 0;
    virtual void SetHighlighterKind(uint8_t value) = 0;
    virtual void SetHostKind(uint8_t value) = 0;
    virtual void SetHostKindFromMask(bool value) = 0;
    virtual void SetParsing(bool value) = 0;
    virtual void SetDefinition(bool value) = 0;
    virtual void SetLibraryDefinition(bool value) = 0;
    virtual void SetChanged(bool value) = 0;
    virtual void SetSettings(const IPtr<IJsonObject>& value) = 0;
    virtual void SetLanguageId(const std::string& value) = 0;
    virtual void SetVersion(int64_t value) = 0;
    virtual void SetModified(bool value) = 0;
    virtual void SetModuleNameResolver(TModuleNameResolver value) = 0;
    virtual void SetDefinitionPriority(int32_t value) = 0;
    virtual void SetSourceMapFile(const std::string& value) = 0;
    virtual void SetFlag(uint8_t bit, bool value) = 0;
    virtual void SetFlags(uint32_t value) = 0;
    virtual int32_t AddInternalRef() = 0;
    virtual int32_t ReleaseInternalRef() = 0;
    // Enters the file's lock and hands out its record; every Lock needs an Unlock.
    virtual TLangsFileInfo& Lock() = 0;
    virtual void Unlock() = 0;
    // Hands over a filled store. A worker passes its thread object, so that the swap runs on the main
    // thread through that thread's Synchronize; without it the store waits for a later call.
    virtual void SetNewItems(const IPtr<ILangsFileItems>& items, TThread* thread) = 0;
    virtual bool GetSourceMap(TCustomSourceMap*& map) = 0;
    virtual bool HasSourceMap() = 0;
    virtual bool IsModuleItem(int32_t& index) = 0;
    virtual bool GetItemModule(int32_t index, std::string& moduleName, std::string& libName) = 0;
    // Language-server texts (one JSON object, no spaces; with WithKey preceded by its member name).
    virtual void GetDocumentJson(bool withKey, std::string& json) = 0;
    virtual void GetDocumentIdJson(bool withKey, std::string& json) = 0;
    virtual void GetPositionJson(int32_t line, int32_t character, std::string& json, bool withKey) = 0;
    virtual void ChangeFlags(uint32_t mask, bool value) = 0;
};

// The file's record under its lock for as long as the scope lives.
class TLockedFile {
public:
    explicit TLockedFile(const IPtr<ILangsFile>& file) : FFile(file), Info(file->Lock()) {}
    ~TLockedFile() { FFile->Unlock(); }
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

private:
    IPtr<ILangsFile> FFile;

public:
    TLangsFileInfo& Info;
};

class TILangsFile : public TInterfacedObject, public virtual ILangsFile {
public:
    // A model of FileName. HighlighterKind >= 0 replaces the kind that the file type gives.
    static IPtr<ILangsFile> Create(const std::string& fileName, int highlighterKind = -1);
    ~TILangsFile() override;

    // Announces state 5 when only the code model's caches still hold the file.
    int Release() noexcept override;
    // Adds a reference unless the count already reached 0.
    bool TryAddRef() noexcept;

    void GetAttachment(IPtr<IInterface>& value) override;
    TLangsFileState GetState() override;
    void GetFileHelper(IPtr<ILangsFileHelper>& helper) override;
    void GetSettings(IPtr<IJsonObject>& settings) override;
    std::string GetLanguageId() override;
    int64_t GetVersion() override;
    bool GetModified() override;
    TILangsFile* GetObject() override { return this; }
    std::string GetUserText() override;
    double GetFillTime() override;
    std::string GetFileExt() override;
    void GetItems(IPtr<ILangsFileItems>& items) override;
    std::string GetFileName() override;
    uint8_t GetFileType() override;
    void* GetDataObject() override;
    std::string GetId() override;
    std::string GetLibName() override;
    uint8_t GetHighlighterKind() override;
    uint8_t GetHostKind() override;
    bool GetHostKindFromMask() override;
    bool GetFileExists() override;
    bool GetParsing() override;
    bool GetDefinition() override;
    bool GetLibraryDefinition() override;
    bool IsHostKindFixed() override;
    bool IsOutdated() override;
    bool GetChanged() override;
    TModuleNameResolver GetModuleNameResolver() override;
    int32_t GetDefinitionPriority() override;
    std::string GetSourceMapFile() override;
    bool HasFlag(uint8_t bit) override;
    uint32_t GetFlags() override;
    void SetAttachment(const IPtr<IInterface>& value) override;
    void SetUserText(const std::string& value) override;
    void SetFillTime(double value) override;
    void SetFileName(const std::string& value) override;
    void SetFileType(uint8_t value) override;
    void SetLibName(const std::string& value) override;
    void SetHighlighterKind(uint8_t value) override;
    void SetHostKind(uint8_t value) override;
    void SetHostKindFromMask(bool value) override;
    void SetParsing(bool value) override;
    void SetDefinition(bool value) override;
    void SetLibraryDefinition(bool value) override;
    void SetChanged(bool value) override;
    void SetSettings(const IPtr<IJsonObject>& value) override;
    void SetLanguageId(const std::string& value) override;
    void SetVersion(int64_t value) override;
    void SetModified(bool value) override;
    void SetModuleNameResolver(TModuleNameResolver value) override;
    void SetDefinitionPriority(int32_t value) override;
    void SetSourceMapFile(const std::string& value) override;
    void SetFlag(uint8_t bit, bool value) override;
    void SetFlags(uint32_t value) override;
    int32_t AddInternalRef() override;
    int32_t ReleaseInternalRef() override;
    TLangsFileInfo& Lock() override;
    void Unlock() override;
    void SetNewItems(const IPtr<ILangsFileItems>& items, TThread* thread) override;
    bool GetSourceMap(TCustomSourceMap*& map) override;
    bool HasSourceMap() override;
    bool IsModuleItem(int32_t& index) override;
    bool GetItemModule(int32_t index, std::string& moduleName, std::string& libName) override;
    void GetDocumentJson(bool withKey, std::string& json) override;
    void GetDocumentIdJson(bool withKey, std::string& json) override;
    void GetPositionJson(int32_t line, int32_t character, std::string& json, bool withKey) override;
    void ChangeFlags(uint32_t mask, bool value) override;

    // State := Value, then the file-state event is fired at once or posted to the hub's thread.
    void SetState(TLangsFileState value, bool post);
    // The step of SetNewItems that runs on the main thread.
    void ApplyNewItems();
    // The store that lookups into this file use; nil means the file's Items.
    void SetActiveItems(const IPtr<ILangsFileItems>& items);
    void GetActiveItems(IPtr<ILangsFileItems>& items);
    // Nil means the shared default helper.
    void SetFileHelper(const IPtr<ILangsFileHelper>& helper);
    void SetFillFailed(bool value);
    bool GetFillFailed();

    // Installs a store as the current items without the swap's steps (set-up of tests and tools).
    void SetItemsDirect(const IPtr<ILangsFileItems>& items);
    // Lets the current store go now: it forgets its file and the file holds an empty store.
    void Close();

    // A handle that does not keep the file alive; stores use it to name their file.
    class TWeak {
    public:
        TWeak() = default;
        explicit TWeak(const IPtr<ILangsFile>& file);
        // The file while it lives; nil once it is being destroyed.
        IPtr<ILangsFile> Get() const;
        void Reset() { FAnchor.reset(); }

    private:
        friend class TILangsFile;
        struct TAnchor {
            std::mutex Lock;
            TILangsFile* File = nullptr;
        };
        std::shared_ptr<TAnchor> FAnchor;
    };

private:
    TILangsFile();
    void Init(const std::string& fileName, int highlighterKind);
    // The operations on the record (the caller holds the lock).
    void DoSetFileName(const std::string& value);
    void DoSetFileType(uint8_t value);
    void DoSetHostKind(uint8_t value);
    void DoSetDefinition(bool value);
    void DoSetModified(bool value);
    void DoSetChanged(bool value);
    void PostState(TLangsFileState value);

    TLangsFileInfo FInfo;
    IPtr<ILangsFileItems> FItems;
    mutable std::recursive_mutex FLock;
    std::atomic<TLangsFileState> FState{TLangsFileState::Constructing};
    std::atomic<int32_t> FInternalRefs{0};
    std::atomic<bool> FAnnouncingLast{false};
    IPtr<IInterface> FAttachment;
    IPtr<ILangsFileHelper> FFileHelper;
    IPtr<ILangsFileItems> FActiveItems;
    IPtr<ILangsFileItems> FPendingItems;
    IPtr<IJsonArray> FSettingsHolder;
    IPtr<IJsonObject> FSettings;
    std::shared_ptr<TWeak::TAnchor> FAnchor;
};

// What the file-state event carries: the file (valid while the handlers run; a handler that keeps
// it takes its own reference) and the state it announces.
struct TLangsFileStateData {
    ILangsFile* File = nullptr;
    TLangsFileState State = TLangsFileState::Ready;
};

// Every model alive now, taken under the list's lock.
std::vector<IPtr<ILangsFile>> GetAllFileModels();
bool IsFileModelAlive(const void* obj);
// The live model whose Id is Id; false (File nil) when none.
bool FindLiveFileById(const std::string& id, IPtr<ILangsFile>& file);

// Finds or loads the model of a file name; installed by the parsed-file cache. Flag non-zero: makes
// and registers an empty model when none is cached.
using TFindFileHook = std::function<bool(const std::string& name, IPtr<ILangsFile>& file, uint8_t flag)>;
extern TFindFileHook FindFileHook;

// The thread object of the running definitions checker, or nil; set and read under the
// shared-variable lock.
TThread* GetCheckDefsThread();
void SetCheckDefsThread(TThread* thread);

// The model of Name: under the active project's folder, in the host folders of HostKind, or (an
// absolute name) as it stands; the hook decides.
bool FindFileModel(const std::string& name, IPtr<ILangsFile>& file, uint8_t flag, uint8_t hostKind);
// The name by which stored texts refer to File.
void GetFilePortableName(const IPtr<ILangsFile>& file, std::string& name);

// Identities of models and stores: never reused in a process.
uint64_t NewCodeModelId();

}  // namespace orvik
