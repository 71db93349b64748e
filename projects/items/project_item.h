// The project tree: the item base (the project is its root), folders and files of the disk,
// virtual folders, their registry by class name, and the automatic directory items kept in step
// with the disk. Images are indexes into one of two lists that the window supplies through hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace orvik {

class TJSONConfig;
class IProjectMenu;
class TCustomProjectItem;

// Item flags, as bits of their ordinals.
enum : uint8_t {
    ifLoading = 1 << 0,
    ifAutoAdded = 1 << 1,
    ifChildrenNotSaved = 1 << 2,
    ifNotSaved = 1 << 3,
    ifNoHint = 1 << 4,
};

// The two image lists an item draws from.
enum class TItemImages { None, MainWindow, ShellIcons };

// What the window supplies for item images: the index of a named bitmap ("FOLDER_0", "FOLDER_1")
// in its image list, the shell's icon index of a file, an action's image. Unset: -1.
struct TProjectItemImageHooks {
    std::function<int(const std::string& resource)> Bitmap;
    std::function<int(const std::string& path)> FileIcon;
    // The image index of the window's action of that name (the project's own image).
    std::function<int(const std::string& actionName)> ActionImage;
};
TProjectItemImageHooks& ProjectItemImageHooks();

// Reported by a directory pass: Kind 1 added, 2 removed; Stop ends the pass.
using TUpdateChildrenCallback = std::function<void(TCustomProjectItem* item, int kind, bool& stop)>;

class TCustomProjectItem {
public:
    // Constructor of a class of the registry: (parent, path or name).
    using TItemClass = std::unique_ptr<TCustomProjectItem> (*)(TCustomProjectItem* parent, const std::string& name);

    TCustomProjectItem(TCustomProjectItem* parent, const std::string& name);
    virtual ~TCustomProjectItem();
    TCustomProjectItem(const TCustomProjectItem&) = delete;
    TCustomProjectItem& operator=(const TCustomProjectItem&) = delete;

    virtual void SetName(const std::string& value);
    virtual std::string GetPath() { return std::string(); }
    virtual int GetImageIndex() { return -1; }
    virtual TItemImages GetImages() { return TItemImages::None; }
    virtual void SaveToConfig(TJSONConfig& config);
    virtual void LoadFromConfig(TJSONConfig& config);
    virtual bool MatchesPath(const std::string& path) { return false; }
    virtual bool UpdateChildren(const TUpdateChildrenCallback& callback);
    // Takes Item (appended); events and modification as the flags say.
    virtual void AddChild(std::unique_ptr<TCustomProjectItem> item);
    // Event 29 with Item, then Item is freed.
    virtual void RemoveChild(TCustomProjectItem* item);
    virtual bool Exists() { return true; }
    virtual int LoadChildren() { return 0; }
    virtual bool GetFiles(std::vector<std::string>& list, const std::string& masks, bool append);
    virtual void BuildItemMenu(IProjectMenu& menu) {}
    virtual void BuildAddMenu(IProjectMenu& menu) {}
    // The class name in the registry ("" for classes that are not saved).
    virtual std::string ClassName() const { return std::string(); }

    // A pre-order walk; each node's result is handed to its children.
    void* ForEach(void* data, const std::function<void*(void* data, TCustomProjectItem* item)>& callback);
    void SetModified(bool value);
    TCustomProjectItem* GetChild(int index) const { return FChildren[size_t(index)].get(); }
    int ChildCount() const { return int(FChildren.size()); }
    int IndexOfChild(const TCustomProjectItem* item) const;
    bool HasChildrenNow() const { return HasChildren || !FChildren.empty(); }
    std::string GetHintPath();
    // A child of ItemClass (the exact class, or a descendant when allowed) whose MatchesPath holds.
    template <class C>
    bool FindChildOfClass(bool allowDescendants, const std::string& path);
    void SaveItems(TJSONConfig& config);
    void LoadItems(TJSONConfig& config);
    bool HasFlag(uint8_t flag) const { return (Flags & flag) != 0; }
    // The root of the tree.
    TCustomProjectItem* Root();
    // Frees every child (no events).
    void ClearChildren() { FChildren.clear(); }

