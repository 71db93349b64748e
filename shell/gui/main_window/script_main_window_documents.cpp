// TfrmMain: the documents side. Frame classes by file type, ".mxl" archives, the active document's
// references and tool windows, the code model's text provider and the file types' change.
#include "shell/gui/main_window/script_main_window.h"
#include "documents/frames/frame_classes.h"

#include <QComboBox>
#include <QMenu>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/items/code_items.h"
#include "codemodel/parsing/parse_hooks.h"
#include "debug/framework/debugger.h"
#include "debug/gui/dm_dbg.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/navigation/navigation_history.h"
#include "documents/text/text_child_form.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/files/zip.h"
#include "foundation/threads/thread.h"
#include "platform/com/wmi_classes.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/main_window/window_guard.h"
#include "shell/gui/run/run_target.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "widgets/core/qt_text.h"

namespace fs = std::filesystem;

namespace orvik {

// ---- frame classes -------------------------------------------------------------------------------

namespace {

// Ties open documents to the rest of the main window. A frame class is chosen from the file name,
// an archive is unpacked before it opens, and activating a frame points the object inspector, code
// explorer, debugger and run target at it until deactivation detaches them. CanOpenFile leaves a
// jump origin in FJumpFromFile and FJumpFromLine, which the next ChildActivated turns into a
// navigation record and clears. GetCodeModelText may be asked from another thread; the main thread
// then does the work, taking text from an open frame before it turns to the disk.
const TChildFrameClass* GHtmlClass = nullptr;
const TChildFrameClass* GCssClass = nullptr;
const TChildFrameClass* GConfigXmlClass = nullptr;

// A class of its own name that makes text frames, until its own frame exists.
TChildFrameClass TextFrameStandIn(const char* name) {
    const TChildFrameClass& text = TfmeChild::TextFrameClass();
    TChildFrameClass cls;
    cls.Name = name;
    cls.QueryReload = text.QueryReload;
    cls.CreateChild = text.CreateChild;
    cls.Parent = &text;
    return cls;
}

// Both numbers are compared with the result of GetFileTypeByName in GetChildFrameClass, so they
// have to stay equal to what that function returns.
constexpr uint8_t ftHta = 6;
constexpr uint8_t ftCss = 9;

}  // namespace

const TChildFrameClass& HtmlFrameClass() {
    static const TChildFrameClass standIn = TextFrameStandIn("TfmeHtmChild");
    if (GHtmlClass) return *GHtmlClass;
    // A frame class registered under the name (the document frames register theirs at start-up).
    if (const TChildFrameClass* registered = FindChildFrameClass("TfmeHtmChild")) return *registered;
    return standIn;
}

const TChildFrameClass& CssFrameClass() {
    static const TChildFrameClass standIn = TextFrameStandIn("TfmeCssChild");
    if (GCssClass) return *GCssClass;
    // A frame class registered under the name (the document frames register theirs at start-up).
    if (const TChildFrameClass* registered = FindChildFrameClass("TfmeCssChild")) return *registered;
    return standIn;
}

const TChildFrameClass& ConfigXmlFrameClass() {
    static const TChildFrameClass standIn = TextFrameStandIn("TfmeConfigXmlChild");
    if (GConfigXmlClass) return *GConfigXmlClass;
    // A frame class registered under the name (the document frames register theirs at start-up).
    if (const TChildFrameClass* registered = FindChildFrameClass("TfmeConfigXmlChild")) return *registered;
    return standIn;
}

// The pointer is kept as it is, so the class must live as long as it is set. Null removes the
// override and brings back the lookup by name.
void SetHtmlFrameClass(const TChildFrameClass* cls) { GHtmlClass = cls; }
void SetCssFrameClass(const TChildFrameClass* cls) { GCssClass = cls; }
void SetConfigXmlFrameClass(const TChildFrameClass* cls) { GConfigXmlClass = cls; }

// Types without a branch of their own end at the text frame, so a file name of an unknown type
// still gets a class.
const TChildFrameClass& TfrmMain::GetChildFrameClass(const std::string& fileName) {
    const uint8_t type = GetFileTypeByName(fileName, false);
    if (IsHtmlFileType(type) || type == ftHta) return HtmlFrameClass();
    if (type == ftCss) return CssFrameClass();
    if (type == ftConfig) return ConfigXmlFrameClass();
    return TfmeChild::TextFrameClass();
}

// ---- opening --------------------------------------------------------------------------------------

bool TfrmMain::PrepareFileToOpen(std::string& fileName) {
    if (!HasFileExt(fileName, ".mxl")) return TCustomMainForm::PrepareFileToOpen(fileName);
    std::error_code ec;
    // The name serves as a folder. create_directories returns true only when it really made the
    // folder, so one that already exists counts as a failure here.
    const std::string folder = GetUniqueTempFileName("", "mxl");
    bool done = false;
    std::string result;
    if (fs::create_directories(folder, ec) && UnzipToFolder(fileName, folder)) {
        std::string found;
        std::vector<std::string> names;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec) && HasFileExt(it->path().string(), ".xml")) names.push_back(it->path().string());
        // The order of a directory walk is unspecified; sorting the full paths makes the pick
        // repeatable, so "a/z.xml" is taken before "b.xml".
        std::sort(names.begin(), names.end());
        if (!names.empty()) found = names.front();
        if (!found.empty()) {
            // The copy lives in a folder of its own, named after the archive.
            const std::string target = GetUniqueTempFileName("", "mxlfile");
            if (fs::create_directories(target, ec)) {
                result = IncludeTrailingPathDelimiter(target) + ExtractFileNameOnly(fileName) + ".xml";
                // The file has to leave the unpacking folder, because that folder is removed below
                // on success as well as on failure.
                done = fs::copy_file(found, result, fs::copy_options::overwrite_existing, ec) && !ec;
            }
        }
    }
    fs::remove_all(folder, ec);
    // Any failed step hands the untouched archive name to the base. fileName changes only once the
    // copy is complete.
    if (!done) return TCustomMainForm::PrepareFileToOpen(fileName);
    fileName = result;
    return true;
}

