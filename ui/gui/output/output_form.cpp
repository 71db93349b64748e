// The output window's least form.
#include "ui/gui/output/output_form.h"

#include <QVBoxLayout>

#include "editor/gui/source_editor/source_editor.h"

namespace orvik {

namespace {
// The editor stays read-only for the user; the window writes into it.
void SetEditorText(TSourceEditor& editor, const std::string& text) {
    // Scintilla refuses changes to a read-only document from code too, so the lock is lifted for
    // the write.
    editor.setReadOnly(false);
    editor.SetText(text);
    editor.setReadOnly(true);
}
}  // namespace

TfrmOutput::TfrmOutput(QWidget* parent) : QWidget(parent) {
    setObjectName("frmOutput");
    setWindowTitle("Output");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FEditor = new TSourceEditor(this);
    FEditor->setReadOnly(true);
    layout->addWidget(FEditor);
    connect(FEditor, &QsciScintilla::SCN_DOUBLECLICK, this,
            [this](int, int line, int) { LineDoubleClicked(line); });
}

// Rewrites the whole text with the line added. A break is put in only where one is missing: "a"
// plus "b" gives "a\nb", and an empty window gets just "b".
void TfrmOutput::AddLine(const std::string& line) {
    std::string text = FEditor->GetText();
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += line;
    SetEditorText(*FEditor, text);
}

void TfrmOutput::Clear() { SetEditorText(*FEditor, std::string()); }

std::string TfrmOutput::Text() const { return FEditor->GetText(); }

bool TfrmOutput::LineDoubleClicked(int line) {
    // Valid lines run from 0 to LineCount() - 1; others, or a missing handler, answer false.
    if (!FJumpHandler || line < 0 || line >= FEditor->LineCount()) return false;
    return FJumpHandler(FEditor->GetLineText(line));
}

}  // namespace orvik
