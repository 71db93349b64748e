// Opening, saving and reloading documents, new documents, their automatic backups and the check
// for documents changed on disk.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <chrono>
#include <future>

#include "documents/frames/document_temp_files.h"
#include "foundation/core/app_events.h"
#include "foundation/core/types.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/folder_search_batch.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "projects/model/custom_project.h"
#include "projects/model/project_services.h"
#include "projects/types/project_types.h"
#include "shell/documents/new_document_names.h"
#include "shell/gui/main_window/child_tab_sheet.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/main_window/keyboard_state.h"
#include "shell/gui/main_window/window_dialogs.h"
#include "widgets/dialogs/check_list_dialog.h"
#include "ui/gui/templates/template_dialogs.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

// Carries documents through opening, saving under a new name, reloading, backup and the check for
// changes on disk. The open dialog, dropped files and reload requests meet in OpenFile, which
// posts the request for later, passes a project on, finds the open tab or makes a frame through
// CreateChildForFile. Bulk opens run between BeginBusy and EndBusy, and the frame to show is
// activated afterwards. The file time kept in each frame links saving to the disk check: a save
// that records the new time is not taken for an outside change.
std::string& NewWindowProgram() {
    static std::string program;
    return program;
}

std::string SelfProgram() {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure gives an empty path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Starts the program with Args, without waiting for it.
bool StartSelf(const std::vector<std::string>& args) {
    TSpawnOptions options;
    // A program set through SetNewWindowProgram wins; while it is empty, the running executable is
    // started again.
    options.Program = NewWindowProgram().empty() ? SelfProgram() : NewWindowProgram();
    options.Args = args;
    std::string error;
    TProcessHandle process = SpawnProcess(options, &error);
    if (!process) LogError(error);
    return process != nullptr;
}

}  // namespace

void TCustomMainForm::SetNewWindowProgram(const std::string& program) { NewWindowProgram() = program; }

bool TCustomMainForm::StartNewWindow(const std::vector<std::string>& args) { return StartSelf(args); }

// ---- opening ------------------------------------------------------------------------------------

TCustomChildFrame* TCustomMainForm::OpenFile(const std::string& fileName, bool addToRecent, bool deferred,
                                             bool activate, const std::string& displayName, bool noProjectPrompt,
                                             bool forceDocument) {
    std::string name = CleanDocumentName(fileName);
    if (name.empty()) return nullptr;
    // The request travels as a record owned by the message, so nothing here has to outlive this
    // call.
    if (deferred) {
        auto rec = std::make_unique<TOpenDocRec>();
        rec->FileName = name;
        rec->AddToRecent = addToRecent;
        rec->ForceDocument = forceDocument;
        rec->NoProjectPrompt = noProjectPrompt;
        rec->Activate = activate;
        PostMainFormMessage(WM_OPENDOC, 0, TMsgParam::Record(std::move(rec)));
        return nullptr;
    }
    if (!forceDocument && IsProjectFile(name)) {
        // Shift means yes without asking, and in a new window. With noProjectPrompt the answer is
        // yes as well, but the project opens in this window. Answering No falls through and opens
        // the project file as a plain document.
        bool shift = ShiftKeyHeld();
        int answer = mrYes;
        if (!shift && !noProjectPrompt)
            answer = ShowMessageDlg("\"" + (displayName.empty() ? name : displayName) + "\"\r\nOpen as project?",
                                    mtConfirmation, mbYesNoCancel);
        if (answer == mrCancel || answer == mrNone) return nullptr;
        if (answer == mrYes) {
            if (shift) OpenFileInNewWindow(displayName.empty() ? name : displayName);
            else OpenProjectFile(name);
            return nullptr;
        }
    }
    // An open file keeps its one tab. This path comes before CanOpenFile and leaves the recent
    // list alone.
    if (TCustomChildFrame* open = FindChildByFileName(name)) {
        if (activate) SetActiveChild(open);
        return open;
    }
    if (!CanOpenFile(name)) return nullptr;
    TCustomChildFrame* frame = CreateChildForFile(name, activate);
    if (addToRecent && frame) UpdateRecentList(frame->GetFileName(), true, false, false);
    return frame;
}

void TCustomMainForm::OpenFileInNewWindow(const std::string& fileName) { StartSelf({fileName, "-newWin"}); }