// The jump origin has to be read before the base runs, while the document being left is still the
// active one. Without an active text frame the earlier values stay.
bool TfrmMain::CanOpenFile(const std::string& fileName) {
    if (!(AppState.load() & asCloseQuery)) {
        if (auto* f = dynamic_cast<TfmeChild*>(ActiveChild())) {
            FJumpFromFile = f->GetFileName();
            // Stored one higher than CaretLine, so 4 becomes 5; ChildActivated later passes it to
            // ColumnLineToOffset together with column 1.
            FJumpFromLine = f->Editor()->CaretLine() + 1;
        }
    }
    return TCustomMainForm::CanOpenFile(fileName);
}

// ---- the active document ---------------------------------------------------------------------------

void TfrmMain::ChildActivated(TCustomChildFrame* frame) {
    // The steps here are undone by ChildDeactivated, so a tool window attached in one method needs
    // its release in the other.
    FActiveFrameRef = frame;
    auto* text = dynamic_cast<TfmeChild*>(frame);
    if (text) text->SetStatusText(CheckerBusy.load() ? "Parsing" : "", 7);
    // Stays null for a frame that is no ITextChildForm; the explorer is then reset with a null
    // model and not rebuilt.
    IPtr<ILangsFile> model;
    if (auto* t = dynamic_cast<ITextChildForm*>(frame)) t->GetCodeModel(model);
    if (FObjInsp) {
        FObjInsp->Clear();
        // The expanded rows were saved in the text frame by ChildDeactivated, so each document
        // gets its own layout back. They are handed over before the frame is set.
        if (text) FObjInsp->SetExpandedIds(text->ObjInspLayout);
        FObjInsp->SetFrame(frame);
    }
    if (TLangsFilesList* cache = GetLangsFilesList()) cache->SetActiveFile(frame->GetFileName());
    // Kept so that ChildDeactivated can pass the same model to ClearExplorer, even though the
    // frame may have moved on by then.
    FExplorerModel = model;
    if (FCodeExplorer) {
        FCodeExplorer->ResetForFile(model);
        // A file parsed before shows at once; others follow their parse.
        if (model) FCodeExplorer->Rebuild();
    }
    PostMainFormMessage(WM_USER, MainCmdHostKind, TMsgParam(intptr_t(model ? model->GetHostKind() : 0)));
    TCustomMainForm::ChildActivated(frame);
    // A frame of another kind leaves the null that ChildDeactivated wrote. FdmDbg is used
    // unchecked, so it must exist before a text frame is activated.
    if (text) FdmDbg->DebugPlugin = text->DebugPlugin();
    if (FRunTarget) FRunTarget->ChildActivated(frame);
    if (text) {
        if (!FJumpFromFile.empty()) {
            TNavigationSite& site = NavigationSite();
            // Without the ColumnLineToOffset hook the origin is recorded at offset 0 of its file.
            int32_t from = site.ColumnLineToOffset ? site.ColumnLineToOffset(FJumpFromFile, 1, FJumpFromLine) : 0;
            if (!IsSameFileName(FJumpFromFile, frame->GetFileName()))
                NavigationHistory().Record({FJumpFromFile, from}, {frame->GetFileName(), text->Editor()->CaretPos()});
        }
    }
    // Cleared for every kind of frame, so an origin left by one opening is not charged to a later,
    // unrelated activation.
    FJumpFromFile.clear();
    FJumpFromLine = 0;
}

