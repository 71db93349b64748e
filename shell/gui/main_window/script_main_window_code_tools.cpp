// TfrmMain: the code tools on documents: the automatic checks after a definitions check (HTML
// Tidy, JSHint, the Node linters by file type), the "JsBeautifier", "Html Tidy" and "JsHint"
// commands, and their results in the messages window.
#include "shell/gui/main_window/script_main_window.h"

#include <QApplication>

#include "codemodel/files/parsed_file.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/tidy/html_tidy.h"
#include "documents/tidy/tidy_hooks.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/text/json.h"
#include "foundation/system/urls_and_programs.h"
#include "libmodels/nodejs/node_environment.h"
#include "projects/tools/code_tools.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/ipc/ipc_tool_queue.h"
#include "shell/commands/code_checks.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/window_guard.h"
#include "ui/gui/options/code_tools_frame.h"
#include "ui/gui/tool_windows/messages_window.h"
#include "widgets/messages/code_tool_frame.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"

namespace orvik {

namespace {

using Sci = QsciScintillaBase;

std::string TrimLeftControls(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    return s.substr(i);
}

bool IsBlank(const std::string& s) { return TrimLeftControls(s).empty(); }

// Why the JsHint command leaves a JavaScript file alone: the usage mode and where it is set.
std::string JsHintOffText(TCodeTool& tool) {
    const uint8_t usage = tool.Usage();
    const char* captions[] = {rs_codetool_use_project, rs_codetool_use_always, rs_codetool_use_never,
                              rs_codetool_use_no_alt};
    std::string why;
    switch (usage) {
        case ctuIfProjectConfig: why = "the project has no JSHint configuration"; break;
        case ctuNever: why = "it never runs"; break;
        case ctuIfNoOtherTool: {
            std::string other;
            for (TCodeTool* t : CodeTools())
                if (t != &tool && t->Kind() == tool.Kind() && t->Enabled() && (t->FileTypes() & tool.FileTypes()).any())
                    other += (other.empty() ? "" : ", ") + t->Name();
            why = other.empty() ? "another checker is enabled" : other + " checks JavaScript";
            break;
        }
        default: why = "JSHint is not available"; break;
    }
    return "JsHint did not run: its usage is \"" + std::string(captions[usage < 4 ? usage : 0]) + "\" and " + why +
           ". Change it in Tools > Options > Code Tools.";
}

void MarkToolRan(const IPtr<ILangsFile>& model, const std::string& toolName) {
    IPtr<IJsonObject> settings;
    model->GetSettings(settings);
    if (settings) settings->SetBoolean(toolName, true);
}

// The checks of one document; the text is fetched once, on first need.
class TWindowCodeChecks : public ICodeCheckRunner {
public:
    TWindowCodeChecks(TfrmMain& window, const IPtr<ILangsFile>& model) : FWindow(window), FModel(model) {}
    void ClearEditedMark() override { FModel->SetFlag(1, false); }
    bool ShuttingDown() override { return (AppState.load() & asTerminating) != 0; }
    std::string FetchText() override {
        if (!FFetched) {
            FFetched = true;
            TCustomChildFrame* frame = nullptr;
            if (FWindow.FindChildByCodeModel(FModel, frame, false))
                if (auto* text = dynamic_cast<TfmeChild*>(frame)) text->GetEditorText(FText);
        }
        return FText;
    }
    void RunHtmlTidy(const std::string& text, bool async) override { FWindow.RunHtmlTidy(FModel, &text, async); }
    void RunJsHint(const std::string& text) override {
        ForgetMarkersIfChanged(text);
        FWindow.RunJsHint(FModel, &text);
    }
    void RunCodeTool(const std::string& toolName, const std::string& text) override {
        ForgetMarkersIfChanged(text);
        auto* tool = dynamic_cast<TExternalNodeTool*>(FindCodeTool(toolName));
        if (!tool || !tool->IsEnabledFor(FModel)) return;
        MarkToolRan(FModel, toolName);
        const auto& active = CodeToolWindowHooks().ActiveFileName;
        tool->Run(FetchText(), FModel->GetFileName(), active && IsSameFileName(active(), FModel->GetFileName()));
    }

private:
    // The markers keep a checker from running twice on the same text; a text that changed since the
    // last checks is checked again by every tool.
    void ForgetMarkersIfChanged(const std::string& text) {
        if (FMarkersChecked) return;
        FMarkersChecked = true;
        IPtr<IJsonObject> settings;
        FModel->GetSettings(settings);
        if (!settings) return;
        const std::string hash = std::to_string(std::hash<std::string>()(text));
        if (settings->GetString(kCheckedTextKey) == hash) return;
        for (TCodeTool* tool : CodeTools())
            if (tool->Kind() == ctkChecker) settings->Delete(tool->Name());
        settings->SetString(kCheckedTextKey, hash);
    }
    static constexpr const char* kCheckedTextKey = "CodeToolsCheckedText";