    bool HasChildren = false;
    bool Modified = false;
    std::string Name;
    std::function<void(TCustomProjectItem* sender)> OnActivate;
    TCustomProjectItem* Parent = nullptr;
    bool FixedName = true;
    int32_t ScanStamp = 0;
    int32_t SortOrder = 2147483647;
    bool Included = true;
    uint8_t Flags = 0;

protected:
    std::vector<std::unique_ptr<TCustomProjectItem>> FChildren;
    friend class TFileSysDirItem;
};

class TFileSysDirItem : public TCustomProjectItem {
public:
    TFileSysDirItem(TCustomProjectItem* parent, const std::string& path);
    std::string GetPath() override { return Path; }
    int GetImageIndex() override;
    TItemImages GetImages() override { return TItemImages::MainWindow; }
    void SaveToConfig(TJSONConfig& config) override;
    void LoadFromConfig(TJSONConfig& config) override;
    bool MatchesPath(const std::string& path) override;
    bool UpdateChildren(const TUpdateChildrenCallback& callback) override;
    void AddChild(std::unique_ptr<TCustomProjectItem> item) override;
    void RemoveChild(TCustomProjectItem* item) override;
    bool Exists() override;
    int LoadChildren() override;
    bool GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) override;
    void BuildItemMenu(IProjectMenu& menu) override;
    void BuildAddMenu(IProjectMenu& menu) override;
    std::string ClassName() const override { return "dir"; }
    void SetPath(const std::string& value);

    // Adds the direct entries of Dir not matching the ","-separated masks as automatic items of
    // Parent; the pass's stamp.
    static int32_t AddDirectoryItems(TCustomProjectItem* parent, const std::string& dir, const std::string& excludeMasks);
    // Brings the automatic items of Item in step with Dir (reported through Callback, else applied).
    static bool UpdateDirChildren(TCustomProjectItem* item, const std::string& dir, const TUpdateChildrenCallback& callback,
                                  const std::string& excludeMasks, int32_t stamp);

    std::string Path;
    bool ChildrenLoaded = false;
    bool Outside = false;
    bool PathHasEnvVars = false;
};

class TFileSysFileItem : public TCustomProjectItem {
public:
    TFileSysFileItem(TCustomProjectItem* parent, const std::string& path);
    std::string GetPath() override { return Path; }
    int GetImageIndex() override;
    TItemImages GetImages() override { return TItemImages::ShellIcons; }
    void SaveToConfig(TJSONConfig& config) override;
    void LoadFromConfig(TJSONConfig& config) override;
    bool MatchesPath(const std::string& path) override;
    bool Exists() override;
    bool GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) override;
    void BuildItemMenu(IProjectMenu& menu) override;
    std::string ClassName() const override { return "file"; }
    void SetPath(const std::string& value);

    std::string Path;
    int ImageIndex = -1;
    bool PathHasEnvVars = false;
};

class TVirtualFolderItem : public TCustomProjectItem {
public:
    TVirtualFolderItem(TCustomProjectItem* parent, const std::string& name);
    int GetImageIndex() override;
    TItemImages GetImages() override { return TItemImages::MainWindow; }
    void SaveToConfig(TJSONConfig& config) override;
    bool MatchesPath(const std::string& path) override;
    bool GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) override;
    void BuildAddMenu(IProjectMenu& menu) override;
    std::string ClassName() const override { return "vfolder"; }
};

// The registry of item classes by name; an empty Name registers nothing.
void RegisterProjectItemClass(TCustomProjectItem::TItemClass cls, const std::string& name);
bool FindProjectItemClass(const std::string& name, TCustomProjectItem::TItemClass& cls);
// "vfolder", "dir" and "file".
void RegisterStandardProjectItemClasses();

// Path with the folder of "ProjectDir" or "AppDir" (these first), else of another variable,
// written as its reference; true when one fitted.
bool CollapseProjectPath(const std::string& path, std::string& result);

// Opens a folder in the desktop's file manager (the "Open In Explorer" item); unset: nothing.
std::function<void(const std::string& path)>& OpenInExplorerHook();

template <class C>
bool TCustomProjectItem::FindChildOfClass(bool allowDescendants, const std::string& path) {
    for (const auto& child : FChildren) {
        TCustomProjectItem* c = child.get();
        bool fits = allowDescendants ? dynamic_cast<C*>(c) != nullptr : typeid(*c) == typeid(C);
        if (fits && c->MatchesPath(path)) return true;
    }
    return false;
}

}  // namespace orvik
