#include "ui/gui/tool_windows/code_explorer_binding.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/store/file_items_store.h"
#include "documents/hooks/code_explorer.h"
#include "foundation/core/app_events.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

constexpr int kItemIdRole = Qt::UserRole + 1;
constexpr int kMarkupIdRole = Qt::UserRole + 2;
constexpr uint32_t kHiddenFromExplorer = 0x8000000;

class TCodeExplorerBinding : public ICodeExplorer {
public:
    IPtr<ILangsFile> ShownModel() override {
        IPtr<ILangsFile> file;
        if (TfrmCodeExplore* w = GetCodeExplorer()) w->GetShownLangFile(file);
        return file;
    }
    void Refresh(const IPtr<ILangsFile>& model) override {
        TfrmCodeExplore* w = GetCodeExplorer();
        if (!w) return;
        FireAppEvent(TreeRebuiltEventId(), reinterpret_cast<void*>(kExplorerRebuildStarted));
        IPtr<ILangsFile> shown;
        w->GetShownLangFile(shown);
        if (shown.get() == model.get()) w->RefreshTree();
        else w->AttachModel(model);
        AddItemNodes(*w, model);
        FireAppEvent(TreeRebuiltEventId(), reinterpret_cast<void*>(kExplorerRebuildFinished));
    }
    void MakeVisible() override {
        TfrmCodeExplore* w = GetCodeExplorer();
        if (!w) return;
        for (QWidget* p = w; p; p = p->parentWidget()) p->show();
        w->raise();
    }
    void SelectItem(int32_t itemId) override { Select(kItemIdRole, itemId); }
    void SelectMarkup(int32_t itemId) override { Select(kMarkupIdRole, itemId); }
    int TreeRebuiltEventId() override {
        static const int id = AllocAppEventIds(1);
        return id;
    }

private:
    // The file's visible top-level items under the file's node, each with its item id.
    static void AddItemNodes(TfrmCodeExplore& w, const IPtr<ILangsFile>& model) {
        QTreeWidget* tree = w.Tree();
        if (!model || tree->topLevelItemCount() == 0) return;
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        if (!items) return;
        TCustomLangLibData* data = items->GetLibData();
        const bool module = data && data->Enabled;
        QTreeWidgetItem* fileNode = tree->topLevelItem(0);
        for (int32_t i = 0, n = items->Count(); i < n; ++i) {
            const TLangsVarInfRec* r = items->GetItem(i);
            if (!r || r->Name.empty() || r->Kind == ikLink || (r->Flags & kHiddenFromExplorer)) continue;
            // Top level: the module root's members, or (without a module) the items without a parent item.
            if (module ? r->ParentIndex != data->ModuleIndex : r->ParentIndex >= 0) continue;
            auto* node = new QTreeWidgetItem(fileNode);
            node->setText(0, ToQString(r->Name));
            node->setData(0, kItemIdRole, i);
        }
        fileNode->setExpanded(true);
    }
    static void Select(int role, int32_t id) {
        TfrmCodeExplore* w = GetCodeExplorer();
        if (!w) return;
        QTreeWidget* tree = w->Tree();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QVariant v = (*it)->data(0, role);
            if (v.isValid() && v.toInt() == id) {
                tree->setCurrentItem(*it);
                tree->scrollToItem(*it);
                return;
            }
        }
    }
};

}  // namespace

ICodeExplorer* CodeExplorerBinding() {
    static TCodeExplorerBinding binding;
    return &binding;
}

void InstallCodeExplorerBinding() { SetCodeExplorer(CodeExplorerBinding()); }

}  // namespace orvik