void TfrmMain::ChildDeactivated(TCustomChildFrame* frame) {
    auto* text = dynamic_cast<TfmeChild*>(frame);
    if (text) text->LoadBreakpointGutterSettings();
    FdmDbg->DebugPlugin = nullptr;
    FHostBox->setEnabled(false);
    if (FRunTarget) FRunTarget->ChildDeactivated(frame);
    TCustomMainForm::ChildDeactivated(frame);
    if (FCodeExplorer) FCodeExplorer->ClearExplorer(FExplorerModel);
    if (FObjInsp) {
        // The layout must be read before ReleaseFrame detaches the inspector. It is not saved
        // while the window is being destroyed.
        if (!FDestroying && text) text->ObjInspLayout = FObjInsp->GetExpandedIds();
        FObjInsp->ReleaseFrame();
    }
    if (TLangsFilesList* cache = GetLangsFilesList()) cache->SetActiveFile(std::string());
    FExplorerModel = nullptr;
    FActiveFrameRef = nullptr;
}

void TfrmMain::ChildCreated(TCustomChildFrame* frame) {
    TCustomMainForm::ChildCreated(frame);
    if (FRunTarget) FRunTarget->ChildCreated(frame);
    if (auto* text = dynamic_cast<TfmeChild*>(frame)) {
        if (EditorPopupMenu()) {
            // With this policy Qt emits customContextMenuRequested instead of showing the widget's
            // own menu.
            text->Editor()->setContextMenuPolicy(Qt::CustomContextMenu);
            QMenu* popup = EditorPopupMenu();
            TSourceEditor* editor = text->Editor();
            // The popup is the connection's context object, so the connection ends when either the
            // popup or the editor is destroyed.
            connect(editor, &QWidget::customContextMenuRequested, popup, [this, popup, editor](const QPoint& pos) {
                EditorPopupMenuPopup();
                popup->popup(editor->mapToGlobal(pos));
            });
        }
    }
}

void TfrmMain::ChildDestroying(TCustomChildFrame* frame) {
    // Pointers to the frame are dropped before the base goes on with the destruction, so nothing
    // here keeps a dangling reference.
    if (FActiveFrameRef == frame) FActiveFrameRef = nullptr;
    if (FObjInsp && FObjInsp->Frame() == frame) FObjInsp->ReleaseFrame();
    TCustomMainForm::ChildDestroying(frame);
    if (FRunTarget) FRunTarget->ChildDestroying(frame);
    ReleaseWbemConnection(std::this_thread::get_id());
}

// ---- the code model's text -----------------------------------------------------------------------

bool TfrmMain::FindChildByCodeModel(const IPtr<ILangsFile>& file, TCustomChildFrame*& frame, bool addRef) {
    frame = nullptr;
    if (!file) return false;
    // The lock covers the whole walk and the AddRef below, so a frame cannot leave the list
    // between being found and being held.
    std::lock_guard lock(FFramesLock);
    for (TCustomChildFrame* f : FTabFrames) {
        auto* t = dynamic_cast<ITextChildForm*>(f);
        if (!t) continue;
        IPtr<ILangsFile> model;
        t->GetCodeModel(model);
        // Models are matched by identity, not by file name; two model objects for the same file
        // count as different.
        if (model.get() == file.get()) {
            frame = f;
            // With addRef the caller owns a reference and must call Release. Without it the
            // pointer is only borrowed, as in FileTypesChanged.
            if (addRef) f->AddRef();
            return true;
        }
    }
    return false;
}

