// Filling the frames' hooks and the services' hooks.
#include "documents/gui/services/editor_services_install.h"

#include <array>

#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/lookup/item_info.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/search/replace_dialog.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/services_hooks.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/search/search_settings.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "documents/frames/main_form_messages.h"
#include "widgets/dialogs/file_dialogs.h"

namespace orvik {

namespace {

// The active document's text frame, on the main thread; null without one.
TfmeChild* ActiveTextFrame() {
    IMainForm* form = MainForm();
    if (!form) return nullptr;
    IPtr<ICustomChildForm> doc = form->GetActiveDocument();
    if (!doc) return nullptr;
    return dynamic_cast<TfmeChild*>(doc->GetChildFrame());
}

// The value dialogs these hooks put in place (text file, colour, open file).
std::array<bool, 3> gOwnDialogs{};

}  // namespace

void InstallEditorServicesHooks() {
    TEditorServicesHooks& h = EditorServicesHooks();
    h.ActiveEditor = []() -> TSourceEditor* {
        TfmeChild* f = ActiveTextFrame();
        return f ? f->Editor() : nullptr;
    };
    h.ActiveFileName = [] {
        TfmeChild* f = ActiveTextFrame();
        return f ? f->GetFileName() : std::string();
    };
    h.PrepareItemInfo = [](TLangsItemInfo& ii, bool atCaret) {
        TfmeChild* f = ActiveTextFrame();
        return f && f->PrepareItemInfo(ii, atCaret);
    };
    h.ActiveHighlighterKind = []() -> uint8_t {
        TfmeChild* f = ActiveTextFrame();
        if (!f) return 0;
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        return model ? model->GetHighlighterKind() : 0;
    };
    h.RequestParse = [] {
        if (TfmeChild* f = ActiveTextFrame()) f->RequestParse();
    };
    h.SetStatusText = [](const std::string& text) {
        if (IMainForm* form = MainForm()) form->SetStatusText(text);
    };
    h.IncrementalSearchActive = [] {
        TfmeChild* f = ActiveTextFrame();
        return f && f->IncrementalSearchActive();
    };
    h.FillItemInfo = [](TLangsItemInfo& ii, const TPoint* pos) {
        TfmeChild* f = ActiveTextFrame();
        if (!f) return false;
        TPoint p = pos ? *pos : CaretXY(*f->Editor());
        return f->FillItemInfo(ii, p, true, true);
    };
    h.ActiveFileType = []() -> uint8_t {
        TfmeChild* f = ActiveTextFrame();
        return f ? f->GetFileType() : 0;
    };
    h.ParseActiveModel = [] {
        TfmeChild* f = ActiveTextFrame();
        if (!f || !f->NeedParse()) return;
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        if (!model) return;
        // The model takes the editor's text first.
        TLangsItemInfo& info = CompletionItemInfo();
        TPoint caret = CaretXY(*f->Editor());
        f->FillItemInfo(info, caret, true, true);
        ParseFileItems(model, prPriorityEditor, nullptr, nullptr);
        f->SetNeedParse(false);
    };
    h.SetNeedParse = [] {
        if (TfmeChild* f = ActiveTextFrame()) f->SetNeedParse(true);
    };
    h.SetHelpAvailable = [](bool help) {
        if (IMainForm* form = MainForm()) form->SendMessage(WM_USER, MainCmdContextHelpAvailable, TMsgParam(intptr_t(help ? 1 : 0)));
    };
    h.OpenFile = [](const std::string& fileName) {
        IPtr<ICustomChildForm> doc;
        if (IMainForm* form = MainForm()) form->OpenDocument(fileName, true, doc, false);
    };
    // The value editors' dialogs, unless the program installed its own.
    TValueDialogHooks& dialogs = ValueDialogHooks();
    // (The text and text-file dialogs are the memo's, installed with the other widgets' dialogs.)
    gOwnDialogs = {false, !dialogs.ExecColorDialog, !dialogs.ExecOpenFileDialog};
    if (!dialogs.ExecColorDialog)
        dialogs.ExecColorDialog = [](int32_t& color) { return PickColor(color); };
    if (!dialogs.ExecOpenFileDialog)
        dialogs.ExecOpenFileDialog = [](std::string& fileName, const std::string&, const std::string& initialDir) {
            return ExecOpenFileDialog(fileName, false, !fileName.empty() ? fileName : initialDir);
        };
    h.SetParsingIndicator = [](void* data, bool parsing) {
        if (auto* f = dynamic_cast<TfmeChild*>(static_cast<TCustomChildFrame*>(data))) f->SetParsingIndicator(parsing);
    };

    TTextFrameHooks& t = TextFrameHooks();
    t.IsCompletionShowing = [] { return CompletionPopup && CompletionPopup->Form().isVisible(); };
    t.SetLanguageKind = [](int kind) {
        if (frmCommonChild) frmCommonChild->SetLanguageKind(kind >= 0 && kind <= 24 ? uint8_t(kind) : 0);
    };
    t.FocusCompletionEditor = [] {
        if (CompletionPopup && CompletionPopup->Editor()) CompletionPopup->Editor()->setFocus();
    };
    InitSearchSettings();
    InitEditorServices();
}

void RemoveEditorServicesHooks() {
    EditorServicesHooks() = TEditorServicesHooks();
    TValueDialogHooks& dialogs = ValueDialogHooks();
    if (gOwnDialogs[0]) dialogs.EditTextFileDialog = nullptr;
    if (gOwnDialogs[1]) dialogs.ExecColorDialog = nullptr;
    if (gOwnDialogs[2]) dialogs.ExecOpenFileDialog = nullptr;
    gOwnDialogs = {false, false, false};
    TTextFrameHooks& t = TextFrameHooks();
    t.IsCompletionShowing = nullptr;
    t.SetLanguageKind = nullptr;
    t.FocusCompletionEditor = nullptr;
    DoneEditorServices();
    DoneSearchSettings();
}

void SearchMainWindowStarted() { SetNotFoundNoticeMode(2); }

}  // namespace orvik
