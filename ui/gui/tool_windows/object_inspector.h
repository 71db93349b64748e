// TfrmObjInsp: the tag inspector tool window ("taginsp"). This form holds the property tree's
// state that documents keep: clearing it and the ids of its expanded entries. The property tree
// frame of the HTML documents fills it later.
#pragma once

#include <QWidget>

#include <string>

class QTreeWidget;

namespace orvik {

class TfrmObjInsp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmObjInsp(QWidget* parent = nullptr);
    ~TfrmObjInsp() override;

    // Empties the property tree and lets go of the frame that filled it.
    void Clear();
    // The ids of the expanded entries, ","-separated.
    std::string GetExpandedIds() const { return FExpandedIds; }
    void SetExpandedIds(const std::string& ids) { FExpandedIds = ids; }
    void ReleaseFrame() { FFrame = nullptr; }
    void SetFrame(void* frame) { FFrame = frame; }
    void* Frame() const { return FFrame; }
    // Ends edits in progress, keeping their values.
    void EndEdits() {}
    QTreeWidget* Tree() const { return FTree; }

private:
    QTreeWidget* FTree = nullptr;
    std::string FExpandedIds;
    void* FFrame = nullptr;
};

TfrmObjInsp* GetObjectInspector();

}  // namespace orvik
