/*
 * Fills the callbacks of the shared navigation site, through which the navigation history reads
 * caret positions, opens files and moves the caret. The callbacks that need a text frame look it
 * up anew through the main window at each call, so they keep no pointer to a frame that may be
 * closed in between. With no window, document or text frame they report failure, give offset 0 or
 * do nothing.
 */
#include "documents/gui/services/navigation_site.h"

#include <Qsci/qsciscintillabase.h>

#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/files/files.h"

namespace orvik {

namespace {

using Sci = QsciScintillaBase;

// Takes the first open document whose name matches and whose child frame is a TfmeChild. A
// matching document with another kind of frame is passed over, so null does not prove that the
// file is closed.
TfmeChild* FrameOfFile(const std::string& fileName) {
    IMainForm* form = MainForm();
    if (!form) return nullptr;
    ICustomChildFormArray docs;
    form->GetChildInterfaces(docs, true, std::string());
    for (const IPtr<ICustomChildForm>& doc : docs)
        if (doc && IsSameFileName(doc->GetFileName(), fileName))
            if (auto* frame = dynamic_cast<TfmeChild*>(doc->GetChildFrame())) return frame;
    return nullptr;
}

int32_t CaretOffset(TfmeChild& frame) { return int32_t(frame.Editor()->Sci(Sci::SCI_GETCURRENTPOS)); }

}  // namespace

void InstallNavigationSite() {
    TNavigationSite& site = NavigationSite();
    // Both outputs are set only on success; on false they keep the caller's values.
    site.ActiveLocation = [](std::string& fileName, int32_t& caret) {
        IMainForm* form = MainForm();
        IPtr<ICustomChildForm> doc = form ? form->GetActiveDocument() : IPtr<ICustomChildForm>();
        auto* frame = doc ? dynamic_cast<TfmeChild*>(doc->GetChildFrame()) : nullptr;
        if (!frame) return false;
        fileName = frame->GetFileName();
        caret = CaretOffset(*frame);
        return true;
    };
    site.FrameCaret = [](const std::string& fileName, int32_t& caret) {
        TfmeChild* frame = FrameOfFile(fileName);
        if (!frame) return false;
        caret = CaretOffset(*frame);
        return true;
    };
    site.OpenFile = [](const std::string& fileName) {
        IMainForm* form = MainForm();
        if (!form) return false;
        // A file that is already open is only brought to the front. This comes before the check on
        // disk, so an open document stays reachable even when its file is gone.
        if (TfmeChild* frame = FrameOfFile(fileName)) {
            form->SetActiveDocument(IPtr<ICustomChildForm>(frame));
            return true;
        }
        // A file that is not there is no place to jump to.
        if (!CheckFileExists(fileName)) return false;
        IPtr<ICustomChildForm> doc;
        // Opening alone is not enough: the file must now be found with a text frame, because the
        // other callbacks can work only on such a frame.
        return form->OpenDocument(fileName, true, doc, false) && doc && FrameOfFile(fileName) != nullptr;
    };
    // Needs the file to be open already, since the position is worked out from the editor's text;
    // without a frame the answer is 0.
    site.ColumnLineToOffset = [](const std::string& fileName, int32_t column, int32_t line) -> int32_t {
        TfmeChild* frame = FrameOfFile(fileName);
        return frame ? int32_t(CaretXYToCharPos(*frame->Editor(), TPoint{column, line})) : 0;
    };
    site.GotoOffset = [](const std::string& fileName, int32_t offset, bool focus) {
        TfmeChild* frame = FrameOfFile(fileName);
        if (!frame) return;
        frame->FrameMessage(FrameCmdCaretToOffset, offset);
        if (focus) frame->Editor()->setFocus();
    };
    site.SameFile = [](const std::string& a, const std::string& b) { return IsSameFileName(a, b); };
}

}  // namespace orvik
