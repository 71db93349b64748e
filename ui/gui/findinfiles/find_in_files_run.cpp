/*
 * Starts find-in-files searches, shows their matches on a results page and makes the replacements
 * in the editors afterwards. StartFindInFiles checks the pattern, gathers the file names and
 * unsaved editor texts, and hands them to a worker thread that reports through TSearchPageSink.
 * The worker also leaves its progress in a shared object, which the sink reads under the shared
 * lock when the main thread is idle. The thread's OnDone leads to ReplacePass, which visits the
 * job's files one by one. InstallFindInFiles connects the dialog and the list of open files to the
 * hooks that other code calls.
 */
#include "ui/gui/findinfiles/find_in_files_run.h"

#include <atomic>
#include <memory>

#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/search/editor_search.h"
#include "documents/gui/search/replace_dialog.h"
#include "documents/hooks/window_command_hooks.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/settings/word_delimiters.h"
#include "foundation/core/helpers.h"
#include "foundation/core/shared_lock.h"
#include "foundation/files/files.h"
#include "ui/gui/findinfiles/find_in_files_dialog.h"
#include "ui/gui/tool_windows/search_results.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {

// Raised once per started search and lowered in Finished, so each search needs exactly one
// Finished call for RunningFindInFiles to return to zero.
std::atomic<int> GRunning{0};

// A search's page: made when the worker starts, fed with its batches; a page the user closed
// takes nothing more.
class TSearchPageSink : public IFindInFilesResults {
public:
    explicit TSearchPageSink(std::shared_ptr<TFindProgress> progress) : FProgress(std::move(progress)) {}
    // The idle handler holds a bare this pointer, so it must be gone before the sink is. The id is
    // 0 when no page was started or Finished has already run.
    ~TSearchPageSink() override { RemoveIdleHandler(FIdleId); }

    void StartPage(const std::string& searchText, const std::shared_ptr<TSearchPageState>& state) override {
        TSearchResultsForm* form = GetSearchResultsForm(true);
        FForm = form;
        FPage = form->AddSearchPage(searchText, true);
        // The page gets the same state object as the search; a stop request set on the page
        // reaches the worker only through it.
        FPage->State = state;
        ShowDockableWindow(form, true, true);
        form->SearchStarted(FPage);
        // The progress shows whenever the main thread is idle.
        FIdleId = AddIdleHandler([this] { ShowProgress(); });
    }
    void AddMatches(const std::string& fileName, bool newFile, const std::vector<TFindMatchNode>& matches) override {
        if (!FForm || !FPage) return;
        // The page shows its batches together, at most every few tens of milliseconds.
        FForm->BeginBatch(FPage);
        // One file's matches can arrive in several batches: the first has newFile set and makes
        // the node, and later ones add under the remembered node.
        if (newFile) FFileNode = FForm->AddFileNode(FPage, fileName);
        for (const TFindMatchNode& m : matches) FForm->AddMatchNode(FPage, FFileNode, m.Display, m.Key);
        FForm->EndBatch(FPage);
    }
    void AddUnreadable(const std::string& fileName, const std::string& reason) override {
        if (!FForm || !FPage) return;
        FForm->BeginBatch(FPage);
        // A local node, so the file node remembered for AddMatches is not disturbed.
        TSearchNode node = FForm->AddFileNode(FPage, fileName);
        FForm->AddMatchNode(FPage, node, reason, std::string());
        FForm->EndBatch(FPage);
    }
    void AddNotChanged(const std::string& fileName, const std::string& reason) override {
        if (FForm && FPage) FForm->AddNotChangedNode(FPage, fileName, reason);
    }
    void Finished(bool stopped, int processed) override {
        RemoveIdleHandler(FIdleId);
        FIdleId = 0;
        if (FForm && FPage) FForm->SearchFinished(FPage, stopped, processed);
        // Counted down even when the user has closed the page, because the search itself is over.
        --GRunning;
    }

private:
    void ShowProgress() {
        if (!FForm || !FPage) return;
        std::string text;
        int processed;
        {
            // Copies both values under the lock and releases it before touching the page, so the
            // worker never waits for the display.
            TSharedVarsLock lock;
            text = FProgress->Progress;
            processed = FProgress->Processed;
        }
        // Idle handlers run often, so the page is updated only when something changed.
        if (text != FPage->Progress || processed != FPage->SearchedCount) FForm->SetSearchProgress(FPage, text, processed);
    }

    std::shared_ptr<TFindProgress> FProgress;
    // Both QPointers turn null when their widget is destroyed, which is how the methods notice
    // that the form or page is gone.
    QPointer<TSearchResultsForm> FForm;
    QPointer<TSearchResultsTab> FPage;
    TSearchNode FFileNode = nullptr;
    int FIdleId = 0;
};

// The open document of FileName; none when it is not open.
IPtr<ICustomChildForm> FindDocument(IMainForm& main, const std::string& fileName) {
    ICustomChildFormArray docs;
    main.GetChildInterfaces(docs, false, "");
    for (const IPtr<ICustomChildForm>& d : docs)
        if (d && IsSameFileName(d->GetFileName(), fileName)) return d;
    return nullptr;
}

}  // namespace

int RunningFindInFiles() { return GRunning.load(); }

