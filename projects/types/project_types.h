// Project types, plug-ins and wizards: the three registries by name and the three base classes.
// A type attaches the plug-in registered under its own name; plug-ins follow the project's life
// and keep their settings in the project file; a wizard writes the text of a new project file.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace orvik {

class TCustomProject;
class TJSONConfig;

class TCustomProjectType {
public:
    TCustomProjectType(const std::string& name, TCustomProject* project);
    virtual ~TCustomProjectType() = default;
    std::string Name;
    TCustomProject* Project = nullptr;
};

class TCustomProjectPlugin {
public:
    TCustomProjectPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    virtual ~TCustomProjectPlugin();
    TCustomProjectPlugin(const TCustomProjectPlugin&) = delete;
    TCustomProjectPlugin& operator=(const TCustomProjectPlugin&) = delete;

    virtual void HandleProjectEvent(TCustomProject* project, int eventId) {}
    virtual void ActiveChanged() {}
    virtual void ProjectOpened(TCustomProject* project) {}
    virtual void ProjectClosed(TCustomProject* project) {}
    virtual void SaveToConfig(TJSONConfig& config) {}
    virtual void LoadFromConfig(TJSONConfig& config) {}

    void SetActive(bool value);
    void ToggleActive() { SetActive(!Active); }
    void SetName(const std::string& value);

    // Changed on the main thread; read also on others (the timer's, the definitions check's).
    std::atomic<bool> Active{false};
    bool Persist = false;
    std::string Name;
    bool HookEvents = false;
    TCustomProject* Project = nullptr;
    std::string LowerName;

private:
    void HandleEvent(void* data, int id);
};

class TCustomProjectWizard {
public:
    TCustomProjectWizard(const std::string& typeName, const std::string& fileName, const std::string& workingDir);
    virtual ~TCustomProjectWizard() = default;
    // May extend JsonText or replace it by the name of a template file; False cancels.
    virtual bool Execute(std::string& jsonText) { return true; }
    // The new project file's text (or a template file's name); False when cancelled.
    bool BuildProjectJson(std::string& text);

    std::string WorkingDir;
    std::string FileName;
    std::string ProjectName;
    std::string TypeName;
    bool HasWorkingDir = false;
};

// Constructors of the registered classes.
using TProjectTypeClass = std::unique_ptr<TCustomProjectType> (*)(const std::string& name, TCustomProject* project);
// A plug-in class: its constructor and its identity (FindPlugin matches the exact class).
struct TProjectPluginClass {
    std::unique_ptr<TCustomProjectPlugin> (*Make)(const std::string& name, TCustomProject* project, bool persist,
                                                  bool hookEvents) = nullptr;
    const std::type_info* Type = nullptr;
    explicit operator bool() const { return Make != nullptr; }
};
using TProjectWizardClass = std::unique_ptr<TCustomProjectWizard> (*)(const std::string& typeName,
                                                                       const std::string& fileName,
                                                                       const std::string& workingDir);

template <class C>
std::unique_ptr<TCustomProjectType> MakeProjectType(const std::string& name, TCustomProject* project) {
    return std::make_unique<C>(name, project);
}
template <class C>
TProjectPluginClass ProjectPluginClass() {
    return {[](const std::string& name, TCustomProject* project, bool persist,
               bool hookEvents) -> std::unique_ptr<TCustomProjectPlugin> {
                return std::make_unique<C>(name, project, persist, hookEvents);
            },
            &typeid(C)};
}
template <class C>
std::unique_ptr<TCustomProjectWizard> MakeProjectWizard(const std::string& typeName, const std::string& fileName,
                                                        const std::string& workingDir) {
    return std::make_unique<C>(typeName, fileName, workingDir);
}

// A name already present keeps its class and shows "\"Name\" is already exists.". The first type
// registered brings "Default" with it.
void RegisterProjectType(const std::string& name, TProjectTypeClass cls);
bool FindProjectType(const std::string& name, TProjectTypeClass& cls);
bool GetProjectTypeList(std::vector<std::string>& dest, bool append);
void RegisterProjectPlugin(const std::string& name, TProjectPluginClass cls);
bool FindPluginClass(const std::string& name, TProjectPluginClass& cls);
void RegisterProjectWizard(const std::string& name, TProjectWizardClass cls);
bool FindProjectWizard(const std::string& name, TProjectWizardClass& cls);
bool GetProjectWizardList(std::vector<std::string>& dest, bool append);
// Creates the three registries (idempotent); Free drops them (module end, tests).
void CreateProjectRegistries();
void FreeProjectRegistries();

}  // namespace orvik
