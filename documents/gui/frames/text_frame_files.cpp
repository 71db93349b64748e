// The text frame's file: loading in the file's encoding straight into the editor's buffer, saving
// the saved text from the buffer in place, line breaks, and the per-file state.
#include "documents/gui/frames/text_frame.h"

#include <algorithm>
#include <cstring>

#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "documents/frames/document_temp_files.h"
#include "documents/gui/frames/status_panels.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/text/file_state.h"
#include "documents/text/saved_text.h"
#include "documents/text/text_loading.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/core/helpers.h"
#include "foundation/core/types.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/text_scan.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {
const char rs_notsavedoverunread[] = "the document was not loaded, so it is not saved over the file";
}  // namespace

using Sci = QsciScintillaBase;

namespace {

// The file's text streamed into the editor: appended to an empty buffer without undo, or, in a
// reload, replacing the text as one undo step.
class TEditorLoadSink : public ITextLoadSink {
public:
    TEditorLoadSink(TSourceEditor& editor, bool reload) : FEditor(editor), FReload(reload) {}
    void Begin(uint64_t expectedSize) override {
        FEditor.Sci(Sci::SCI_CLEARALL);
        // Room for the text and a gap, so that reading the buffer in place later moves nothing. A
        // text read in one chunk is sized exactly by its one append; a larger block made here
        // would come fresh from the system, page by page.
        if (!FReload && expectedSize >= TextLoadChunkSize)
            FEditor.Sci(Sci::SCI_ALLOCATE, (unsigned long)(expectedSize + expectedSize / 64 + 65536));
    }
    void Append(const char* data, size_t size) override {
        FEditor.SendScintilla(Sci::SCI_APPENDTEXT, (unsigned long)size, data);
    }

private:
    TSourceEditor& FEditor;
    bool FReload;
};

TSynLineBreakStyle StyleOf(int style) {
    switch (style) {
        case 1: return TSynLineBreakStyle::CRLF;
        case 2: return TSynLineBreakStyle::CR;
        default: return TSynLineBreakStyle::LF;
    }
}

int StyleNumber(TSynLineBreakStyle style) {
    switch (style) {
        case TSynLineBreakStyle::CRLF: return 1;
        case TSynLineBreakStyle::CR: return 2;
        default: return 0;
    }
}

std::string Format1(const char* fmt, const std::string& a) {
    std::string out = fmt;
    const size_t p = out.find("%s");
    if (p != std::string::npos) out.replace(p, 2, a);
    return out;
}

int SpaceWidth(TSourceEditor& ed) {
    const int w = int(ed.SendScintilla(Sci::SCI_TEXTWIDTH, (unsigned long)Sci::STYLE_DEFAULT, " "));
    return w > 0 ? w : 1;
}

}  // namespace

// ---- loading -----------------------------------------------------------------------------------

void TfmeChild::DoLoadFromFile(const std::string& fileName, const std::string& encoding,
                               const IPtr<IInterface>& data) {
    TCustomChildFrame::DoLoadFromFile(fileName, encoding, data);
    FLastChangeTime = GetTickCount64Safe();
    FLoadFailed = false;
    int readError = 0;
    std::string loadError;
    TTextLoadResult result;
    try {
        LoadText(fileName, encoding, result);
        readError = result.ReadOk ? 0 : (result.ErrorCode ? result.ErrorCode : EIO);
    } catch (const std::exception& e) {
        // A load error leaves what was read so far: a failed load, so a save cannot cut the file.
        FLoading = false;
        readError = EIO;
        loadError = e.what();
    }
    FLoadFailed = readError != 0;

    try {
        if (!(EditorConfigFlags & 0x08)) AutoDetectTabsOption(*FEditor);
        SetStatusText(Encoding(), spEncoding);
        FEditor->Sci(Sci::SCI_SETSAVEPOINT);
        SetFileTime(GetFileDateTime(fileName));
        UpdateCompletionScope();
        if (HasDebugPlugin()) DebugPlugin()->RefreshBreakpointMarks();
        // An existing file that could not be read opens empty and read-only: a save would wipe it.
        SetReadOnly(FLoadFailed);
        IPtr<ILangsFile> model;
        GetCodeModel(model);
        FNeedParse = model && model->IsOutdated();
        ApplyBookmarks();
        if (!(GetStateFlags() & tfsStateRestored)) {
            SetStateFlag(tfsStateRestored, true);
            LoadFileState();
            UpdateStatusBar();
        }
    } catch (const std::exception& e) {
        LogError(fileName + ": " + e.what());
    }
    if (FLoadFailed)
        ShowErrorBox(Format1(rs_errfileread, fileName) + ": " +
                     (loadError.empty() ? GetOSErrorMessage(readError) : loadError));
}