// Returns true once the worker is started; false means that no thread was made and no page
// appears.
bool StartFindInFiles(const TFindScope& scope, TSynSearchOptions flags, const std::string& searchText,
                      const std::string& replaceText) {
    // A malformed pattern is told before any file is read.
    try {
        TTextSearch check(searchText, flags, GetWordDelimiters(0));
    } catch (const ESearchError& e) {
        ShowErrorBox(e.what());
        return false;
    }
    std::vector<std::string> files;
    if (!CollectFindFiles(scope, files)) return false;
    // Open documents with unsaved changes are searched as the user sees them.
    std::map<std::string, std::string> texts;
    if (IMainForm* main = MainForm()) {
        ICustomChildFormArray docs;
        main->GetChildInterfaces(docs, false, "");
        for (const IPtr<ICustomChildForm>& d : docs) {
            auto* frame = d ? dynamic_cast<TfmeChild*>(d->GetChildFrame()) : nullptr;
            // Documents without changes are left out, as the worker can read the same text from
            // disk.
            if (!frame || !frame->GetModified()) continue;
            std::string text;
            frame->GetEditorText(text);
            texts[frame->GetFileName()] = std::move(text);
        }
    }
    auto progress = std::make_shared<TFindProgress>();
    auto sink = std::make_shared<TSearchPageSink>(progress);
    auto* thread = new TFindInFileThread(std::move(files), flags, searchText, replaceText, (flags & ssoReplace) != 0, sink);
    thread->Progress = progress;
    thread->Texts = std::move(texts);
    // The lambda holds its own reference to the sink, so the sink is still there when the replace
    // pass reports to it.
    thread->OnDone = [sink](const TFindReplaceJob& job) { ReplacePass(job, sink.get()); };
    thread->SetFreeOnTerminate(true);
    // Counted before Start, since a quick search could otherwise finish first and take the count
    // below zero. The thread frees itself, so it is fully set up by now and not touched after
    // Start.
    ++GRunning;
    thread->Start();
    return true;
}

// Replaces in the editors, not in the files on disk: each file is used from its open document or
// opened for the pass. Files that cannot be changed are reported to the page and skipped, and the
// pass goes on with the next one.
void ReplacePass(const TFindReplaceJob& job, IFindInFilesResults* results) {
    // An empty replacement deletes the matches the user confirms.
    if (job.Stopped || !job.Replace || (AppState.load() & asTerminating)) return;
    IMainForm* main = MainForm();
    if (!main) return;
    // A copy, because answering Replace All changes the flags for the rest of the pass.
    TSynSearchOptions flags = job.Flags;
    auto notChanged = [results](const std::string& fileName, const char* reason) {
        if (results) results->AddNotChanged(fileName, reason);
    };
    for (const std::string& fileName : job.Files) {
        // Its matches stay as they are, and the page says so.
        if (CheckFileExists(fileName) && IsFileReadOnly(fileName)) {
            notChanged(fileName, rsReadOnlyNotChanged);
            continue;
        }
        bool openedHere = false;
        IPtr<ICustomChildForm> doc = FindDocument(*main, fileName);
        if (doc) {
            main->SetActiveDocument(doc);
        } else {
            // The call fills doc; if it stays empty, the check for a frame below reports the file
            // as not opened.
            main->OpenDocument(fileName, true, doc, false);
            openedHere = true;
        }
        auto* frame = doc ? dynamic_cast<TfmeChild*>(doc->GetChildFrame()) : nullptr;
        if (!frame || !frame->Editor()) {
            notChanged(fileName, rsCannotOpenNotChanged);
            continue;
        }
        TqxSynEdit* editor = frame->Editor();
        if (editor->isReadOnly()) {
            notChanged(fileName, rsReadOnlyNotChanged);
            if (openedHere) main->CloseDocument(doc);
            continue;
        }
        bool cancelled = false, replaceAll = false;
        // The search's own prompt for the pass; the frame's handler comes back after it.
        TSourceEditor::TReplaceTextEvent own = editor->OnReplaceText;
        // The handler refers to this pass's local variables, so the editor's own handler must be
        // put back before they go out of scope.
        editor->OnReplaceText = [editor, &cancelled, &replaceAll](const std::string& search, const std::string& replace,
                                                                  int line, int column) {
            const int answer = ConfirmReplace(editor, search, replace, line, column);
            if (answer == raCancel) cancelled = true;
            if (answer == raReplaceAll) replaceAll = true;
            return answer;
        };
        TSearchReplaceResult result;
        try {
            SearchReplace(*editor, job.SearchText, job.ReplaceText, flags, &result);
        } catch (const ESearchError& e) {
            ShowErrorBox(e.what());
            // The same pattern would fail in the next file too, so an error ends the pass like
            // Cancel.
            cancelled = true;
        }
        editor->OnReplaceText = own;
        // Replace All in the second of three files makes the third run without prompts, while the
        // first was still asked about.
        if (replaceAll) flags &= ~ssoPrompt;
        // Opened only for the pass and left as it was: closed again.
        if (openedHere && result.Replaced == 0) main->CloseDocument(doc);
        // Checked after the clean-up above, so a cancelled file also gets its handler back and is
        // closed if it was opened for nothing. Replacements already made stay.
        if (cancelled) break;
    }
}

void InstallFindInFiles() {
    WindowCommandHooks().FindInFiles = [](const std::string& text, bool replace) { FindInFilesDialog(text, replace); };
    // The main form is looked up at each call rather than captured, so this can be installed
    // before the form exists; without one the list is empty.
    FindFileSources().OpenFiles = [](const std::string& masks) {
        std::vector<std::string> files;
        IMainForm* main = MainForm();
        if (!main) return files;
        ICustomChildFormArray docs;
        main->GetChildInterfaces(docs, false, masks);
        for (const IPtr<ICustomChildForm>& d : docs)
            if (d) files.push_back(d->GetFileName());
        return files;
    };
}

}  // namespace orvik
