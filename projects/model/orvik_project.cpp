/*
 * Extends the general project with extra settings in its JSON file, a modified mark on breakpoint
 * changes and a check before a switch. The class object's Create builds the project, and the
 * constructor starts auto-save. Loading and saving handle the extra keys first, then pass the same
 * config to the base class. The breakpoint handler lives from Opened to the destructor.
 */
#include "projects/model/orvik_project.h"

#include "codemodel/registries/file_hosts.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/redirect_output.h"
#include "documents/frames/child_frame.h"
#include "documents/frames/main_form.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/json_settings.h"
#include "projects/bookmarks/global_bookmarks.h"

namespace orvik {

TOrvikProject::TOrvikProject(const std::string& fileName) : TCustomProject(fileName) { SetAutoSave(AutoSaveMs); }

TOrvikProject::~TOrvikProject() {
    // Only an opened project has registered. The procedure passed is null, so the match rests on
    // the object and the name; a handler left behind would call SetModified on a freed project.
    if (FBreakpointHandler) UnregisterAppEvent(BreakpointsChangedEvent(), AppEventProc(this, "breakpoints", nullptr));
}

int TOrvikProject::GetImageIndex() {
    return ProjectItemImageHooks().ActionImage ? ProjectItemImageHooks().ActionImage("actProjectNew") : -1;
}

void TOrvikProject::SaveToConfig(TJSONConfig& config) {
    // Stored only when on: a missing path reads back as false in LoadFromConfig.
    if (RedirOutput) config.WriteBoolean("/redirOutput", true);
    else config.DeletePath("/redirOutput");
    FileTypesHosts()->Save(config, "/host");
    SaveGlobalBookmarks(config, FileName);
    TCustomProject::SaveToConfig(config);
    IMainForm* form = MainForm();
    // Runs after the base class has saved, so the path is gone from the result when there is no
    // window or no main file.
    if (!form || form->GetMainFileName().empty()) config.DeletePath("/mainFile");
}

void TOrvikProject::LoadFromConfig(TJSONConfig& config) {
    RedirOutput = config.ReadBoolean("/redirOutput", false);
    FileTypesHosts()->Load(config, "/host");
    LoadGlobalBookmarks(config, FileName);
    TCustomProject::LoadFromConfig(config);
}

void TOrvikProject::Opened() {
    TCustomProject::Opened();
    FBreakpointHandler = true;
    RegisterAppEvent(BreakpointsChangedEvent(),
                     AppEventProc(this, "breakpoints", [this](void*, bool&, int&) { SetModified(true); }));
}

void TOrvikProject::DocumentSaved(TCustomChildFrame* frame) {
    TCustomProject::DocumentSaved(frame);
    if (frame) GlobalBookmarksDocumentSaved(frame->GetFileName());
}

void TOrvikProject::DocumentReloaded(TCustomChildFrame* frame) {
    TCustomProject::DocumentReloaded(frame);
    if (frame) GlobalBookmarksDocumentReloaded(frame->GetFileName());
}

bool TOrvikProjectClass::CanOpen(const std::string& fileName, bool isNew) {
    if (!TCustomProjectClass::CanOpen(fileName, isNew)) return false;
    TCustomDebugger* debugger = GetActiveDebugger();
    if (debugger && debugger->Running) {
        if (DebugShowMessageDlg(rsStopDebugging, dbgMtConfirmation, dbgMbYes | dbgMbNo) != dbgMrYes) return false;
        debugger->Stop(0);
        // Stop can return with the session still running, so the flag is tested again before the
        // switch is allowed.
        if (debugger->Running) {
            if (IMainForm* form = MainForm()) form->ShowPopupNotice(rsTerminateDebugger, "", 3000, -1, -1);
            return false;
        }
    }
    // Comes after the last possible refusal, so a refused switch does not pause the editor
    // services.
    if (PauseEditorServicesHook()) PauseEditorServicesHook()();
    return true;
}

std::shared_ptr<TCustomProject> TOrvikProjectClass::Create(const std::string& fileName) {
    auto project = std::make_shared<TOrvikProject>(fileName);
    // ProjectClass() dereferences this pointer, so it must be set before the project is handed
    // out.
    project->FClass = this;
    return project;
}

bool TOrvikProjectClass::OpenDefaultProject() {
    if (!TCustomProjectClass::OpenDefaultProject()) return false;
    if (std::shared_ptr<TCustomProject> project = GetActiveCustomProject()) project->SetShowDirItems(true);
    return true;
}

void SetOrvikProjectClass() {
    // An installed descendant also passes the cast and is kept.
    if (dynamic_cast<TOrvikProjectClass*>(&GetProjectClass())) return;
    SetProjectClass(std::make_shared<TOrvikProjectClass>());
}

std::function<void()>& PauseEditorServicesHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace orvik
