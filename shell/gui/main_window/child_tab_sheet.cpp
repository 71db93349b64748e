#include "shell/gui/main_window/child_tab_sheet.h"

#include <QVBoxLayout>

#include "documents/frames/child_frame.h"
#include "foundation/core/helpers.h"
#include "widgets/core/control_utils.h"

namespace orvik {

TChildTabSheet::TChildTabSheet(TCustomChildFrame* frame, QWidget* parent) : QWidget(parent), FFrame(frame) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FFrameWidget = frame ? frame->GetWidget() : nullptr;
    // F1 inside a document asks the active frame for its context help.
    if (FFrameWidget) SetHelpKeyword(FFrameWidget, "ChildForm");
    layout->addWidget(FFrameWidget ? FFrameWidget : new QWidget(this));
}

TChildTabSheet::~TChildTabSheet() { DetachFrame(); }

void TChildTabSheet::DetachFrame() {
    if (FFrameWidget) {
        FFrameWidget->hide();
        FFrameWidget->setParent(nullptr);
        FFrameWidget = nullptr;
    }
    FFrame = nullptr;
}

void TChildTabSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (FShown || FHeld || (AppState.load() & asTerminating) || !FFrame) return;
    FShown = true;
    FFrame->FinishInit();
}

void TChildTabSheet::Ready() {
    FHeld = false;
    if (FShown || !isVisible() || (AppState.load() & asTerminating) || !FFrame) return;
    FShown = true;
    FFrame->FinishInit();
}

}  // namespace orvik