// Makes the tab show what is on disk. A file that was not open is opened as a document even if it
// is a project file, then goes through the same reload and event as one that was; with onlyIfOpen
// it is left closed and the result is false.
bool TCustomMainForm::OpenOrReloadFile(const std::string& fileName, bool activate, bool onlyIfOpen) {
    TCustomChildFrame* frame = FindChildByFileName(CleanDocumentName(fileName));
    if (!frame) {
        if (onlyIfOpen) return false;
        frame = OpenFile(fileName, true, false, activate, "", true, true);
    }
    if (!frame) return false;
    ReloadChildAndNotify(frame);
    if (activate) SetActiveChild(frame);
    return true;
}

void TCustomMainForm::ReloadChild(TCustomChildFrame* frame) {
    if (!frame) return;
    IPtr<IInterface> data;
    const TChildFrameClass& cls = frame->FrameClass();
    // The frame class may refuse the reload, which leaves the document as it is; otherwise
    // whatever it put into data goes to the load.
    if (cls.QueryReload && !cls.QueryReload(frame->GetFileName(), data)) return;
    frame->LoadFromFile(frame->GetFileName(), frame->Encoding(), data);
}

void TCustomMainForm::ReloadChildAndNotify(TCustomChildFrame* frame) {
    if (!frame) return;
    ReloadChild(frame);
    FireAppEvent(AppEventChildReloaded, frame);
}

bool TCustomMainForm::OpenFileOrProject(const std::string& path, bool createProject, bool noPrompt) {
    std::string projectFile;
    // A project file directly in the folder is preferred; the wider lookup runs when there is
    // none.
    if (!FindFirstFileInDir("*" + ProjectFileExtension(), path, projectFile)) GetFolderProjectFile(path, projectFile);
    if (!projectFile.empty()) {
        OpenFile(projectFile, true, false, true, ExcludeTrailingPathDelimiter(path), noPrompt, false);
        auto project = GetActiveCustomProject();
        // OpenFile returns null for projects, so success is read from the active project. It is
        // false if the user declined or the project went to another window.
        return project && IsSameFileName(project->FileName, projectFile);
    }
    if (createProject) return CreateNewProject("", false, path);
    return false;
}

bool TCustomMainForm::GetFolderProjectFile(const std::string& folder, std::string& fileName) {
    // Without the qualification this would call itself.
    return orvik::GetFolderProjectFile(folder, fileName);
}

bool TCustomMainForm::CreateNewProject(const std::string& typeName, bool inNewWindow, const std::string& fileName) {
    // An existing folder cannot serve as the project's file name.
    if (!fileName.empty() && CheckDirExists(fileName)) return false;
    std::string name = fileName;
    if (name.empty()) {
        TFileDialogParams p;
        p.Title = "New Project";
        p.Filter = ProjectFileFilter();
        p.DefaultExt = ProjectDefaultExt();
        p.OverwritePrompt = true;
        if (!RunSaveFileDialog(p)) return false;
        name = p.FileName;
    }
    // The base wizard's text: the type, when one was chosen.
    TCustomProjectWizard wizard(typeName == "Default" ? std::string() : typeName, name, std::string());
    std::string text;
    if (!wizard.BuildProjectJson(text)) return false;
    // The file is created first, because the other window receives just its name; if creation
    // fails, no window is started.
    if (inNewWindow) return CreateProjectFileByClass(name, text, false) && StartSelf({name, "-newProject"});
    return CreateProjectFileByClass(name, text, true);
}

// ---- new documents ---------------------------------------------------------------------------------

std::string TCustomMainForm::MakeUntitledName(const std::string& templateFile) {
    // The captions of the open tabs are the names already taken, so two unsaved documents do not
    // get the same one.
    std::vector<std::string> captions;
    for (int i = 0; i < GetChildCount(); ++i)
        if (TCustomChildFrame* f = ChildAt(i)) captions.push_back(f->Caption());
    return orvik::MakeUntitledName(templateFile, captions);
}

TCustomChildFrame* TCustomMainForm::NewDocumentFrom(const std::string& templateFile) {
    // CreateChildForFile has no template parameter, so the template is left in this field before
    // the call.
    FNextNewFileTemplate = templateFile;
    return CreateChildForFile(MakeUntitledName(templateFile), true);
}

