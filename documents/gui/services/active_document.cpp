/*
 * Answers the shared editor services on behalf of the active text frame and the main window,
 * looking both up afresh on each call so that no pointer outlives a tab change or a closed window.
 * The frame's needs-parse flag ties the parse functions together: SetActiveNeedParse raises it,
 * ParseActiveModel acts on it and lowers it once the parse has returned. Two counters belong to no
 * frame; they record waits for the parser and for definition files, so a wait survives a switch of
 * the active document.
 */
#include "documents/gui/services/active_document.h"

#include <algorithm>

#include "codemodel/files/parsed_file.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/frames/main_form.h"
#include "documents/frames/main_form_messages.h"
#include "documents/gui/frames/status_panels.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/gui/services/common_child.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"

namespace orvik {

TSourceEditor* ActiveEditor() {
    TfmeChild* f = ActiveTextFrame();
    return f ? f->Editor() : nullptr;
}

std::string ActiveFileName() {
    TfmeChild* f = ActiveTextFrame();
    return f ? f->GetFileName() : std::string();
}

bool ActiveIncrementalSearch() {
    TfmeChild* f = ActiveTextFrame();
    return f && f->IncrementalSearchActive();
}

bool PrepareActiveItemInfo(TLangsItemInfo& itemInfo, bool atCaret) {
    TfmeChild* f = ActiveTextFrame();
    return f && f->PrepareItemInfo(itemInfo, atCaret);
}

bool FillActiveItemInfo(TLangsItemInfo& itemInfo, const TPoint* pos) {
    TfmeChild* f = ActiveTextFrame();
    if (!f) return false;
    TPoint p = pos ? *pos : CaretXY(*f->Editor());
    return f->FillItemInfo(itemInfo, p, true, true);
}

// A frame whose model is still empty gives 0, the same answer as no frame, so callers treat 0 as
// language unknown.
uint8_t ActiveHighlighterKind() {
    TfmeChild* f = ActiveTextFrame();
    if (!f) return 0;
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    return model ? model->GetHighlighterKind() : 0;
}

uint8_t ActiveFileType() {
    TfmeChild* f = ActiveTextFrame();
    return f ? f->GetFileType() : 0;
}

void RequestActiveParse() {
    if (TfmeChild* f = ActiveTextFrame()) f->RequestParse();
}

void SetActiveNeedParse() {
    if (TfmeChild* f = ActiveTextFrame()) f->SetNeedParse(true);
}

void ParseActiveModel() {
    TfmeChild* f = ActiveTextFrame();
    if (!f) return;
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    if (!model) return;
    // A blank script filled in the background did not load the definition files: the parse
    // for the completion does.
    if (!f->NeedParse() && !model->HasFlag(lfDefinitionsDeferred)) return;
    // The model takes the editor's text first.
    TPoint caret = CaretXY(*f->Editor());
    TLangsItemInfo& ii = CompletionItemInfo();
    f->FillItemInfo(ii, caret, true, true);
    ParseFileItems(model, prPriorityEditor, nullptr, nullptr);
    // Lowered after the parse and not before it: if the parse throws, the flag stays up and the
    // next call tries again.
    f->SetNeedParse(false);
    // The parse freed the records of the old fill: an item found before it must be looked up again.
    ClearLangsLocateRec(*ii.CurLocate);
}

void SetFrameParsingIndicator(void* frame, bool parsing) {
    // The pointer must have been stored as a TCustomChildFrame, since a cast back from void
    // restores that type alone. The dynamic cast then turns other frames, and null, into no
    // action.
    if (auto* f = dynamic_cast<TfmeChild*>(static_cast<TCustomChildFrame*>(frame))) f->SetParsingIndicator(parsing);
}

namespace {
int gParserStarting = 0;  // parses waiting for the start
int gDefinitionsLoading = 0;  // definition files' fills under way
}

bool ParserStartingShown() { return gParserStarting > 0; }

void ShowParserStarting(bool starting) {
    // Counted before the frame is looked up, so the calls stay paired even when no document is
    // active. Two starts and one end leave 1 and the mark stays; an end without a start is held at
    // 0, as -1 would swallow the next start.
    gParserStarting = starting ? gParserStarting + 1 : std::max(0, gParserStarting - 1);
    TfmeChild* f = ActiveTextFrame();
    if (!f) return;
    // Set from CheckRunning and not from the argument, so the end of a wait does not clear the
    // mark of a check that still runs.
    f->SetParsingIndicator(CheckRunning.load());
    if (starting && f->StatusBar()) f->StatusBar()->repaint();
}

bool DefinitionsLoadingShown() { return gDefinitionsLoading > 0; }

void ShowDefinitionsLoading(bool loading) {
    // A counter of its own lets both waits overlap: the end of one leaves the other's answer
    // unchanged.
    gDefinitionsLoading = loading ? gDefinitionsLoading + 1 : std::max(0, gDefinitionsLoading - 1);
    TfmeChild* f = ActiveTextFrame();
    if (!f) return;
    f->SetParsingIndicator(CheckRunning.load());
    if (loading && f->StatusBar()) f->StatusBar()->repaint();
}

void SetMainStatusText(const std::string& text) {
    if (IMainForm* form = MainForm()) form->SetStatusText(text);
}

void SetMainHelpAvailable(bool helpAvailable) {
    if (IMainForm* form = MainForm())
        form->SendMessage(WM_USER, MainCmdContextHelpAvailable, TMsgParam(intptr_t(helpAvailable ? 1 : 0)));
}

void OpenDocumentFile(const std::string& fileName) {
    IPtr<ICustomChildForm> doc;
    // The opened form arrives in doc and is dropped on return, so the caller gets no handle to the
    // document.
    if (IMainForm* form = MainForm()) form->OpenDocument(fileName, true, doc, false);
}

}  // namespace orvik
