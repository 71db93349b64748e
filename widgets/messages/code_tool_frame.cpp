/*
 * Fits the editor frame to a code tool's output. SetTool keeps one listener on the tool's
 * configuration, and a change notice leads to RecheckShownFile, which has the cache check the
 * shown file again. FileTypeChanged switches the editor between its JSON and plain looks.
 */
#include "widgets/messages/code_tool_frame.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/app_events.h"
#include "foundation/tools/tool_config_files.h"

namespace orvik {

namespace {
constexpr uint8_t kJsonFileType = 29;
}

TCodeToolMsgFrame::TCodeToolMsgFrame(QWidget* parent) : TSynEditMsgFrame(parent, "CodeToolMsgFrame") {
    SetFlags(Flags | mfFollowActiveDocument);
}

TCodeToolMsgFrame::~TCodeToolMsgFrame() {
    // The configuration may be gone before the frame, so it is asked for through LiveConfigFile.
    if (LiveConfigFile()) ConfigFile->RemoveListener(AppEventMethod(this, &TCodeToolMsgFrame::RecheckShownFile));
}

void TCodeToolMsgFrame::SetTool(TCustomConfigFile* config) {
    // Must precede the inherited SetTool, which replaces ConfigFile and with it the only way to
    // the old listener.
    if (LiveConfigFile()) ConfigFile->RemoveListener(AppEventMethod(this, &TCodeToolMsgFrame::RecheckShownFile));
    if (config) config->AddListener(AppEventMethod(this, &TCodeToolMsgFrame::RecheckShownFile));
    TSynEditMsgFrame::SetTool(config);
}

void TCodeToolMsgFrame::FileTypeChanged() {
    if (FileType == kJsonFileType) {
        SetupEditorHighlighter(*Editor, kJsonFileType, ".json");
        // Wide enough for five digits in the editor's font.
        Editor->setMarginWidth(0, Editor->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
        Editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    } else {
        SetEditorHighlighter(*Editor, nullptr);
        Editor->setMarginWidth(0, 0);
        Editor->setFolding(QsciScintilla::NoFoldStyle, 2);
    }
}

void TCodeToolMsgFrame::RecheckShownFile(void*, bool&, int&) {
    TLangsFilesList* cache = GetLangsFilesList();
    if (CurrentFile.empty() || !cache) return;
    IPtr<ILangsFile> file;
    if (cache->FindFile(CurrentFile, file) && file) cache->CheckFileLibraries(file, true);
}

}  // namespace orvik
