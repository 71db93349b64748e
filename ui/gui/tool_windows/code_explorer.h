// TfrmCodeExplore: the code explorer tool window. This form shows the items of the attached file
// model as a flat list and keeps the tree state (expanded names) per model; the full explorer
// replaces the list with its tree.
#pragma once

#include <QWidget>

#include <string>

#include "foundation/core/base.h"

class QTreeWidget;

namespace orvik {

class ILangsFile;

class TfrmCodeExplore : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCodeExplore(QWidget* parent = nullptr);
    ~TfrmCodeExplore() override;

    // Shows Model's items; the explorer keeps a reference until it is detached.
    void AttachModel(const IPtr<ILangsFile>& model);
    // Lets go of Model when it is the shown one.
    void DetachModel(const IPtr<ILangsFile>& model);
    void GetShownLangFile(IPtr<ILangsFile>& file) const;
    // Ends tree edits and stores the tree state of the shown model.
    void SaveTreeState();
    void RefreshTree();
    QTreeWidget* Tree() const { return tv1; }

private:
    QTreeWidget* tv1 = nullptr;
    IPtr<ILangsFile> FModel;
};

// The one explorer of the program (none before the main window made it).
TfrmCodeExplore* GetCodeExplorer();

}  // namespace orvik
