// Parse requests, their placement on threads and the end of a batch. The waiting and batch lists
// and the dependent-parse flag need no lock of their own: tracked parses run one at a time, on the
// checker or on the main thread while the checker is held idle.
#include "codemodel/parsing/parse_requests.h"

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/registries/loading_files.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/lists/containers.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/core/scope_guard.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace orvik {

namespace {

// Takes a parse request from its creation to the end of its batch. ParseFileItems builds the
// request, RunParseRequest gives it its text, and DoParse either queues it for the checker,
// refuses it, parks its file as waiting or runs the language's parser. Parsers may request further
// files, so parses nest; when the outermost one ends, FinishBatch parses again the waiting files
// that linked to a half-filled model and then the file itself. The loading, waiting and batch
// lists carry this state between nested calls, so the order in which DoParse changes them matters.
std::atomic<int32_t> GPriorityCount{0};
std::atomic<uint64_t> GLastParseTick{0};
// True while a dependent parse runs. DoParse then refuses further requests, which keeps the
// reparses of FinishBatch from starting parses of their own.
bool GInDependentParse = false;

std::mutex GStateLock;  // guards the creation of the shared objects below
std::unique_ptr<TCheckDefsQueueList> GQueue;
IPtr<IFPInterfaceList> GWaitingFiles;
IPtr<IFPInterfaceList> GBatchFiles;

IPtr<IInterface> AsItem(const IPtr<ILangsFile>& file) { return IPtr<IInterface>(file.get()); }

bool Contains(const IPtr<IFPInterfaceList>& list, const IPtr<ILangsFile>& file) {
    return list->IndexOf(AsItem(file)) >= 0;
}

IPtr<ILangsFile> FileAt(const IPtr<IFPInterfaceList>& list, int index) {
    IPtr<IInterface> item = list->Get(index);
    // An entry that is not a file gives null, which FinishBatch skips.
    return IPtr<ILangsFile>(dynamic_cast<ILangsFile*>(item.get()));
}

IPtr<ILangsFile> FileOfItems(const IPtr<ILangsFileItems>& items) {
    return items ? items->GetFile() : IPtr<ILangsFile>();
}

// A link record to Target that Items made while Target was being filled.
bool LinkedWhileBusy(const IPtr<ILangsFile>& file, const IPtr<ILangsFile>& target) {
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    TLangsLinkedFileRec rec;
    return items && items->GetLinkedFileRec(target, rec) && rec.Parsing;
}

void SetReparseCause(const IPtr<ILangsFile>& file, const IPtr<ILangsFile>& cause) {
    TLangsFileInfo& info = file->Lock();
    info.ReparseCause = cause;
    file->Unlock();
}

bool ReadFileText(const IPtr<ILangsFile>& file, TThread* checker, std::string& text) {
    // The cache may fail to give a text, and its false is passed on. Without a cache the file is
    // read from disk, the answer is true and the detected encoding is dropped.
    if (ILangsFilesList* cache = GetLangsFilesIntf()) return cache->GetFileText(file, checker, text);
    std::string encoding;
    text = LoadTextFileUTF8(encoding, file->GetFileName(), false);
    return true;
}

}  // namespace

// ---- the queue ----

TCheckDefsQueueList::TCheckDefsQueueList() : TGThreadRecordStringList<TLangsFillFileItemsRec>(false, false) {}

void TCheckDefsQueueList::Push(const TLangsFillFileItemsRec& request, bool first) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (!first) {
        Add(std::string(), nullptr, request);
        return;
    }
    // The lock is held over both steps, so no Pop can take the new entry before its request is
    // stored.
    Inner()->InsertObject(0, std::string(), nullptr);
    SetRecord(0, request);
}

bool TCheckDefsQueueList::Pop(TLangsFillFileItemsRec& request) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (FList->Count() == 0) {
        // An empty queue also clears the caller's record, so nothing of an earlier request stays
        // in it.
        ClearFillFileItemsRec(request);
        return false;
    }
    GetRecord(0, request);
    Inner()->Delete(0);
    return true;
}

TCheckDefsQueueList* GetCheckDefsQueue() {
    std::lock_guard g(GStateLock);
    if (!GQueue) GQueue = std::make_unique<TCheckDefsQueueList>();
    // The caller gets a plain pointer that must not be kept past FreeCheckDefsQueue. A call after
    // that makes a new, empty queue.
    return GQueue.get();
}

void FreeCheckDefsQueue() {
    // Declared before the guard and so destroyed after it: the queue's contents are released when
    // GStateLock is already free. ReleaseParseRequestLists does the same.
    std::unique_ptr<TCheckDefsQueueList> queue;
    std::lock_guard g(GStateLock);
    queue = std::move(GQueue);
}

