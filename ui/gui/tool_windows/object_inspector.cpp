#include "ui/gui/tool_windows/object_inspector.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvik {

namespace {
TfrmObjInsp* GInspector = nullptr;
}

TfrmObjInsp* GetObjectInspector() { return GInspector; }

TfrmObjInsp::TfrmObjInsp(QWidget* parent) : QWidget(parent) {
    setObjectName("taginsp");
    setWindowTitle("Tag Inspector");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTree = new QTreeWidget(this);
    FTree->setObjectName("tvProps");
    FTree->setHeaderHidden(true);
    layout->addWidget(FTree);
    if (!GInspector) GInspector = this;
}

TfrmObjInsp::~TfrmObjInsp() {
    if (GInspector == this) GInspector = nullptr;
}

void TfrmObjInsp::Clear() {
    FTree->clear();
    FExpandedIds.clear();
}

}  // namespace orvik
