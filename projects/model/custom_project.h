// The project: the root of the item tree, its JSON file (reading, saving, auto-save), opening and
// closing as the one active project with the project events, tree locks, plug-ins and type, and the
// project class object whose class operations and constructor open projects.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/registries/project_hooks.h"
#include "projects/items/project_item.h"
#include "projects/types/project_types.h"

namespace orvik {

class TCustomProjectClass;
class TCustomChildFrame;

enum : uint8_t { psOpening = 1, psNew = 2 };

// Time, size and inode of a file as last read or written (all 0: none).
struct TFileDiskStamp {
    int64_t MTimeNs = 0;
    int64_t Size = -1;
    uint64_t Inode = 0;
    static TFileDiskStamp Of(const std::string& fileName);
    bool operator==(const TFileDiskStamp&) const = default;
};

class TCustomProject : public TCustomProjectItem, public TProjectBase {
public:
    explicit TCustomProject(const std::string& fileName);
    ~TCustomProject() override;

    // ---- items ----
    std::string GetPath() override { return HasWorkingDir ? WorkingDir : FileName; }
    void SaveToConfig(TJSONConfig& config) override;
    void LoadFromConfig(TJSONConfig& config) override;
    bool UpdateChildren(const TUpdateChildrenCallback& callback) override;
    bool GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) override;
    void BuildItemMenu(IProjectMenu& menu) override;
    void BuildAddMenu(IProjectMenu& menu) override;

    // ---- what the layers below ask ----
    std::string GetFileName() override { return GetPath(); }
    void SetModified(bool value) override { TCustomProjectItem::SetModified(value); }
    bool IsBusy() override { return (State & psOpening) != 0; }

    // ---- the project's own operations ----
    virtual void Opened() {}
    virtual bool CanClose() { return true; }
    virtual void DocumentSaved(TCustomChildFrame* frame) {}
    virtual void DocumentReloaded(TCustomChildFrame* frame) {}
    virtual std::unique_ptr<TCustomProjectItem> CreateDirItem(TCustomProjectItem* parent, const std::string& path);
    virtual std::unique_ptr<TCustomProjectItem> CreateFileItem(TCustomProjectItem* parent, const std::string& path);
    virtual void BuildProjectMenu(IProjectMenu& menu, TCustomProjectItem* item);
    virtual bool FileExists(const std::string& path, bool reportError);
    virtual bool DirExists(const std::string& path, bool reportError);
    // The class object that made the project.
    TCustomProjectClass& ProjectClass() const { return *FClass; }

    bool Close(bool force, bool forceSave);
    // Writes the project file when modified or forced. Never writes a file that could not be read,
    // one of a newer format, or (Explicit False) one changed on disk since it was read or written.
    bool Save(bool force, bool explicitSave = false);
    // Writes the current state under FileName (the default extension added) and works on there.
    bool SaveAs(const std::string& fileName);
    std::vector<std::string> GetFolders() override;
    std::string GetTypeName();
    void SetTypeName(const std::string& name);
    void SetWorkingDir(const std::string& dir);
    void SetShowDirItems(bool value);
    // 0 turns auto-save off.
    void SetAutoSave(int32_t intervalMs);
    TCustomProjectItem* GetSelectedItem() { return SelectedItem ? SelectedItem : this; }
    void SetSelectedItem(TCustomProjectItem* item) { SelectedItem = item; }
    // Removes Item through its parent; the selection moves to the parent when it was Item or below.
    void RemoveItem(TCustomProjectItem* item);

    // ---- tree locks ----
    bool BeginLockTree();
    void EndLockTree();
    int LockTreeCount() const { return FLockTreeCount.load(); }
    void BeginUpdateTreeProject();
    void EndUpdateTreeProject();
    int UpdateTreeCount() const { return FUpdateTreeCount.load(); }

    // ---- plug-ins ----
    int PluginCount() const { return int(Plugins.size()); }
    TCustomProjectPlugin* GetPlugin(int index) const { return Plugins[size_t(index)].get(); }
    void AddPlugin(std::unique_ptr<TCustomProjectPlugin> plugin);
    TCustomProjectPlugin* AddPluginByName(const std::string& name, bool persist);
    TCustomProjectPlugin* AddPluginClass(const TProjectPluginClass& pluginClass, bool persist);
    // Detaches Plugin and hands it to the caller.
    std::unique_ptr<TCustomProjectPlugin> RemovePlugin(TCustomProjectPlugin* plugin);
    // The first plug-in of exactly that class (not a descendant).
    TCustomProjectPlugin* FindPlugin(const std::type_info& pluginClass);
    bool HasPlugin(const std::type_info& pluginClass) { return FindPlugin(pluginClass) != nullptr; }
    TCustomProjectPlugin* FindPluginByName(const std::string& name);

