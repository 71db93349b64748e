// Parse requests: a request fills a new store of one file model from its text. Requests run on the
// definitions checker thread (a request made elsewhere waits in the checker's queue), except a
// priority request on the main thread, which waits for the checker to go idle and then runs at
// once. Files that linked a file while it was being filled are parsed again when the batch ends.
#pragma once

#include "codemodel/fill/file_items_filler.h"
#include "foundation/core/base.h"
#include "foundation/lists/thread_lists.h"

#include <cstdint>

namespace orvik {

class IFPInterfaceList;
class ILangsFile;
class ILangsFileItems;
class TThread;

// Request flags of this layer (others pass through to the filler).
enum : uint32_t {
    prRange = 0x1,         // a range parse, not tracked in the parsing lists
    prMarkChanged = 0x2,   // the model is marked changed after the parse
    prDependent = 0x8,     // a dependent reparse made after a batch
    prPriorityEditor = 0x1000
};

// The deferral queue of parse requests: each entry carries a copy of one request.
class TCheckDefsQueueList : public TGThreadRecordStringList<TLangsFillFileItemsRec> {
public:
    TCheckDefsQueueList();
    // A copy of Request at the end, or with First at the front.
    void Push(const TLangsFillFileItemsRec& request, bool first);
    // The first entry, taken out; false (Request cleared) when the queue is empty.
    bool Pop(TLangsFillFileItemsRec& request);
};

// The one queue (made on first use) and its release at the end of the code model.
TCheckDefsQueueList* GetCheckDefsQueue();
void FreeCheckDefsQueue();

// True while a priority parse runs or waits on the main thread; the checker does no work of its own
// meanwhile.
bool IsPriorityParseActive();

// A request for the whole of File, run with RunParseRequest.
bool ParseFileItems(const IPtr<ILangsFile>& file, uint32_t flags, TThread* checker,
                    const IPtr<ILangsFileItems>& targetItems);
// Fetches the text and calls DoParse; only editor-held models keep their text afterwards.
bool RunParseRequest(TLangsFillFileItemsRec& request);
// Places or runs the request; true when the filler ran and succeeded.
bool DoParse(TLangsFillFileItemsRec& request);
// After a batch: the waiting models that depend on it are parsed again, then the request's model.
void FinishBatch(TLangsFillFileItemsRec& request);

// The models to look at when the batch ends, and the models parsed in this batch (made on first use).
IPtr<IFPInterfaceList> GetWaitingFiles();
IPtr<IFPInterfaceList> GetBatchFiles();
// Lets go of both lists (the end of the code model); they are made again on next use.
void ReleaseParseRequestLists();
// The tick (ms) at which the last parse began.
uint64_t GetLastParseTick();
int32_t GetPriorityParseCount();

}  // namespace orvik