TCustomChildFrame* TCustomMainForm::NewDocument() { return NewDocumentFrom(FDefaultNewFileTemplate); }

TCustomChildFrame* TCustomMainForm::NewDocumentFromTemplate() {
    std::string templateFile;
    bool attach = false;
    // Any result but 1, or an empty choice, creates nothing.
    if (ChooseTemplate(templateFile, attach, "") != 1 || templateFile.empty()) return nullptr;
    return NewDocumentFrom(templateFile);
}

bool TCustomMainForm::NewFileFromTemplate() { return NewDocumentFromTemplate() != nullptr; }

void TCustomMainForm::OpenFilesFromDialog() {
    std::vector<std::string> files;
    if (!RunOpenFilesDialog(*OpenDialog, files)) return;
    TCustomChildFrame* first = nullptr;
    {
        BeginBusy();
        // The guard lowers the busy count even if an open throws; otherwise the window would stay
        // busy.
        TScopeGuard idle([this] { EndBusy(); });
        // Runs from the last file down to index 1, leaving index 0 for the line after the loop.
        // With three files the order is 2, 1, 0; with one file the loop body is skipped.
        for (size_t i = files.size(); i-- > 1;)
            if (CheckFileExists(files[i])) OpenFile(files[i], true, false, true, "", true, true);
        first = OpenFile(files[0], true, false, true, "", true, true);
    }
    // Frames opened while busy are not activated: the first chosen file comes to the front.
    if (first) SetActiveChild(first);
}

// ---- dropped files -------------------------------------------------------------------------------

void TCustomMainForm::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TCustomMainForm::dropEvent(QDropEvent* e) {
    std::vector<std::string> names;
    // Links that do not point to local files are left out.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) names.push_back(ToStdString(url.toLocalFile()));
    e->acceptProposedAction();
    DropFiles(names);
}

void TCustomMainForm::DropFiles(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // A folder among the others stops everything before anything opens.
    for (size_t i = 1; i < names.size(); ++i)
        if (CheckDirExists(names[i])) return;
    BeginBusy();
    // The previous value is put back afterwards, so a drop inside another bulk open does not end
    // that one's state.
    bool saved = FOpeningMany;
    FOpeningMany = true;
    // The dropped files mostly share their folders: each is searched up for a project file once.
    {
        TFolderSearchBatch searches;
        for (size_t i = names.size(); i-- > 1;) OpenFile(names[i], true, false, true, "", true, true);
    }
    FOpeningMany = saved;
    EndBusy();
    // The first name is handled after the busy state has ended, since it may be a folder or a
    // project and may raise a question. A single dropped project file gets the project prompt; as
    // the first of two or more it is opened as a document, because names.size() > 1 sets
    // forceDocument.
    const std::string& first = names[0];
    if (CheckDirExists(first)) OpenFileOrProject(first, true, true);
    else OpenFile(first, true, false, true, "", false, names.size() > 1);
    // The frames opened while busy were not activated: the active tab's frame becomes active now.
    if (auto* sheet = qobject_cast<TChildTabSheet*>(pc1->currentWidget()); sheet && sheet->Frame() != FActiveFrame) {
        // The old frame is left before the new one is entered.
        DeactivationStep();
        ActivationStep();
    }
}

// ---- saving -------------------------------------------------------------------------------------------