    // ---- state ----
    int32_t AutoSaveInterval = 0;
    std::string FileName;
    uint8_t State = 0;
    TCustomProjectItem* SelectedItem = nullptr;
    bool ShowDirItems = false;
    std::string ExcludeMask;
    bool Closed = false;
    std::vector<std::unique_ptr<TCustomProjectPlugin>> Plugins;
    std::string WorkingDir;
    TJSONConfig* Config = nullptr;
    std::string RealWorkingDir;
    int32_t AutoSaveElapsed = 0;
    bool HasWorkingDir = false;
    // The file could not be read, or is of a newer format: it is never written.
    bool ReadFailed = false;
    bool NewerFormat = false;
    // The file as last read or written; a differing file on disk was changed outside.
    TFileDiskStamp DiskStamp;

    // Test support: the wait of BeginLockTree (60000 ms).
    static uint32_t& LockTreeTimeoutMs();

protected:
    friend class TCustomProjectClass;
    friend class TOrvikProjectClass;
    void RunSourceFolderRule();
    void RegisterOpenHandlers();
    void UnregisterOpenHandlers();
    void OnFilesChanged(void* data);
    // The application timer's ticks (Ticks of them), on the main thread.
    void OnTimerTick(int ticks);
    bool WriteFile(const std::string& fileName);
    void LoadOpenedFiles(TJSONConfig& config);
    void SaveOpenedFiles(TJSONConfig& config);

    std::atomic<int32_t> FLockTreeCount{0};
    std::atomic<int32_t> FUpdateTreeCount{0};
    std::unique_ptr<TCustomProjectType> ProjectType;
    TCustomProjectClass* FClass = nullptr;
    bool FOutsideChangeReported = false;
    bool FOpenHandlers = false;
};

// The project class: the class operations and the constructor. The project class variable holds
// one; it starts as the base class and the main window sets the program's own.
class TCustomProjectClass {
public:
    virtual ~TCustomProjectClass() = default;
    virtual bool CanOpen(const std::string& fileName, bool isNew) { return true; }
    virtual std::shared_ptr<TCustomProject> Create(const std::string& fileName);
    virtual std::string GetDefaultExt() { return ".prj"; }
    std::string GetFileFilter();
    virtual std::string GetDefaultContent() { return "{}"; }
    virtual bool GetProjectsDirs(std::vector<std::string>& list);
    virtual bool SetProjectsDirs(const std::vector<std::string>& list);
    virtual bool AddProjectsDir(const std::string& dir);
    virtual std::string GetDefaultProjectFileName();
    virtual bool OpenDefaultProject();
    virtual bool CreateProjectFile(const std::string& fileName, const std::string& templ, bool openIt);
    // Opens FileName as the active project (see the project model's opening rules).
    bool Open(const std::string& fileName, const std::string& workingDir, bool isNew);
};

// The project class variable (never null).
TCustomProjectClass& GetProjectClass();
void SetProjectClass(std::shared_ptr<TCustomProjectClass> cls);

// The active project as the full class; null when none.
std::shared_ptr<TCustomProject> GetActiveCustomProject();
bool OpenProjectFile(const std::string& fileName, const std::string& workingDir = std::string());
bool CreateProjectFileByClass(const std::string& fileName, const std::string& templ, bool openIt);
bool SaveProjectAs(const std::string& fileName);
// Closes and frees the active project (the end of the program).
void FreeActiveProject();
// "-newProject" as read at start (consumed by the first opening).
void ReadNewProjectSwitch();

// The modal "Save As" a refused explicit save offers; the window installs it. Unset: nothing.
std::function<void()>& ProjectSaveAsDialogHook();

// Starts a background children update of the project after a change on disk (the scanning module
// installs it); unset: nothing.
std::function<void(TCustomProject*)>& ChildrenUpdateStartHook();
// The stamp of the working folder's automatic items.
int32_t& DirItemsStamp();

// The messages of the project model.
inline constexpr const char* rsProjectOpen = "Project open - %s";
inline constexpr const char* rsCannotReadFile = "Cannot read file \"%s\"";
inline constexpr const char* rsCannotSaveFile = "Cannot save file \"%s\"";
inline constexpr const char* rsProjectOpenFailed = "TCustomProject.Open";
inline constexpr const char* rsLockTreeUpdate = "TCustomProject.BeginUpdateTreeProject: FLockTreeCount > 0";

}  // namespace orvik
