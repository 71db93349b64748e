// The main window's side of the definitions check.
#include "shell/gui/main_window/definitions_check_link.h"

#include <QTimer>

#include "codemodel/files/parsed_file.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/services/services_state.h"
#include "shell/commands/code_checks.h"
#include "shell/gui/main_window/script_main_window.h"

namespace orvik {

// Runs the automatic code checks of a parsed file and settles how the window closes around a
// background check. RunCodeChecks wraps the window and the model in a runner; the checks call back
// through it for the text and the tools. The tool hooks are one shared set, made on first use. A
// close asked for during a check is put off by DeferCloseForCheck and carried out later through
// CloseMainWindow.
TCodeCheckToolHooks& CodeCheckToolHooks() {
    static TCodeCheckToolHooks hooks;
    return hooks;
}

namespace {

class TWindowCodeCheckRunner : public ICodeCheckRunner {
public:
    TWindowCodeCheckRunner(TfrmMain& window, const IPtr<ILangsFile>& model) : FWindow(window), FModel(model) {}
    void ClearEditedMark() override { FModel->SetFlag(1, false); }
    bool ShuttingDown() override { return MainFormClosing.load(); }
    // Gives an empty string when no frame shows the model or the frame is not a TfmeChild. A frame
    // that was found must be released on both paths.
    std::string FetchText() override {
        std::string text;
        TCustomChildFrame* frame = nullptr;
        if (FWindow.FindChildByCodeModel(FModel, frame, true)) {
            if (auto* t = dynamic_cast<TfmeChild*>(frame)) t->GetEditorText(text);
            frame->Release();
        }
        return text;
    }
    void RunHtmlTidy(const std::string& text, bool async) override {
        if (CodeCheckToolHooks().RunHtmlTidy) CodeCheckToolHooks().RunHtmlTidy(FModel->GetFileName(), text, async);
    }
    void RunJsHint(const std::string& text) override {
        if (CodeCheckToolHooks().RunJsHint) CodeCheckToolHooks().RunJsHint(FModel->GetFileName(), text);
    }
    void RunCodeTool(const std::string& toolName, const std::string& text) override {
        if (CodeCheckToolHooks().RunCodeTool) CodeCheckToolHooks().RunCodeTool(toolName, FModel->GetFileName(), text);
    }

private:
    TfrmMain& FWindow;
    IPtr<ILangsFile> FModel;
};

}  // namespace

void TfrmMain::RunCodeChecks(const IPtr<ILangsFile>& model) {
    if (!model) return;
    TCodeCheckDocument doc;
    doc.Language = model->GetHighlighterKind() == langMarkup ? langMarkup : 0;
    doc.FileType = model->GetFileType();
    TWindowCodeCheckRunner runner(*this, model);
    // The qualification picks the free function; the plain name would find this method.
    orvik::RunCodeChecks(doc, runner);
}

void TfrmMain::CloseMainWindow() {
    // Asked from the check's last step: the close runs once that step is over.
    QTimer::singleShot(0, this, [this] { close(); });
}

bool TfrmMain::DeferCloseForCheck() {
    if (!RunningDefinitionsCheck()) return false;
    // The running parse stops early; the check's last step closes the window.
    CloseDeferred = true;
    // True tells the caller to keep the window open for now.
    return true;
}

}  // namespace orvik