bool TCustomMainForm::SaveChild(TCustomChildFrame*& frame) {
    if (!frame) return false;
    // Works on a copy, so the folder and name proposed here do not stay in SaveDialog.
    TFileDialogParams params = SaveDialog;
    std::string oldName = frame->GetFileName();
    bool wasUntitled = frame->Untitled();
    std::string oldCaption = frame->Caption();
    if (wasUntitled) {
        // An untitled document has no folder of its own: the folder of the open dialog's file is
        // proposed, then the active project's root, and with neither an empty one.
        std::string dir = GetFileDir(OpenDialog->FileName);
        if (dir.empty() || !CheckDirExists(dir)) {
            auto project = GetActiveProject();
            dir = project ? ExcludeTrailingPathDelimiter(project->GetRootDir()) : std::string();
        }
        params.InitialDir = dir;
        params.FileName = oldCaption;
    } else {
        params.InitialDir = GetFileDir(oldName);
        params.FileName = GetFileName(oldName);
    }
    if (!RunSaveFileDialog(params)) return false;
    std::string newName = params.FileName;
    // A failed save keeps the document's old name.
    TFailureGuard keepName([&] { frame->SetFileName(wasUntitled ? oldCaption : oldName); });
    {
        // The frame takes the new name after the file is written, so a refused save leaves without
        // touching the backup, the captions or the recent list.
        if (!frame->SaveToFile(newName, true)) return false;
        RestoreChildBackup(oldName);
        if (wasUntitled) DeleteNewFileTemp(oldCaption);
        frame->SetFileName(newName);
        // The document now matches its (new) file.
        frame->SetModified(false);
        frame->SetChangedSinceBackup(false);
        // Recording the new file's time keeps CheckFilesChangedOnDisk from offering to reload what
        // was just saved.
        frame->SetFileTime(GetFileDateTime(newName));
        UpdateTabCaption(SheetOf(frame), false);
        UpdateMainCaption();
        UpdateRecentList(newName, true, false, false);
        if (wasUntitled) {
            UpdateRecentList(oldName, false, false, false);
        } else if (!IsSameFileName(oldName, newName)) {
            // Saving under another name leaves two files behind. The old one is deleted on a clear
            // Yes; with any other answer it stays and its recent entry is updated.
            if (ShowMessageDlg(FormatText(rs_deleteoldfile, {oldName}), mtConfirmation, mbYesNo) == mrYes)
                DeleteFileMsg(oldName, true);
            else
                UpdateRecentList(oldName, false, false, false);
        }
    }
    return true;
}

// For a changed document that has a file, first asks whether the edits should go into that file
// too. With No, the old file keeps its earlier content and the edits reach just the new one.
bool TCustomMainForm::SaveChildAs(TCustomChildFrame* frame) {
    if (!frame) return false;
    bool ok = false;
    {
        BeginBusy();
        TScopeGuard idle([this] { EndBusy(); });
        if (!frame->Untitled() && frame->GetModified()) {
            int answer = ShowMessageDlg(FormatText(rs_savechanges, {frame->GetFileName()}), mtConfirmation, mbYesNo);
            if (answer == mrYes) SaveChildToOwnFile(frame);
        }
        ok = SaveChild(frame);
    }
    // Uses the frame as SaveChild left it, since that call may replace it, and runs once the busy
    // state is over.
    if (ok) ChildActivated(frame);
    return ok;
}

// Goes on after a failed save, so one bad file does not keep the others from being saved; the
// result is then false. Untitled documents passed over because of skipUntitledPrompt do not count
// as failures.
bool TCustomMainForm::SaveAllChildren(bool skipUntitledPrompt) {
    if (!IsMainThread()) {
        // The main thread answers; a window that does not answer in time counts as a failure.
        auto result = std::make_shared<std::promise<bool>>();
        std::future<bool> answer = result->get_future();
        TThread::Queue(nullptr, [this, result, skipUntitledPrompt] {
            bool ok = false;
            try {
                // By the time the queue gets here the window may no longer be the main form; the
                // answer is then false.
                if (MainForm() == this) ok = SaveAllChildren(skipUntitledPrompt);
            } catch (const std::exception& e) {
                LogError(e.what());
            }
            result->set_value(ok);
        });
        // After three seconds the caller gets false, though the queued save may still run later.
        return answer.wait_for(std::chrono::milliseconds(3000)) == std::future_status::ready && answer.get();
    }
    bool result = true;
    if (auto project = GetActiveCustomProject(); project && project->Modified) project->Save(false);
    for (int i = 0; i < GetChildCount(); ++i) {
        TCustomChildFrame* f = ChildAt(i);
        if (!f || !f->GetModified()) continue;
        if (!f->Untitled()) {
            if (!SaveChildToOwnFile(f)) result = false;
        } else if (!skipUntitledPrompt && !SaveChildAs(f)) {
            // One cancelled Save As stops further prompts. With three changed untitled documents
            // and a cancel at the first, the other two are passed over without a question and the
            // result is false.
            skipUntitledPrompt = true;
            result = false;
        }
    }
    return result;
}

