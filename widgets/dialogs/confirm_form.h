// The base of the program's small modal dialogs: a strip of standard buttons along the bottom and
// a placement remembered per dialog class (and suffix) in the makers' common settings file.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <utility>
#include <string>

#include "widgets/dialogs/message_dialogs.h"

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace orvik {

class IFPIniFileUTF8;

// The bottom strip (44 high): widgets of the dialog's own on the left, the standard buttons on the
// right, in bit order from left to right.
class TqxButtonsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TqxButtonsPanel(QWidget* parent = nullptr);
    TMsgDlgButtons Buttons() const { return FButtons; }
    // Makes one button per member of the set (nothing when it is the current set).
    void SetButtons(TMsgDlgButtons buttons);
    // The first button of that kind; null when none.
    QPushButton* FindButton(TMsgDlgBtn kind) const;
    // Puts a widget of the dialog's own at the left end (after the earlier ones).
    void AddLeftWidget(QWidget* widget);

private:
    TMsgDlgButtons FButtons = 0;
    QHBoxLayout* FLayout;
    int FLeftCount = 0;
};

class TCustomConfirmForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomConfirmForm(QWidget* owner = nullptr);
    ~TCustomConfirmForm() override;

    // Makes a dialog of class T: its construction, its set-up (CreateNew), then the buttons, the
    // section suffix and the caption.
    template <class T, class... Args>
    static std::unique_ptr<T> Create(TMsgDlgButtons buttons, const std::string& caption,
                                     const std::string& sectionSuffix, Args&&... args) {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        form->Init(buttons, caption, sectionSuffix);
        return form;
    }

    TMsgDlgButtons Buttons = 0;
    // The class name without its first letter, then "_" and the suffix when one was given.
    std::string SectionName;
    TqxButtonsPanel* ButtonsPanel;

    // Runs CreateNew, then sets the buttons, the suffix and the caption.
    void Init(TMsgDlgButtons buttons, const std::string& caption, const std::string& sectionSuffix);

    void setVisible(bool visible) override;
    void reject() override;

protected:
    // The form's set-up: the base gives the bounds and the section name.
    virtual void CreateNew();
    // Each time the dialog is about to show: size and centre, the button strip, the placement.
    virtual void DoShow();
    virtual void LoadPlacement(IFPIniFileUTF8* ini);
    virtual void SavePlacement(IFPIniFileUTF8* ini);
    // Where the dialog's own controls go, above the button strip.
    QVBoxLayout* ClientLayout() const { return FClient; }

    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // Opens the common settings file, locks it around Load/SavePlacement.
    void WithSettings(bool save);
    QVBoxLayout* FClient;
    bool FShownOnce = false;
};

}  // namespace orvik
