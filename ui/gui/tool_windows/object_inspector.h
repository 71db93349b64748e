// TfrmObjInsp: the tag inspector tool window ("taginsp"). It hosts the one property tree frame
// whose manager the HTML documents replace on every completion-scope update, keeps its column
// widths in the user's settings, refreshes it as the caret or the page selection moves, and
// empties it when the program ends.
#pragma once

#include <QWidget>

#include <string>

namespace orvik {

class TTVPropFrame;

class TfrmObjInsp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmObjInsp(QWidget* parent = nullptr);
    ~TfrmObjInsp() override;

    TTVPropFrame* fmeProp = nullptr;

    // Empties the property tree (its manager stays).
    void Clear();
    // The ids of the expanded entries, ","-separated.
    std::string GetExpandedIds() const;
    void SetExpandedIds(const std::string& ids);
    // The active document frame the inspector serves; releasing it lets go of the manager, which
    // works on that frame and its editor.
    void SetFrame(void* frame) { FFrame = frame; }
    void* Frame() const { return FFrame; }
    void ReleaseFrame();
    // Ends an edit in progress, keeping its value.
    void EndEdits();
    // The element name the inspector shows (empty: none).
    std::string CurrentText() const;
    // Shows the element selected in the active page's design view.
    void ShowElement();
    // The program ends: the edit ends, the manager goes, the tree and the status text empty.
    void ProgramEnding();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void* FFrame = nullptr;
};

TfrmObjInsp* GetObjectInspector();

}  // namespace orvik