bool TCustomMainForm::SaveChildAsTemplate(const std::string& folder, const std::string& baseName) {
    TCustomChildFrame* frame = FActiveFrame;
    if (!frame) return false;
    std::string source = frame->Untitled() ? frame->Caption() : frame->GetFileName();
    // A path counts as taken when either a file or a folder has it.
    std::string path = TemplateFileNameFor(source, folder, baseName, [](const std::string& p) {
        return CheckFileExists(p) || CheckDirExists(p);
    });
    if (!AddTemplateFromFile(path, folder)) return false;
    std::string oldName = frame->GetFileName();
    TFailureGuard keepName([&] { frame->SetFileName(oldName); });
    bool ok = false;
    try {
        // An exception is shown to the user and then treated like a refused save.
        ok = frame->SaveToFile(path, true);
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
    }
    if (!ok) return false;
    RestoreChildBackup(oldName);
    if (TChildTabSheet* sheet = SheetOf(frame)) pc1->setTabText(pc1->indexOf(sheet), ToQString(GetFileName(oldName)));
    return true;
}

// ---- backups and changes on disk ------------------------------------------------------------------

bool TCustomMainForm::BackupAllChildren(bool silent) {
    // A failed backup does not stop the loop; the remaining documents still get theirs.
    bool result = true;
    for (int i = 0; i < GetChildCount(); ++i)
        if (TCustomChildFrame* f = ChildAt(i); f && !BackupChildToTemp(f, silent, false)) result = false;
    return result;
}

// Off the main thread this fails at once instead of queueing as SaveAllChildren does.
bool TCustomMainForm::BackupAllDocuments() { return IsMainThread() && BackupAllChildren(true); }

void TCustomMainForm::BeginIgnoreFileChange(const std::string& fileName) { FIgnoreList.BeginIgnore(fileName); }

void TCustomMainForm::EndIgnoreFileChange(const std::string& fileName, bool updateFileTime) {
    FIgnoreList.EndIgnore(fileName);
    if (!updateFileTime) return;
    // Taking over the current time makes the program's own write look already known. Without
    // updateFileTime the frame keeps its old time, and the next disk check can report the write.
    if (TCustomChildFrame* f = FindChildByFileName(fileName)) f->SetFileTime(GetFileDateTime(fileName));
}

// Collects the documents whose file time differs from the recorded one, asks about them in a
// single dialog and reloads after a Yes. Untitled documents and files that no longer exist are
// passed over.
void TCustomMainForm::CheckFilesChangedOnDisk() {
    if (IgnoreDiskChangesCount() > 0) return;
    TCheckListRequest request;
    request.Buttons = mbYesNo;
    request.PlacementKey = "FilesCheckList";
    request.Prompt = rs_filesmodifiedondisk;
    for (int i = 0; i < GetChildCount(); ++i) {
        TCustomChildFrame* f = ChildAt(i);
        if (!f || f->Untitled()) continue;
        std::string name = f->GetFileName();
        if (!CheckFileExists(name)) continue;
        double time = GetFileDateTime(name);
        // Compares for inequality, so a file replaced by an older copy counts as changed too.
        if (time == f->FileTime()) continue;
        // This test comes before the time is recorded, so a change made while the name is ignored
        // can still show up once it is not.
        if (FIgnoreList.Contains(name)) continue;
        // The time is recorded before the question, so a No is not followed by the same question
        // at the next check; a later write brings it up again.
        f->SetFileTime(time);
        request.Items.push_back({name, f, true});
    }
    if (request.Items.empty()) return;
    TCheckListExtraButton ignore{"Ignore UnChecked", [this](const std::vector<std::string>& unchecked) {
                                     for (const std::string& name : unchecked) FIgnoreList.AddUserChoice(name);
                                 }};
    request.ExtraButton = &ignore;
    // While the dialog is open, another check returns at the counter test on top instead of
    // opening a second dialog.
    BeginIgnoreDiskChanges();
    int answer = CheckListDialog(request, this);
    EndIgnoreDiskChanges();
    if (answer != mrYes) return;
    for (const TCheckListItem& item : request.Items) {
        auto* f = static_cast<TCustomChildFrame*>(item.Data);
        // A tab may have been closed while the dialog was up, so the stored pointer is looked up
        // among the tabs before it is used.
        if (!SheetOf(f)) continue;
        // The user chose the version on disk, so the backup of the replaced text is dropped before
        // the reload.
        DiscardChildBackup(item.Text);
        ReloadChildAndNotify(f);
    }
}

}  // namespace orvik
