// The colour box: a combo of colours with their names ("None" and "Default" included) whose
// context menu, one for every box, copies, pastes and types colour values.
#pragma once

#include <QComboBox>

#include "platform/synedit/highlighter_attributes.h"

class QMenu;
class QAction;

namespace orvik {

class TqxColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TqxColorBox(QWidget* parent = nullptr);
    ~TqxColorBox() override;

    TColor Selected() const;
    // A colour not in the list joins it under its "#RRGGBB" text.
    void SetSelected(TColor color);
    TColor ColorAt(int index) const;

    // Shows the shared pop-up menu for this box at Pos (global coordinates) and runs the choice.
    void ShowPopupMenu(const QPoint& pos);
};

// The pop-up menu the colour boxes share (null while no box exists), and its owner box while it shows.
class TqxColorBoxPopup;
TqxColorBoxPopup* ColorBoxPopup();

class TqxColorBoxPopup {
public:
    TqxColorBoxPopup();
    ~TqxColorBoxPopup();
    QMenu* Menu() const { return FMenu; }
    QAction* CopyItem = nullptr;
    QAction* PasteItem = nullptr;
    QAction* InsertRgbItem = nullptr;
    QAction* InsertHexItem = nullptr;
    void Run(TqxColorBox* owner, const QPoint& pos);
    void OnCopy(TqxColorBox* box);
    void OnPaste(TqxColorBox* box);
    void OnInsertRgb(TqxColorBox* box);
    void OnInsertHex(TqxColorBox* box);

private:
    QMenu* FMenu;
};

}  // namespace orvik