    TfrmMain& FWindow;
    IPtr<ILangsFile> FModel;
    bool FMarkersChecked = false;
    bool FFetched = false;
    std::string FText;
};

}  // namespace

bool TfrmMain::GetActiveCodeModel(IPtr<ILangsFile>& model) {
    model = nullptr;
    if (auto* text = dynamic_cast<TfmeChild*>(ActiveChild())) text->GetCodeModel(model);
    return model != nullptr;
}

bool TfrmMain::IsActiveModel(const IPtr<ILangsFile>& model) {
    IPtr<ILangsFile> active;
    return model && GetActiveCodeModel(active) && active.get() == model.get();
}

void TfrmMain::RunCodeChecks(const IPtr<ILangsFile>& model) {
    if (!model) return;
    // node's own sources (saved for stepping through them) are not the user's to check
    std::string nodeData;
    GetNodeDataFolder(nodeData);
    if (!nodeData.empty() && FileIsInFolder(model->GetFileName(), IncludeTrailingPathDelimiter(nodeData))) return;
    TWindowCodeChecks runner(*this, model);
    TCodeCheckDocument doc;
    doc.Language = model->GetHighlighterKind();
    doc.FileType = model->GetFileType();
    orvik::RunCodeChecks(doc, runner);
}

// ---- HTML Tidy ------------------------------------------------------------------------------------

void TfrmMain::RunHtmlTidy(const IPtr<ILangsFile>& model, const std::string* textIn, bool async) {
    if (!model) return;
    std::string text;
    if (textIn) text = *textIn;
    else GetCodeModelText(model, nullptr, text);
    const std::string fileName = model->GetFileName();
    auto* messages = dynamic_cast<TfrmMessages*>(FMessages);
    if (text.find('<') == std::string::npos) {
        if (messages) messages->ClearFileMessages(fileName, GetHtmlTidyTool(), false);
        return;
    }
    if (async) {
        // The answer names the file; a document closed meanwhile is not found again and its result goes.
        const TWindowGuard guard(this);
        RunTidyAsync(text, fileName, [guard, fileName](int exitCode, const std::string& output, void*) {
            TfrmMain* self = guard.Get();
            if (!self) return;
            IPtr<ILangsFile> found;
            TLangsFilesList* cache = GetLangsFilesList();
            if (!self->FindChildByFileName(fileName) || !cache || !cache->TryFindFile(fileName, found) || !found) return;
            self->ShowTidyMessages(output, exitCode, found);
        }, nullptr);
        return;
    }
    std::string tidied, output;
    const int exitCode = orvik::RunTidyText(text, fileName, tidied, output);
    if (!tidied.empty() && IsActiveModel(model))
        if (TqxSynEdit* ed = ActiveEditor()) ReplaceAllEditorText(*ed, tidied, true);
    if (exitCode > 0) ShowTidyMessages(output, exitCode, model);
}

void TfrmMain::ShowTidyMessages(const std::string& output, int, const IPtr<ILangsFile>& model) {
    auto* messages = dynamic_cast<TfrmMessages*>(FMessages);
    if (!messages || !model) return;
    std::string text = TrimLeftControls(output);
    if (text.compare(0, 5, "line ") != 0) text.clear();
    TCustomMessagesFrame* group = GetHtmlTidyTool();
    if (!group) return;
    if (text.empty()) {
        messages->ClearFileMessages(model->GetFileName(), group, false);
        return;
    }
    messages->SetFileMessages(text, group, model->GetFileName(), 0, true, IsActiveModel(model));
    DockManager().ShowDockable(FMessages, true, false);
}

// ---- JSHint -----------------------------------------------------------------------------------------

TCustomMessagesFrame* TfrmMain::JsHintGroup() {
    auto* messages = dynamic_cast<TfrmMessages*>(FMessages);
    if (!messages) return nullptr;
    TCustomMessagesFrame* frame = nullptr;
    if (!FJsHintGroup || !messages->FindGroup(FJsHintGroup, frame, false)) {
        const auto& maker = CodeToolWindowHooks().FrameMaker;
        FJsHintGroup = messages->AddGroup(JsHintToolName, JumpToTidyMessage, 2, maker);
        if (TCodeTool* tool = JsHintTool()) {
            if (!tool->Group()) tool->SetGroup(FJsHintGroup);
            messages->SetGroupTool(FJsHintGroup, tool->ConfigFile());
        }
    }
    return FJsHintGroup;
}

void TfrmMain::RunJsHint(const IPtr<ILangsFile>& model, const std::string* textIn, bool command) {
    if (!model) return;
    // The automatic check follows the usage mode and the file's marker. The command runs on every
    // document but a JavaScript file whose mode keeps JSHint off; then it says why instead.
    if (TCodeTool* tool = JsHintTool()) {
        if (command) {
            if (model->GetFileType() == ftJavaScript && !tool->Enabled()) {
                SetStatusText(JsHintOffText(*tool));
                return;
            }
        } else if (!tool->IsEnabledFor(model)) {
            return;
        }
    }
    MarkToolRan(model, JsHintToolName);
    std::string text;
    if (textIn) {
        text = *textIn;
    } else {
        TCustomChildFrame* frame = nullptr;
        if (FindChildByCodeModel(model, frame, false))
            if (auto* tf = dynamic_cast<TfmeChild*>(frame)) tf->GetEditorText(text);
    }
    const std::string fileName = model->GetFileName();
    auto* messages = dynamic_cast<TfrmMessages*>(FMessages);
    if (IsBlank(text)) {
        // Only what an earlier check left goes: a blank script (the start's empty one) makes no group.
        TCustomMessagesFrame* group = nullptr;
        if (messages && FJsHintGroup && messages->FindGroup(FJsHintGroup, group, false))
            messages->ClearFileMessages(fileName, FJsHintGroup, false);
        return;
    }
    // The tool process has no model of the window's files: the host kind goes along as the mode. A
    // page is checked by its scripts there; one without scripts answers nothing, which clears it.
    // A run that gives no answer in the tool's time (a very large script) shows no findings: the
    // status bar says so, and what an earlier run found stays, rather than reading as a clean file.
    TIPCToolCacheInfo info;
    info.Kind = IpcToolKindJsHint;
    info.FileName = fileName;
    info.Text = std::move(text);
    info.Mode = model->GetHostKind();
    info.ReportFailure = true;
    info.Callback = [guard = TWindowGuard(this)](TIPCToolAsync* worker) {
        TfrmMain* self = guard.Get();
        if (!self) return;
        if (worker->Answered) self->JsHintDone(worker->GetFileName(), worker->Result);
        else
            self->SetStatusText("JsHint gave no answer for \"" + GetFileName(worker->GetFileName()) +
                                "\" in time: its findings are not shown.");
    };
    TIPCToolAsync::Post(std::move(info), IsActiveModel(model));
}

void TfrmMain::JsHintDone(const std::string& fileName, const std::string& answer) {
    auto* messages = dynamic_cast<TfrmMessages*>(FMessages);
    if (!messages) return;
    TCustomMessagesFrame* group = JsHintGroup();
    if (!group) return;
    if (IsBlank(answer)) {
        messages->ClearFileMessages(fileName, group, false);
        return;
    }
    const bool active = ActiveChild() && IsSameFileName(ActiveChild()->GetFileName(), fileName);
    messages->SetFileMessages(answer, group, fileName, 0, true, active);
    DockManager().ShowDockable(FMessages, true, active);
}

// ---- the beautifier ----------------------------------------------------------------------------------

void TfrmMain::RunJsBeautifier(TfmeChild* frame, int start, int end, int languageKind) {
    if (!frame || !frame->Editor()) return;
    const int mode = BeautifierModeOf(languageKind);
    if (mode < 0) return;
    TqxSynEdit* ed = frame->Editor();
    const std::string text = ed->GetTextRange(start, end);
    const std::string options = BeautifierOptionsText(ed->GetUseTabs(), ed->GetIndentSize(), ed->InsertFinalNewline,
                                                      int(ed->GetLineBreakStyle()), ed->MaxLineLength());
    // The tool process reads the project's ".jsbeautifyrc" itself; the editor's own options win. The
    // answer comes back through the main-thread queue, so the window stays responsive meanwhile.
    const std::string fileName = frame->GetFileName();
    TIPCToolCacheInfo info;
    info.Kind = IpcToolKindBeautifier;
    info.FileName = fileName;
    info.Text = text;
    info.Options = options;
    info.Mode = mode;
    info.ReportFailure = true;
    info.Callback = [guard = TWindowGuard(this), frame, fileName, start, text](TIPCToolAsync* worker) {
        if (TfrmMain* self = guard.Get())
            self->JsBeautifierDone(frame, fileName, start, text, worker->Answered, worker->Result);
    };
    TIPCToolAsync::Post(info, true);
}

void TfrmMain::JsBeautifierDone(TfmeChild* frame, const std::string& fileName, int start, const std::string& text,
                                bool answered, const std::string& result) {
    // The frame may have been closed meanwhile: it is looked up again before it is touched.
    if (FindChildByFileName(fileName) != frame || !frame->Editor()) return;
    if (!answered) {
        ShowErrorBox("JsBeautifier gave no answer; \"" + GetFileName(fileName) + "\" is unchanged.");
        return;
    }
    if (result.empty()) return;
    TqxSynEdit* ed = frame->Editor();
    const int end = start + int(text.size());
    // Text typed meanwhile wins over the formatted copy of the old text.
    if (end > int(ed->Sci(Sci::SCI_GETLENGTH)) || ed->GetTextRange(start, end) != text) return;
    ed->Sci(Sci::SCI_SETSEL, start, end);
    ReplaceEditorSelection(*ed, result, true);
}

void TfrmMain::BeautifySelection(TfmeChild* frame) {
    if (!frame || !frame->Editor()) return;
    TqxSynEdit* ed = frame->Editor();
    int kind = 0;
    if (ed->hasSelectedText()) {
        const int start = int(ed->Sci(Sci::SCI_GETSELECTIONSTART)), end = int(ed->Sci(Sci::SCI_GETSELECTIONEND));
        // The end is the last selected character: the position after it already belongs to what follows.
        const TPoint a = CharPosToCaretXY(*ed, start + 1), b = CharPosToCaretXY(*ed, end);
        kind = LanguageKindAt(ed, a.X, a.Y);
        if (LanguageKindAt(ed, b.X, b.Y) != kind) return;
    } else {
        kind = frame->GetLanguage();
        ed->Sci(Sci::SCI_SELECTALL);
    }
    RunJsBeautifier(frame, int(ed->Sci(Sci::SCI_GETSELECTIONSTART)), int(ed->Sci(Sci::SCI_GETSELECTIONEND)), kind);
}

// ---- the commands ----------------------------------------------------------------------------------

void TfrmMain::InstallCodeToolHooks() {
    const TWindowGuard guard(this);
    auto& hooks = CodeToolWindowHooks();
    hooks.ActiveFileName = [guard]() {
        TfrmMain* self = guard.Get();
        return self && self->ActiveChild() ? self->ActiveChild()->GetFileName() : std::string();
    };
    hooks.ShowMessages = [guard](bool activate) {
        TfrmMain* self = guard.Get();
        if (self && self->FMessages) DockManager().ShowDockable(self->FMessages, true, activate);
    };
    hooks.FrameMaker = [](QWidget* parent) -> TCustomMessagesFrame* { return new TCodeToolMsgFrame(parent); };
}

void TfrmMain::RemoveCodeToolHooks() { CodeToolWindowHooks() = TCodeToolWindowHooks(); }

void TfrmMain::CreateCodeToolActions() {
    InstallCodeToolHooks();
    const struct {
        const char* Name;
        const char* Caption;
        const char* Key;
        bool (*Rule)(const TEditCommandState&);
        std::function<void(TAction*)> Execute;
    } defs[] = {
        {"actJsBeautifier", "JsBeautifier", "Ctrl+Alt+F", &JsBeautifierEnabled,
         [this](TAction*) { BeautifySelection(dynamic_cast<TfmeChild*>(ActiveChild())); }},
        {"actHtmlTidy", "Html Tidy", "", &HtmlTidyEnabled,
         [this](TAction*) {
             IPtr<ILangsFile> model;
             if (GetActiveCodeModel(model)) RunHtmlTidy(model, nullptr, false);
         }},
        {"actJsHint", "JsHint", "", &JsHintEnabled,
         [this](TAction*) {
             IPtr<ILangsFile> model;
             if (GetActiveCodeModel(model)) RunJsHint(model, nullptr, true);
         }},
    };
    for (const auto& d : defs) {
        auto rule = d.Rule;
        TAction* a = CreateAction(d.Name, d.Execute, actl1, 0, 0, d.Caption, [this, rule](TAction* self) {
            const TEditCommandState s = EditCommandState();
            self->setEnabled(OnlySE_Update(s) && rule(s));
        });
        a->Category = "Source";
        if (*d.Key) a->setShortcut(QKeySequence(QString::fromLatin1(d.Key)));
    }
}

}  // namespace orvik
