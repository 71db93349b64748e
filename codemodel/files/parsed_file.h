// The model of one source file, as far as the item store needs it today: its name, identity,
// language, host and flags, its current item store, the list of live models and the file lookup.
// The full model (fill swaps, states, source maps, language-server texts) completes this.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class ILangsFileItems;
class TILangsFile;

class ILangsFile : public virtual IInterface {
public:
    virtual TILangsFile* GetObject() = 0;
    virtual void GetItems(IPtr<ILangsFileItems>& items) = 0;
    virtual std::string GetFileName() = 0;
    virtual uint8_t GetFileType() = 0;
    virtual void* GetDataObject() = 0;
    // Decimal text of a process-wide number that no other model ever gets.
    virtual std::string GetId() = 0;
    virtual uint8_t GetHighlighterKind() = 0;
    virtual uint8_t GetHostKind() = 0;
    virtual bool GetFileExists() = 0;
    virtual bool GetParsing() = 0;
    virtual bool GetDefinition() = 0;
    virtual bool IsOutdated() = 0;
    virtual bool GetChanged() = 0;
    virtual int64_t GetVersion() = 0;
    virtual bool HasFlag(uint8_t bit) = 0;
    virtual uint32_t GetFlags() = 0;
    virtual void SetHighlighterKind(uint8_t value) = 0;
    virtual void SetHostKind(uint8_t value) = 0;
    virtual void SetParsing(bool value) = 0;
    virtual void SetDefinition(bool value) = 0;
    virtual void SetChanged(bool value) = 0;
    virtual void SetVersion(int64_t value) = 0;
    virtual void SetFlag(uint8_t bit, bool value) = 0;
    virtual void SetFlags(uint32_t value) = 0;
    virtual bool GetLibraryDefinition() = 0;
    virtual void SetLibraryDefinition(bool value) = 0;
    // 90 for a definition file, 80 for a library definition file, 0 otherwise (callers may store others).
    virtual int32_t GetDefinitionPriority() = 0;
    virtual void SetDefinitionPriority(int32_t value) = 0;
    // When the items were last filled (days, as file times); 0 while Changed is set.
    virtual double GetFillTime() = 0;
    virtual void SetFillTime(double value) = 0;
};

class TILangsFile : public TInterfacedObject, public virtual ILangsFile {
public:
    // A model named FileName, with an empty item store of its own.
    static IPtr<ILangsFile> Create(const std::string& fileName, uint8_t highlighterKind = 0);
    ~TILangsFile() override;

    TILangsFile* GetObject() override { return this; }
    void GetItems(IPtr<ILangsFileItems>& items) override;
    std::string GetFileName() override;
    uint8_t GetFileType() override;
    void* GetDataObject() override { return this; }
    std::string GetId() override { return FId; }
    uint8_t GetHighlighterKind() override;
    uint8_t GetHostKind() override;
    bool GetFileExists() override;
    bool GetParsing() override;
    bool GetDefinition() override;
    bool IsOutdated() override;
    bool GetChanged() override;
    int64_t GetVersion() override;
    bool HasFlag(uint8_t bit) override;
    uint32_t GetFlags() override;
    void SetHighlighterKind(uint8_t value) override;
    void SetHostKind(uint8_t value) override;
    void SetParsing(bool value) override;
    void SetDefinition(bool value) override;
    void SetChanged(bool value) override;
    void SetVersion(int64_t value) override;
    void SetFlag(uint8_t bit, bool value) override;
    void SetFlags(uint32_t value) override;
    bool GetLibraryDefinition() override;
    void SetLibraryDefinition(bool value) override;
    int32_t GetDefinitionPriority() override;
    void SetDefinitionPriority(int32_t value) override;
    double GetFillTime() override;
    void SetFillTime(double value) override;

    // Installs a store as the file's current items (the fill's swap does more).
    void SetItemsDirect(const IPtr<ILangsFileItems>& items);
    // Breaks the cycle between the model and its store: the store drops the file, the file its store.
    void Close();
    // Adds a reference unless the count already reached 0.
    bool TryAddRef() noexcept;

private:
    explicit TILangsFile(const std::string& fileName, uint8_t highlighterKind);

    mutable std::recursive_mutex FLock;
    std::string FId;
    std::string FFileName;
    uint8_t FFileType = 0;
    uint8_t FHighlighterKind = 0;
    uint8_t FHostKind = 0;
    bool FFileExists = false;
    bool FParsing = false;
    bool FDefinition = false;
    bool FLibraryDefinition = false;
    int32_t FDefinitionPriority = 0;
    double FFillTime = 0;
    bool FChanged = false;
    int64_t FVersion = 0;
    uint32_t FFlags = 0;
    IPtr<ILangsFileItems> FItems;
};

// Every model alive now, taken under the list's lock.
std::vector<IPtr<ILangsFile>> GetAllFileModels();
bool IsFileModelAlive(const void* obj);
// The live model whose Id is Id; false (File nil) when none.
bool FindLiveFileById(const std::string& id, IPtr<ILangsFile>& file);

// Finds or loads the model of a file name; installed by the parsed-file cache.
using TFindFileHook = std::function<bool(const std::string& name, IPtr<ILangsFile>& file, uint8_t flag)>;
extern TFindFileHook FindFileHook;

// The model of Name, under the active project's folder; the hook decides.
bool FindFileModel(const std::string& name, IPtr<ILangsFile>& file, uint8_t flag, uint8_t hostKind);
// The name by which stored texts refer to File.
void GetFilePortableName(const IPtr<ILangsFile>& file, std::string& name);

// Identities of models and stores: never reused in a process.
uint64_t NewCodeModelId();

}  // namespace orvik
