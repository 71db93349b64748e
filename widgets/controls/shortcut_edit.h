// The edit box that records a key combination (or a chord of two) as its text, in Qt's portable
// form ("Ctrl+S", "Ctrl+K, B"); no character is ever typed into it.
#pragma once

#include <QLineEdit>

#include <string>

namespace orvik {

class TShortCutEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TShortCutEdit(QWidget* parent = nullptr);

    int MaxShortCuts() const { return FMaxShortCuts; }
    // 1 or 2 (values outside are clamped).
    void SetMaxShortCuts(int value);
    // How many combinations the text holds.
    int Count = 0;
    // The text becomes the shortcut's (numbers as the action lists keep them).
    void SetShortCut(int shortCut);
    std::string ShortCutText() const { return text().toStdString(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int FMaxShortCuts = 1;
};

}  // namespace orvik
