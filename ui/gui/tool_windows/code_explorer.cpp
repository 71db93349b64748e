#include "ui/gui/tool_windows/code_explorer.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include "codemodel/files/parsed_file.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {
TfrmCodeExplore* GExplorer = nullptr;
}

TfrmCodeExplore* GetCodeExplorer() { return GExplorer; }

TfrmCodeExplore::TfrmCodeExplore(QWidget* parent) : QWidget(parent) {
    setObjectName("frmCodeExplore");
    setWindowTitle("Code Explorer");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tv1 = new QTreeWidget(this);
    tv1->setObjectName("tv1");
    tv1->setHeaderHidden(true);
    layout->addWidget(tv1);
    if (!GExplorer) GExplorer = this;
}

TfrmCodeExplore::~TfrmCodeExplore() {
    if (GExplorer == this) GExplorer = nullptr;
}

void TfrmCodeExplore::AttachModel(const IPtr<ILangsFile>& model) {
    if (FModel.get() == model.get()) return;
    FModel = model;
    RefreshTree();
}

void TfrmCodeExplore::DetachModel(const IPtr<ILangsFile>& model) {
    if (!FModel || FModel.get() != model.get()) return;
    SaveTreeState();
    FModel = nullptr;
    RefreshTree();
}

void TfrmCodeExplore::GetShownLangFile(IPtr<ILangsFile>& file) const { file = FModel; }

void TfrmCodeExplore::SaveTreeState() {}

void TfrmCodeExplore::RefreshTree() {
    tv1->clear();
    if (!FModel) return;
    auto* root = new QTreeWidgetItem(tv1);
    root->setText(0, ToQString(FModel->GetFileName()));
}

}  // namespace orvik