namespace {

// The answer of a call served on the main thread; shared, since the asker may give up first.
struct TGetDocTextObject {
    std::mutex Lock;
    std::condition_variable Done;
    // The waiting side tests this flag, so an answer given before the wait begins is not missed
    // and a spurious wake-up is ignored.
    bool Finished = false;
    bool Result = false;
    std::string Text;
};

}  // namespace

bool TfrmMain::GetCodeModelText(const IPtr<ILangsFile>& file, TThread* thread, std::string& text) {
    text.clear();
    if (!file) return false;
    if (!IsMainThread()) {
        auto call = std::make_shared<TGetDocTextObject>();
        // The lambda holds its own shares of the call object and the model, so it can still finish
        // after the asker has timed out and returned.
        TThread::Queue(nullptr, [call, guard = TWindowGuard(this), file] {
            bool result = false;
            std::string got;
            // On the main thread this call takes the direct path below. If the window is gone, the
            // answer is false with an empty text.
            if (TfrmMain* self = guard.Get()) result = self->GetCodeModelText(file, nullptr, got);
            // Locked only once the text is there, so an asker whose time runs out is not held up
            // by the loading.
            std::lock_guard g(call->Lock);
            call->Result = result;
            call->Text = std::move(got);
            call->Finished = true;
            call->Done.notify_all();
        });
        std::unique_lock g(call->Lock);
        if (!call->Done.wait_for(g, std::chrono::milliseconds(GetTextProviderTimeout()), [&] { return call->Finished; }))
            return false;
        text = std::move(call->Text);
        return call->Result;
    }
    TCustomChildFrame* frame = nullptr;
    // An open frame comes first because its editor may hold changes that are not on disk yet. The
    // reference taken here is given back below.
    if (FindChildByCodeModel(file, frame, true)) {
        if (auto* t = dynamic_cast<TfmeChild*>(frame)) t->GetEditorText(text);
        frame->Release();
        return true;
    }
    std::string encoding;
    text = LoadTextFileUTF8(encoding, file->GetFileName(), false);
    return true;
}

// ---- file types ------------------------------------------------------------------------------------

std::string BuildFileTypesFilter(const TFileTypeInfoArray& infos) {
    // A Caption "Python" with Extensions ".py;.pyw" adds "|Python(*.py, *.pyw)|*.py;*.pyw". Every
    // dot becomes "*.", so an extension may hold just its leading one.
    std::string filter = "All files (*.*)|*.*";
    for (const TFileTypeInfo& info : infos) {
        if (info.Caption.empty() || info.Extensions.empty()) continue;
        std::string masks;
        for (char c : info.Extensions) {
            if (c == '.') masks += "*.";
            else masks += c;
        }
        std::string shown;
        for (char c : masks) {
            if (c == ';') shown += ", ";
            else shown += c;
        }
        filter += "|" + info.Caption + "(" + shown + ")|" + masks;
    }
    return filter;
}

std::string BuildFileTypesFilter() {
    TFileTypeInfoArray infos;
    GetFileTypeInfos(infos);
    return BuildFileTypesFilter(infos);
}

void TfrmMain::FileTypesChanged(void*, bool&, int&) {
    TFileTypeInfoArray infos;
    // When the types cannot be read, the dialogs keep their old filters and the models their
    // types.
    if (!GetFileTypeInfos(infos)) return;
    std::string filter = BuildFileTypesFilter(infos);
    OpenDialog->Filter = filter;
    SaveDialog.Filter = filter;
    TLangsFilesList* cache = GetLangsFilesList();
    if (!cache) return;
    for (const IPtr<ILangsFile>& model : cache->GetAllFiles()) {
        if (!model) continue;
        const uint8_t type = GetFileTypeByName(model->GetFileName(), true);
        // A type that kept its number may still have new settings behind it, so an open text frame
        // applies them again. A model whose type changed gets the new one instead.
        if (type == model->GetFileType()) {
            TCustomChildFrame* frame = nullptr;
            if (FindChildByCodeModel(model, frame, false))
                if (auto* t = dynamic_cast<TfmeChild*>(frame)) t->ApplyFileType();
        } else {
            model->SetFileType(type);
        }
    }
}

}  // namespace orvik
