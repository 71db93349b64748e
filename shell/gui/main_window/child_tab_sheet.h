// TChildTabSheet: the page of a document tab. It shows its frame's widget (or an empty one) and
// calls the frame's FinishInit the first time it is shown, unless the program is ending.
#pragma once

#include <QWidget>

namespace orvik {

class TCustomChildFrame;

class TChildTabSheet : public QWidget {
    Q_OBJECT
public:
    TChildTabSheet(TCustomChildFrame* frame, QWidget* parent = nullptr);
    // Takes the frame's widget off first: the frame owns it.
    ~TChildTabSheet() override;

    TCustomChildFrame* Frame() const { return FFrame; }
    // Takes the frame's widget off the sheet and forgets the frame.
    void DetachFrame();
    bool FirstShowDone() const { return FShown; }
    // Until Ready, a first showing waits: the frame is not set up yet. Ready catches up on a
    // showing that came meanwhile.
    void HoldFirstShow() { FHeld = true; }
    void Ready();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TCustomChildFrame* FFrame;
    QWidget* FFrameWidget = nullptr;
    bool FShown = false;
    bool FHeld = false;
};

}  // namespace orvik
