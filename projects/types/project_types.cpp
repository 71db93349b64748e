/*
 * Keeps the name tables of project types, plug-ins and wizards behind one lock, and implements the
 * base behaviour of the three. Registering fills a table made on first use, and lookups answer
 * false for an unknown name. Constructing a type looks up the plug-in of the same name and adds it
 * to the project; from then on the plug-in follows application events. A wizard assembles JSON
 * members, lets Execute change them and only then closes the object.
 */
#include "projects/types/project_types.h"

#include <map>
#include <mutex>

#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"
#include "projects/model/custom_project.h"
#include "codemodel/projects/project_events.h"
#include "foundation/core/app_events.h"

namespace orvik {

namespace {

// Sorted by name, ignoring case.
struct TNameLess {
    // Names differing only in case are one key: after "PHP", registering "php" is reported as a
    // duplicate.
    bool operator()(const std::string& a, const std::string& b) const { return LowerCaseUTF8(a) < LowerCaseUTF8(b); }
};

struct TRegistries {
    std::map<std::string, TProjectTypeClass, TNameLess> Types;
    std::map<std::string, TProjectPluginClass, TNameLess> Plugins;
    std::map<std::string, TProjectWizardClass, TNameLess> Wizards;
};

// Recursive, so a thread already inside one of these functions can enter another; the duplicate
// message is shown with the lock held.
std::recursive_mutex gLock;
std::unique_ptr<TRegistries>& Regs() {
    static std::unique_ptr<TRegistries> regs;
    return regs;
}
// Makes the tables again after FreeProjectRegistries, so a late lookup finds them empty instead of
// meeting a null pointer.
TRegistries& Reg() {
    if (!Regs()) Regs() = std::make_unique<TRegistries>();
    return *Regs();
}

template <class Map, class V>
void AddOrReport(Map& map, const std::string& name, V value) {
    if (map.count(name)) {
        ShowErrorBox("\"" + name + "\" is already exists.");
        return;
    }
    map.emplace(name, value);
}

// The result tells whether the registry has entries, not whether dest does: appending from an
// empty registry leaves dest as it was and gives false.
template <class Map>
bool ListNames(Map& map, std::vector<std::string>& dest, bool append) {
    if (!append) dest.clear();
    for (const auto& [name, cls] : map) dest.push_back(name);
    return !map.empty();
}

}  // namespace

void CreateProjectRegistries() {
    std::lock_guard g(gLock);
    Reg();
}

void FreeProjectRegistries() {
    std::lock_guard g(gLock);
    Regs().reset();
}

void RegisterProjectType(const std::string& name, TProjectTypeClass cls) {
    std::lock_guard g(gLock);
    // Runs before the new name is added, so registering "PHP" first leaves "Default" and "PHP".
    // Until some type is registered, "Default" is not found either.
    if (Reg().Types.empty()) Reg().Types.emplace("Default", &MakeProjectType<TCustomProjectType>);
    AddOrReport(Reg().Types, name, cls);
}

bool FindProjectType(const std::string& name, TProjectTypeClass& cls) {
    std::lock_guard g(gLock);
    auto it = Reg().Types.find(name);
    cls = it == Reg().Types.end() ? nullptr : it->second;
    return cls != nullptr;
}

bool GetProjectTypeList(std::vector<std::string>& dest, bool append) {
    std::lock_guard g(gLock);
    return ListNames(Reg().Types, dest, append);
}

void RegisterProjectPlugin(const std::string& name, TProjectPluginClass cls) {
    std::lock_guard g(gLock);
    AddOrReport(Reg().Plugins, name, cls);
}

bool FindPluginClass(const std::string& name, TProjectPluginClass& cls) {
    std::lock_guard g(gLock);
    auto it = Reg().Plugins.find(name);
    // The default value has a null Make, which is what turns the result false.
    cls = it == Reg().Plugins.end() ? TProjectPluginClass() : it->second;
    return bool(cls);
}

void RegisterProjectWizard(const std::string& name, TProjectWizardClass cls) {
    std::lock_guard g(gLock);
    AddOrReport(Reg().Wizards, name, cls);
}

bool FindProjectWizard(const std::string& name, TProjectWizardClass& cls) {
    std::lock_guard g(gLock);
    auto it = Reg().Wizards.find(name);
    cls = it == Reg().Wizards.end() ? nullptr : it->second;
    return cls != nullptr;
}

bool GetProjectWizardList(std::vector<std::string>& dest, bool append) {
    std::lock_guard g(gLock);
    return ListNames(Reg().Wizards, dest, append);
}

// ---- type ----

TCustomProjectType::TCustomProjectType(const std::string& name, TCustomProject* project) : Name(name), Project(project) {
    TProjectPluginClass cls;
    // The order matters: cls.Type is filled only when the lookup succeeds. A project that already
    // has a plug-in of this class does not get a second one.
    if (project && FindPluginClass(name, cls) && !project->FindPlugin(*cls.Type)) project->AddPluginClass(cls, true);
}

// ---- plug-in ----

TCustomProjectPlugin::TCustomProjectPlugin(const std::string& name, TCustomProject* project, bool persist,
                                           bool hookEvents)
    : Persist(persist), HookEvents(hookEvents), Project(project) {
    SetName(name);
    // Termination is listened to even without hookEvents, so that a plug-in is switched off at
    // program end.
    std::vector<int> ids = {AppEventTerminating};
    if (hookEvents) ids = {AppEventTerminating, AppEventProjectClosing, AppEventProjectOpening};
    RegisterAppEvents(AppEventIdProc(this, "plugin", [this](void* data, bool&, int&, int id) { HandleEvent(data, id); }),
                      ids);
}

// Unregistering comes first so that no event arrives during destruction. The derived part is
// already gone, so SetActive reaches this class's empty ActiveChanged; a derived class with
// something to undo must do it in its own destructor.
TCustomProjectPlugin::~TCustomProjectPlugin() {
    UnregisterAppEventObject(this);
    SetActive(false);
}

void TCustomProjectPlugin::HandleEvent(void* data, int id) {
    // Termination ends here and is not passed on to HandleProjectEvent.
    if (id == AppEventTerminating) {
        SetActive(false);
        return;
    }
    if (!HookEvents) return;
    // The event data is the project as the layers below see it.
    TCustomProject* project = dynamic_cast<TCustomProject*>(static_cast<TProjectBase*>(data));
    if (id == AppEventProjectClosing) {
        // Deactivated before Project is cleared, so ActiveChanged can still use the project.
        SetActive(false);
        Project = nullptr;
    } else if (id == AppEventProjectOpening && !Project) {
        Project = project;
    }
    // Called after the update above: on closing, the handler gets the project as its argument
    // while the Project field is already null.
    HandleProjectEvent(project, id);
}

void TCustomProjectPlugin::SetActive(bool value) {
    if (value == Active) return;
    // Stored before the call, so an override of ActiveChanged reads the new state; setting the
    // same value again calls nothing.
    Active = value;
    ActiveChanged();
}

void TCustomProjectPlugin::SetName(const std::string& value) {
    // The second test still lets LowerName be filled when Name already equals the value.
    if (value == Name && !LowerName.empty()) return;
    Name = value;
    LowerName = LowerCaseUTF8(value);
}

// ---- wizard ----

TCustomProjectWizard::TCustomProjectWizard(const std::string& typeName, const std::string& fileName,
                                           const std::string& workingDir)
    // Without a folder given, the new project works in its file's folder (which a generator fills).
    : WorkingDir(workingDir.empty() ? GetFileDir(fileName) : workingDir),
      FileName(fileName),
      ProjectName(ExtractFileNameOnly(fileName)),
      TypeName(typeName),
      HasWorkingDir(!workingDir.empty()) {}

bool TCustomProjectWizard::BuildProjectJson(std::string& text) {
    text.clear();
    // Each value escaped: a folder named with a quote or a backslash must still give valid JSON.
    if (!TypeName.empty()) text = "\"type\":\"" + JsonEscapeString(TypeName) + "\"";
    // A folder merely derived from the file name is not written. With type "PHP" and folder
    // "/w/shop/" the text becomes "type":"PHP","name":"shop","workingDir":"/w/shop/"; the trailing
    // delimiter is cut so that the name is not empty.
    if (HasWorkingDir) {
        if (!text.empty()) text += ",";
        text += "\"name\":\"" + JsonEscapeString(GetFileName(ExcludeTrailingPathDelimiter(WorkingDir))) +
                "\",\"workingDir\":\"" + JsonEscapeString(WorkingDir) + "\"";
    }
    // Execute sees the members without their braces, so it can append more after a comma.
    bool result = Execute(text);
    // Tested after Execute, which may have put a template file's name there; the name of an
    // existing file must stay without braces.
    if (result && !CheckFileExists(text)) text = "{" + text + "}";
    return result;
}

}  // namespace orvik