void TfmeChild::LoadText(const std::string& fileName, const std::string& encoding, TTextLoadResult& result) {
    std::string enc = encoding;
    if (enc.empty() && CheckFileExists(fileName)) {
        if (EditorConfigFlags & 0x04) enc = FEditor->Encoding;
        else enc = ReadFileEncoding(fileName);
    }
    SetEncoding(enc);

    TSourceEditor& ed = *FEditor;
    const bool reload = ed.Sci(Sci::SCI_GETLENGTH) > 0 || ed.LineCount() > 1;
    const long caret = ed.Sci(Sci::SCI_GETCURRENTPOS);
    const long firstLine = ed.Sci(Sci::SCI_GETFIRSTVISIBLELINE);
    // The highlighter stays: it colours only what is shown, so the text goes in as fast without it,
    // and putting it back would colour the whole text at once.
    TSynCustomHighlighter* highlighter = ed.Highlighter();
    FLoading = true;
    ed.setReadOnly(false);
    if (reload) {
        ed.Sci(Sci::SCI_BEGINUNDOACTION);
    } else {
        ed.SetText(std::string_view());
        ed.Sci(Sci::SCI_SETUNDOCOLLECTION, 0);
    }
    TEditorLoadSink sink(ed, reload);
    TSynLexerAdapter* adapter = EditorLexerAdapter(ed);
    if (adapter) adapter->BeginTextReplace();
    {
        TScopeGuard replaced([adapter] {
            if (adapter) adapter->EndTextReplace();
        });
        result = LoadTextFileStreamed(fileName, enc, sink);
    }
    if (!result.ReadOk) ed.Sci(Sci::SCI_CLEARALL);
    SetEncoding(result.Encoding);

    if (Untitled() && ed.Sci(Sci::SCI_GETLENGTH) > 0) {
        // A new document from a template takes the editor's indentation.
        const std::string text = ed.GetText();
        const std::string converted =
            ed.GetUseTabs() ? SpacesToTabs(text, ed.GetIndentSize()) : TabsToSpaces(text, ed.GetIndentSize());
        if (converted != text) {
            ed.Sci(Sci::SCI_CLEARALL);
            ed.SendScintilla(Sci::SCI_APPENDTEXT, (unsigned long)converted.size(), converted.data());
        }
    }
    DetectLineBreakStyle(result.FirstBreak, false);
    if (reload) {
        ed.Sci(Sci::SCI_ENDUNDOACTION);
        const long len = ed.Sci(Sci::SCI_GETLENGTH);
        ed.Sci(Sci::SCI_GOTOPOS, std::min(caret, len));
        ed.Sci(Sci::SCI_SETFIRSTVISIBLELINE, firstLine);
    } else {
        ed.Sci(Sci::SCI_SETUNDOCOLLECTION, 1);
        ed.Sci(Sci::SCI_EMPTYUNDOBUFFER);
        ed.Sci(Sci::SCI_GOTOPOS, 0);
    }
    FLoading = false;

    if (highlighter) {
        const std::vector<int> folds = ReadFoldInfo(fileName);
        if (!folds.empty()) {
            if (TSynLexerAdapter* adapter = EditorLexerAdapter(ed)) {
                const int last = *std::max_element(folds.begin(), folds.end());
                adapter->EnsureStyledTo(std::min(ed.LineCount() - 1, last + 2000));
            }
            ed.SetFoldState(folds);
        }
    }
}