IPtr<IFPInterfaceList> GetWaitingFiles() {
    std::lock_guard g(GStateLock);
    if (!GWaitingFiles) GWaitingFiles = NewInterfaceList();
    return GWaitingFiles;
}

IPtr<IFPInterfaceList> GetBatchFiles() {
    std::lock_guard g(GStateLock);
    if (!GBatchFiles) GBatchFiles = NewInterfaceList();
    return GBatchFiles;
}

void ReleaseParseRequestLists() {
    IPtr<IFPInterfaceList> waiting, batch;
    std::lock_guard g(GStateLock);
    waiting = std::move(GWaitingFiles);
    batch = std::move(GBatchFiles);
}

uint64_t GetLastParseTick() { return GLastParseTick.load(); }
int32_t GetPriorityParseCount() { return GPriorityCount.load(); }

bool IsPriorityParseActive() { return GPriorityCount.load(std::memory_order_acquire) > 0; }

// ---- requests ----

bool ParseFileItems(const IPtr<ILangsFile>& file, uint32_t flags, TThread* checker,
                    const IPtr<ILangsFileItems>& targetItems) {
    if (!file) return false;
    TLangsFillFileItemsRec request;
    // Each request fills a new store, so the file's present items are not touched here.
    request.Items = TILangsFileItems::Create(file);
    request.Thread = checker;
    request.TextLength = int32_t(request.Items->GetSourceText().size());
    request.HighlighterKind = file->GetHighlighterKind();
    request.Flags = flags;
    // The items that asked for this file. When the file turns out to be in the middle of a parse,
    // DoParse uses them to find the asking file and park it.
    request.FromItems = targetItems;
    return RunParseRequest(request);
}

bool RunParseRequest(TLangsFillFileItemsRec& request) {
    IPtr<ILangsFile> file = FileOfItems(request.Items);
    if (!file) return false;
    // Only the outermost priority request counts.
    struct TPriority {
        bool Counted = false;
        ~TPriority() {
            if (Counted) GPriorityCount.fetch_sub(1);
        }
    } priority;
    // A request nested in a counted one finds the count above 0 and leaves it alone, so the count
    // goes from 0 to 1 and back to 0 once, on whichever return ends the outer request.
    if (!IsPriorityParseActive() && (request.Flags & prPriorityEditor)) {
        GPriorityCount.fetch_add(1);
        priority.Counted = true;
    }
    // Cleared before the text is read: a change marked during the parse then stays marked, where
    // clearing afterwards would lose it.
    file->SetModified(false);
    // A definition file that a parse-ahead batch read is not read a second time.
    std::shared_ptr<const std::string> readAhead;
    if (TextReadAheadHook && !file->HasFlag(12)) readAhead = TextReadAheadHook(file);
    std::string text;
    if (!readAhead && !ReadFileText(file, request.Thread, text)) {
        // No text to parse (the editor's main thread did not answer): the items stay as they are
        // and the model stays due for a parse.
        file->SetModified(true);
        return false;
    }
    request.Items->SetSourceText(readAhead ? *readAhead : text);
    readAhead.reset();
    // An editor's model keeps its text; the others let it go after the parse.
    TScopeGuard dropText([&] {
        if (!file->HasFlag(12)) request.Items->SetSourceText(std::string());
    });
    return DoParse(request);
}

