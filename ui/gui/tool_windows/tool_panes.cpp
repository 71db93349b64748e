/*
 * Builds a bare titled widget whose borderless layout holds nothing but a stretch, so the pane
 * stays blank.
 */
#include "ui/gui/tool_windows/tool_panes.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvik {

TToolPane::TToolPane(const char* name, const char* caption, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
}

}  // namespace orvik
