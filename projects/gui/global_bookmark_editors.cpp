#include "projects/gui/global_bookmark_editors.h"

#include "documents/frames/child_frame.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/files/files.h"
#include "projects/bookmarks/global_bookmarks.h"

namespace orvik {

namespace {

TqxSynEdit* EditorOf(TCustomChildFrame* frame) {
    auto* text = dynamic_cast<TfmeChild*>(frame);
    return text ? text->Editor() : nullptr;
}

int32_t LineOffset(const std::string& fileName, int line) {
    return NavigationSite().ColumnLineToOffset ? NavigationSite().ColumnLineToOffset(fileName, 1, line) : 0;
}

class TFrameBookmarkEditors : public IGlobalBookmarkEditors {
public:
    TCustomChildFrame* FindFrame(const std::string& fileName) override {
        IMainForm* form = MainForm();
        if (!form || fileName.empty()) return nullptr;
        ICustomChildFormArray docs;
        form->GetChildInterfaces(docs, true, "");
        for (const auto& doc : docs)
            if (doc && IsSameFileName(doc->GetFileName(), fileName)) return doc->GetChildFrame();
        return nullptr;
    }
    bool IsEditorFrame(TCustomChildFrame* frame) override { return EditorOf(frame) != nullptr; }
    void SetMark(TCustomChildFrame* frame, int index, int column, int line) override {
        if (TqxSynEdit* ed = EditorOf(frame)) ed->SetBookmark(index, line - 1, column);
    }
    void ClearMark(TCustomChildFrame* frame, int index) override {
        if (TqxSynEdit* ed = EditorOf(frame)) ed->ClearBookmark(index);
    }
    bool GetMark(TCustomChildFrame* frame, int index, int& column, int& line) override {
        TqxSynEdit* ed = EditorOf(frame);
        int l = 0;
        if (!ed || !ed->GetBookmark(index, l, column)) return false;
        line = l + 1;
        return true;
    }
    bool GetCaret(TCustomChildFrame* frame, int& column, int& line) override {
        TqxSynEdit* ed = EditorOf(frame);
        if (!ed) return false;
        const TPoint caret = CaretXY(*ed);
        column = caret.X;
        line = caret.Y;
        return true;
    }
    TCustomChildFrame* ActiveFrame() override {
        IMainForm* form = MainForm();
        IPtr<ICustomChildForm> doc = form ? form->GetActiveDocument() : IPtr<ICustomChildForm>();
        return doc ? doc->GetChildFrame() : nullptr;
    }
    TCustomChildFrame* OpenFile(const std::string& fileName) override {
        IMainForm* form = MainForm();
        IPtr<ICustomChildForm> doc;
        if (!form || !form->OpenDocument(fileName, true, doc, false) || !doc) return nullptr;
        return doc->GetChildFrame();
    }
    void GotoMark(TCustomChildFrame* frame, int index) override {
        int column = 0, line = 0;
        if (TqxSynEdit* ed = EditorOf(frame); ed && GetMark(frame, index, column, line))
            SetCaretXY(*ed, TPoint{column, line});
    }
    void RecordJump(int fromLine, int toLine, const std::string& fromFile, const std::string& toFile) override {
        NavigationHistory().Record({fromFile, LineOffset(fromFile, fromLine)}, {toFile, LineOffset(toFile, toLine)});
    }
    void CenterAndFocus(TCustomChildFrame* frame) override {
        if (TqxSynEdit* ed = EditorOf(frame)) {
            CenterCaretLine(*ed);
            ed->setFocus();
        }
    }
};

TFrameBookmarkEditors gEditors;

}  // namespace

void InstallGlobalBookmarkEditors() { SetGlobalBookmarkEditors(&gEditors); }

void RemoveGlobalBookmarkEditors() {
    if (GetGlobalBookmarkEditors() == &gEditors) SetGlobalBookmarkEditors(nullptr);
}

}  // namespace orvik