void TfmeChild::ApplyBookmarks() {
    TTextFrameHooks& hooks = TextFrameHooks();
    if (!hooks.GetGlobalBookmark) return;
    IPtr<ILangsFile> model;
    GetCodeModel(model);
    const std::string own = GetFileName();
    for (int slot = 0; slot < TSourceEditor::BookmarkCount; ++slot) {
        std::string file;
        int x = 0, y = 0;
        if (!hooks.GetGlobalBookmark(slot, file, x, y) || !IsSameFileName(file, own)) continue;
        if (model && hooks.SetGlobalBookmarkFile) hooks.SetGlobalBookmarkFile(slot, model->GetFileName());
        FEditor->SetBookmark(slot, y - 1, x);
    }
}

// ---- line breaks -------------------------------------------------------------------------------

void TfmeChild::DetectLineBreakStyle(int firstBreak, bool fromFile) {
    if (EditorConfigFlags & 0x02) return;
    const int current = StyleNumber(FEditor->GetLineBreakStyle());
    int style = firstBreak >= 0 ? firstBreak : current;
    if (fromFile) style = DetectFileLineBreak(GetFileName(), Encoding(), current);
    ChangeLineBreakStyle(style, false);
}

void TfmeChild::ChangeLineBreakStyle(int style, bool convertFile) {
    TSourceEditor& ed = *FEditor;
    if (FLoading) {
        // A text just read: its breaks become the style's, no edit of the user's.
        ed.SetLineBreakStyle(StyleOf(style));
    } else {
        // The new style applies to what is typed and to the next save; the text stays as it is.
        ed.Sci(Sci::SCI_SETEOLMODE, style == 1 ? Sci::SC_EOL_CRLF : style == 2 ? Sci::SC_EOL_CR : Sci::SC_EOL_LF);
    }
    SetStatusText(style == 1 ? "Win" : style == 2 ? "Mac" : "Unix", spLineBreaks);
    if (!convertFile) return;
    const std::string name = GetFileName();
    if (Untitled() || !CheckFileExists(name)) return;
    RestoreChildBackup(name);
    // Only the breaks change; a file that cannot be read is not rewritten.
    if (ConvertFileLineBreaks(name, Encoding(), style)) SetFileTime(GetFileDateTime(name));
    BackupChildToTemp(this, true, false);
}

// ---- saving ------------------------------------------------------------------------------------

bool TfmeChild::WriteTextToFile(const std::string& fileName, std::string& text) {
    return WriteTextToFileEx(fileName, &text);
}

bool TfmeChild::WriteTextToFileEx(const std::string& fileName, std::string* text) {
    if (text) text->clear();
    std::string dummy;
    if (!TCustomChildFrame::WriteTextToFile(fileName, dummy)) return false;
    if (!TestWriteAccess(fileName, true)) return false;
    TSavedTextOptions options;
    options.LineBreakStyle = StyleNumber(FEditor->GetLineBreakStyle());
    options.TrimTrailingWhitespace = FEditor->TrimTrailingWhitespace;
    options.InsertFinalNewline = FEditor->InsertFinalNewline;
    const long len = FEditor->Sci(Sci::SCI_GETLENGTH);
    const char* buffer =
        len > 0 ? static_cast<const char*>(FEditor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER)) : "";
    const std::string encoding = Encoding().empty() ? std::string("utf8") : Encoding();
    TSaveTextResult result;
    if (!SaveTextStreamed(fileName, std::string_view(buffer, size_t(std::max(len, 0L))), options, encoding, result,
                          text)) {
        ShowErrorBox(result.Message);
        return false;
    }
    if (IsSameFileName(fileName, GetFileName())) SetFileTime(GetFileDateTime(fileName));
    return true;
}

