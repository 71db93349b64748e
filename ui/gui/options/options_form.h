// The options dialog base: a modal dialog with a tab control whose first page, "General", holds
// the settings every build has (new document on start, where the user's data lives, the global
// hot key), and whose further pages are option frames. Pages load from the user settings file and
// save and apply on OK or Apply.
//
// Adding a page: derive from TCustomOptionsFrame (its Caption is the tab's caption) and call
// AddOptionsFrame<T>() from the derived dialog's constructor; the key-map page is added by
// FormCreate, which Create<T> runs after the constructor, so constructor pages come before it.
#pragma once

#include <QDialog>
#include <QFrame>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orvik {

class IFPThreadIniFileUTF8;
class TCustomOptionsForm;
class TShortCutEdit;
class TqxChooseDirButton;

// One page of the dialog.
class TCustomOptionsFrame : public QFrame {
    Q_OBJECT
public:
    explicit TCustomOptionsFrame(QWidget* parent = nullptr);

    // The tab's caption.
    std::string Caption() const { return FCaption; }
    void SetCaption(const std::string& caption) { FCaption = caption; }
    // The dialog the page sits on (none before AddOptionsFrame).
    TCustomOptionsForm* OptionsForm() const { return FForm; }

    // Reads the page's settings.
    virtual void LoadOptions(IFPThreadIniFileUTF8* config) {}
    // Writes and applies them; False stops the apply (the dialog then shows this page).
    virtual bool SaveOptions(IFPThreadIniFileUTF8* config) { return true; }
    virtual void PageActivated() {}
    virtual void PageDeactivating() {}
    virtual void DialogClose() {}
    // False while Escape belongs to one of the page's controls.
    virtual bool CanCloseOnEscape() { return true; }

private:
    friend class TCustomOptionsForm;
    std::string FCaption;
    TCustomOptionsForm* FForm = nullptr;
};

using TOptionsFrameClass = std::function<TCustomOptionsFrame*(QWidget* parent)>;

class TCustomOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomOptionsForm(QWidget* parent = nullptr);
    ~TCustomOptionsForm() override;

    // The dialog class's factory: constructs T, then runs the create step (which adds the key-map
    // page after the pages of T's constructor).
    template <class T>
    static T* Create(QWidget* parent = nullptr) {
        T* form = new T(parent);
        static_cast<TCustomOptionsForm*>(form)->FormCreate();
        return form;
    }

    // Makes the frame, puts it on a new page after the others, and returns it.
    TCustomOptionsFrame* AddOptionsFrame(const TOptionsFrameClass& frameClass);
    template <class F>
    F* AddOptionsFrame() {
        return static_cast<F*>(AddOptionsFrame([](QWidget* p) -> TCustomOptionsFrame* { return new F(p); }));
    }
    // The frame of page Index; False for the designed pages and an index out of range.
    bool GetPageFrame(int index, TCustomOptionsFrame*& frame) const;
    int PageCount() const;
    // Before the dialog is shown: opens on the first page captioned Caption (any letter case);
    // False, nothing changed, when there is none.
    virtual bool SelectPage(const std::string& caption);

    // Called by ApplyOptions when the data-folder choice changed, with the copy question's answer.
    virtual void DataFolderChanged(bool copyFiles) {}
    virtual void LoadOptions(IFPThreadIniFileUTF8* config);
    virtual void SaveOptions(IFPThreadIniFileUTF8* config);
    // Validates, stores and applies everything; True when the dialog may close.
    virtual bool ApplyOptions();

    // A file the dialog or a page could not read: reported when the dialog opens; Apply then
    // answers False naming it, so a save that would be dropped is not claimed.
    void AddLoadError(const std::string& fileName, const std::string& reason);
    // A stored value that does not parse as its type: listed once when the dialog opens.
    void AddBadValue(const std::string& fileName, const std::string& section, const std::string& key,
                     const std::string& value);
    // Lets a page's control take Escape (False) or give it back (True).
    void SetEscapeCloses(bool value) { FEscapeCloses = value; }
    bool EscapeCloses() const { return FEscapeCloses; }

    // Controls, for the derived dialogs and the tests.
    QTabWidget* pc1 = nullptr;
    QWidget* tabCommon = nullptr;
    QCheckBox* chkNewOnStart = nullptr;
    QLabel* lblAppData = nullptr;
    QComboBox* cmbAppData = nullptr;
    QLineEdit* edAppData = nullptr;
    TqxChooseDirButton* btnAppData = nullptr;
    QLabel* lblAppHotKey = nullptr;
    TShortCutEdit* edAppShortCut = nullptr;
    QCheckBox* chkSaveDesk = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnApply = nullptr;

    // State (see the member comments).
    uint8_t PrevDataKind = 0;
    std::string SectionName = "Common";
    uint8_t DataKind = 0;     // 0 the user's folder, 1 a custom folder, 2 portable
    std::string DataFolder;   // the custom folder, absolute, as loaded or last applied
    std::string CustomPath;   // the custom folder as typed and stored
    QWidget* InitialPage = nullptr;

    // The copy question's text.
    static const char* const CopyQuestion;

protected:
    // The create step: adds the key-map page.
    virtual void FormCreate();
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

    void FormShow();
    void LoadAllOptions();
    // Grows the dialog so that its tab row and its pages fit.
    void FitContents();
    void FormDestroy();
    void cmbAppDataSelect();
    void btnAppDataClick();
    void edAppShortCutChange();
    void btnOkClick();
    void btnApplyClick();
    void pc1Change(int index);

private:
    bool FEscapeCloses = true;
    bool FShown = false;
    bool FDestroyed = false;
    int FLastPage = -1;
    int FLoadedTabIdx = 0;
    bool FTabIdxBad = false;
    // "AppHotKey" as stored, when it did not parse or could not be registered at this start; the
    // box then shows it, and an unchanged box writes it back unchanged.
    std::string FStoredHotKeyText;
    bool FHotKeyKept = false;
    bool FHotKeyEdited = false;
    std::vector<std::string> FLoadErrors;
    std::vector<std::string> FBadValues;
    QMetaObject::Connection FShortCutConn;
};

// While a dialog is shown: its SetEscapeCloses; empty otherwise.
extern std::function<void(bool)> OptionsEscapeHook;

// The dialog class the main window runs; the program's own options dialog sets it.
QDialog* CreateProgramOptionsDialog(QWidget* parent);
void SetProgramOptionsDialogClass(std::function<QDialog*(QWidget*)> factory);

}  // namespace orvik