// False covers a queued, refused, parked or failed request alike; the caller cannot tell them
// apart.
bool DoParse(TLangsFillFileItemsRec& request) {
    IPtr<ILangsFile> file = FileOfItems(request.Items);
    if (!file) return false;
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(request.HighlighterKind);

    // Placement: a request runs on the running checker's own thread; a request made there without
    // a checker is bound to it (deferring it to the same thread's queue would defer it for ever).
    TThread* running = GetCheckDefsThread();
    bool onChecker = running && TThread::CurrentThread() == running;
    if (onChecker && !request.Thread) request.Thread = running;
    if (!(onChecker && request.Thread == running)) {
        // The main thread parses only under a priority request and once the checker is idle. If
        // the wait times out the request is dropped, not queued; other requests from outside the
        // checker go to the queue.
        if (IsPriorityParseActive() && IsMainThread()) {
            // Serves the checker's synchronised calls while it waits.
            if (!WaitForByteValue(GetPriorityWaitTimeout(), &CheckerBusy, 0)) return false;
        } else {
            GetCheckDefsQueue()->Push(request, false);
            return false;
        }
    }

    if (!ParseAllowed(file) || GInDependentParse) return false;
    if (file->HasFlag(13)) return false;
    if (file->HasFlag(10)) {
        file->SetChanged(false);
        return false;
    }

    IPtr<IFPInterfaceList> parsing = GetLoadingFilesList();
    IPtr<IFPInterfaceList> waiting = GetWaitingFiles();
    IPtr<IFPInterfaceList> batch = GetBatchFiles();
    // A range parse is entered in none of the lists and may run on a file that is already being
    // parsed.
    bool untracked = (request.Flags & prRange) != 0;
    if (!untracked) {
        // Breaks cycles. While A is being parsed it asks for B, and B asks for A: this request has
        // A as its file and B's items in FromItems, so B is parked with A as its cause, then A
        // itself, and B goes on with the unfinished A.
        if (file->GetParsing()) {
            if (IPtr<ILangsFile> target = FileOfItems(request.FromItems)) {
                waiting->AddIfMissing(AsItem(target));
                SetReparseCause(target, file);
            }
            waiting->AddIfMissing(AsItem(file));
            return false;
        }
        // A file already parsed in this batch is not parsed again before the batch ends.
        if (Contains(batch, file)) return false;
    }

    bool result = false;
    // Set only after all the refusals above, so no early return can leave it true.
    GInDependentParse = (request.Flags & prDependent) != 0;
    if (GInDependentParse || !Contains(waiting, file)) {
        if (!untracked) {
            parsing->AddIfMissing(AsItem(file));
            if (!GInDependentParse) batch->AddIfMissing(AsItem(file));
        }
        // Stamped only when a parser is about to run; queued and refused requests leave the time
        // alone.
        GLastParseTick.store(GetTickCount64Safe());
        bool raised = false;
        try {
            result = opts->ParseFile(request);
        } catch (...) {
            // A failing filler is contained; the next request parses again.
            raised = true;
            result = false;
            // Files left in the batch list would be refused by later requests.
            batch->Clear();
            if (!untracked) parsing->Remove(AsItem(file));
        }
        if (!raised) {
            if (!untracked) parsing->Remove(AsItem(file));
            // Empty only when the outermost parse ends: if A asked for B, A is still listed when B
            // finishes.
            if (parsing->Count() == 0 && !GInDependentParse) {
                // Must come before FinishBatch, whose reparse of this file would otherwise be
                // refused as already in the batch.
                batch->Clear();
                GInDependentParse = false;
                FinishBatch(request);
            }
        }
    }
    GInDependentParse = false;
    if (request.Flags & prMarkChanged) file->SetChanged(true);
    if (!result) parsing->Remove(AsItem(file));
    return result;
}

void FinishBatch(TLangsFillFileItemsRec& request) {
    IPtr<ILangsFile> file = FileOfItems(request.Items);
    if (!file) return;
    IPtr<IFPInterfaceList> waiting = GetWaitingFiles();
    // The file itself is not judged with the others; it is parsed again last if any of them is.
    waiting->Remove(AsItem(file));
    std::vector<IPtr<ILangsFile>> models;
    for (int i = 0; i < waiting->Count(); ++i)
        if (IPtr<ILangsFile> w = FileAt(waiting, i)) models.push_back(w);
    std::vector<IPtr<ILangsFile>> reparse;
    for (const IPtr<ILangsFile>& w : models) {
        // A waiting file depends if it linked to this file while that was being filled, or if it
        // and another waiting file linked to each other in that state.
        bool depends = LinkedWhileBusy(w, file);
        for (size_t j = 0; !depends && j < models.size(); ++j) {
            const IPtr<ILangsFile>& v = models[j];
            if (v.get() != w.get() && LinkedWhileBusy(w, v) && LinkedWhileBusy(v, w)) depends = true;
        }
        // A file with flag 8 is not parsed again even if it depends; like an independent one, it
        // only loses its changed mark.
        if (!w->HasFlag(8) && depends) {
            reparse.push_back(w);
        } else {
            w->SetChanged(false);
        }
        SetReparseCause(w, IPtr<ILangsFile>());
    }
    waiting->Clear();
    if (!reparse.empty()) {
        // With B and C waiting for A, the order is C, B and then A, so A is parsed when the others
        // have been rebuilt. Passing on the request's thread lets DoParse run them at once on the
        // checker instead of queueing them.
        for (auto it = reparse.rbegin(); it != reparse.rend(); ++it)
            ParseFileItems(*it, prDependent, request.Thread, IPtr<ILangsFileItems>());
        ParseFileItems(file, prDependent, request.Thread, IPtr<ILangsFileItems>());
        // The reparse may have given the file a new store, so the request is pointed at the
        // current one before its links are walked.
        IPtr<ILangsFileItems> current;
        file->GetItems(current);
        request.Items = current;
    }
    if (!request.Items) return;
    // A link may have no file, and a linked file may have no items yet; its changed mark is
    // cleared even then.
    for (const TLangsLinkedFileRec& link : request.Items->GetLinkedFiles()) {
        if (!link.File) continue;
        IPtr<ILangsFileItems> linked;
        link.File->GetItems(linked);
        if (linked) linked->GetObject()->RelinkSuperseded();
        link.File->SetChanged(false);
        if (linked) linked->GetObject()->RefreshLinkStamps();
    }
}

}  // namespace orvik