bool TfmeChild::DoSaveToFile(const std::string& fileName, bool markSaved) {
    // What was never read is never written over: the file keeps its content.
    if (FLoadFailed && IsSameFileName(fileName, GetFileName())) {
        ShowErrorBox(Format1(rs_errfileread, fileName) + ": " + rs_notsavedoverunread);
        return false;
    }
    if (!TCustomChildFrame::DoSaveToFile(fileName, markSaved)) return false;
    try {
        if (!WriteTextToFileEx(fileName, nullptr)) return false;
        if (markSaved) {
            if (!EditorSharedValues().UndoAfterSave) FEditor->Sci(Sci::SCI_EMPTYUNDOBUFFER);
            FEditor->Sci(Sci::SCI_SETSAVEPOINT);
        }
        IPtr<ILangsFile> model;
        GetCodeModel(model);
        if (model && !model->GetDefinition() && IsSameFileName(fileName, GetFileName()) &&
            GetFileTypeByName(fileName, false) == 0) {
            // A file of no known type may say what it is on its first line.
            const uint8_t type = DetectFileTypeByContent(FEditor->GetTextRange(0, 4096));
            if (type != 0 && type != model->GetFileType()) model->SetFileType(type);
        }
        return true;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
        return false;
    }
}

// ---- per-file state ----------------------------------------------------------------------------

void TfmeChild::LoadFileState() {
    const std::string name = GetFileName();
    if (Untitled() || name.empty()) return;
    const TTextFileState s = ReadTextFileState(name);
    RunArgs = s.Args;
    ObjInspLayout = s.ObjInspLayout;
    TSourceEditor& ed = *FEditor;
    const int lines = std::max(ed.LineCount(), 1);
    const int y = std::clamp(s.Y, 1, lines);
    const long lineStart = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)(y - 1));
    const long lineEnd = ed.Sci(Sci::SCI_GETLINEENDPOSITION, (unsigned long)(y - 1));
    long pos = lineStart + std::clamp<long>(s.X, 1, lineEnd - lineStart + 1) - 1;
    // Never inside a character.
    while (pos > lineStart && (static_cast<unsigned char>(ed.Sci(Sci::SCI_GETCHARAT, (unsigned long)pos)) & 0xC0) == 0x80)
        --pos;
    ed.Sci(Sci::SCI_GOTOPOS, (unsigned long)pos);
    const int top = std::clamp(s.TopLine, 1, lines);
    ed.Sci(Sci::SCI_SETFIRSTVISIBLELINE, (unsigned long)ed.Sci(Sci::SCI_VISIBLEFROMDOCLINE, (unsigned long)(top - 1)));
    ed.Sci(Sci::SCI_SETXOFFSET, (unsigned long)((std::max(s.L, 1) - 1) * SpaceWidth(ed)));
}

void TfmeChild::SaveFileState() {
    const std::string name = GetFileName();
    if (Untitled() || name.empty()) return;
    TSourceEditor& ed = *FEditor;
    TTextFileState s;
    s.Args = RunArgs;
    s.ObjInspLayout = ObjInspLayout;
    const TPoint caret = CaretPoint();
    s.X = caret.X;
    s.Y = caret.Y;
    s.TopLine = int(ed.Sci(Sci::SCI_DOCLINEFROMVISIBLE, (unsigned long)ed.Sci(Sci::SCI_GETFIRSTVISIBLELINE))) + 1;
    s.L = int(ed.Sci(Sci::SCI_GETXOFFSET)) / SpaceWidth(ed) + 1;
    try {
        WriteTextFileState(name, s, ed.GetFoldState(), ObjInspLayoutChanged);
    } catch (const std::exception&) {
        // A name the ini file cannot hold keeps no state.
    }
}

}  // namespace orvik
