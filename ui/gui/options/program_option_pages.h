// The program's own pages of the options dialog: "Highlighters" (colours and styles of every
// highlighter with a live preview that picks the attribute under the caret), "Editor" (gutter,
// margin, font, undo, with the same preview), "Code Completion" and "Help" (where each help
// reference lives and which browser shows it). Each page loads from and saves to the settings the
// dialog hands it; the pages of one dialog share one TProgramOptionsState.
#pragma once

#include "ui/gui/options/options_form.h"

#include <memory>
#include <string>
#include <vector>

#include "editor/settings/highlighter_colors.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace orvik {

class IFPThreadIniFileUTF8;
class TqxColorBox;
class TqxComboBox;
class TqxFontComboBox;
class TqxFontSizeComboBox;
class TqxSynEdit;
class TSynCustomHighlighter;

// What the program's pages share: the preview editor that moves between the Highlighters and the
// Editor page, the highlighters with their line colours, the editor-wide colours and the flags of
// what changed.
class TProgramOptionsState {
public:
    TProgramOptionsState();
    ~TProgramOptionsState();

    struct THighlighterItem {
        std::string Name;
        TSynCustomHighlighter* Highlighter = nullptr;
        THighlightLineColors Colors;
        bool Modified = false;
    };
    std::vector<THighlighterItem> HighlighterList;
    std::vector<std::unique_ptr<TSynCustomHighlighter>> OwnedHighlighters;
    THighlightLineColors EditorColors;  // LineBg: the editor's current-line background
    bool HLModified = false;
    bool EditorModified = false;
    bool OptionsLoaded = false;
    TqxSynEdit* PreviewEditor = nullptr;  // owned by the Editor page's widget tree

    // The selected language's item, none when none.
    THighlighterItem* Selected = nullptr;
    // The preview's current-line colour: the item's LineBg, else the editor-wide one.
    void ApplyPreviewLineColor();
    // Keys of "hl.ini" of the listed highlighters whose values are not numbers ("section/key").
    std::vector<std::string> MalformedKeys;
};

// The base of the program's pages: option frames that share the dialog's state.
class TProgramOptionsPage : public TCustomOptionsFrame {
    Q_OBJECT
public:
    TProgramOptionsPage(TProgramOptionsState& state, const std::string& caption, QWidget* parent);

protected:
    TProgramOptionsState& State;
};

class THighlightersPage : public TProgramOptionsPage {
    Q_OBJECT
public:
    THighlightersPage(TProgramOptionsState& state, QWidget* parent = nullptr);
    ~THighlightersPage() override;

    QComboBox* cmbHighlighter = nullptr;
    QComboBox* cmbAttr = nullptr;
    QCheckBox* chkStyleBold = nullptr;
    QCheckBox* chkStyleItalic = nullptr;
    QCheckBox* chkStyleUnderline = nullptr;
    QCheckBox* chkStyleStrikeOut = nullptr;
    TqxColorBox* cmbForeColor = nullptr;
    TqxColorBox* cmbBackColor = nullptr;
    QCheckBox* chkForAll = nullptr;
    TqxColorBox* cmbLineBg = nullptr;
    QToolButton* btnHLDefault = nullptr;
    QToolButton* btnHLReload = nullptr;
    QToolButton* btnAttrDefault = nullptr;
    QToolButton* btnAttrReload = nullptr;
    QLabel* lblEditFileTypes = nullptr;
    QWidget* pnlSynEditHL = nullptr;

    void LoadOptions(IFPThreadIniFileUTF8* config) override;
    bool SaveOptions(IFPThreadIniFileUTF8* config) override;
    void PageActivated() override;
    void PageDeactivating() override;
    void DialogClose() override;
    // Writes "hlbkAll" and "hlIdx" into section "Common" of the user settings.
    void FormDestroy(IFPThreadIniFileUTF8* config);

    void ShowHighlighter(bool full);
    void cmbAttrSelect();
    void chkStyleClick();
    void cmbForeColorChange();
    void cmbBackColorChange();
    void chkForAllClick();
    void cmbLineBgChange();
    void btnHLDefaultClick();
    void btnHLReloadClick();
    void btnAttrDefaultClick();
    void btnAttrReloadClick();
    // The attribute of the token at the preview's caret.
    void PickAttributeAtCaret();

private:
    class TSynHighlighterAttributes* CurrentAttribute() const;
    void ResetHighlighter(TProgramOptionsState::THighlighterItem& item);
    void RefreshPreview();
    void Modified();
    bool FShowing = false;
    bool FPicking = false;
    bool FActive = false;
    bool FPickerConnected = false;
    bool FForAllConnected = false;
};

class TEditorOptionsPage : public TProgramOptionsPage {
    Q_OBJECT
public:
    TEditorOptionsPage(TProgramOptionsState& state, QWidget* parent = nullptr);

    QListWidget* chkgEditor = nullptr;  // "Visible Gutter", "Show Line Number", "Zero Start Line Number", "Undo After Save"
    QLineEdit* EditMaxUndo = nullptr;
    TqxFontComboBox* cmbEditorFont = nullptr;
    TqxFontSizeComboBox* cmbFontSize = nullptr;
    TqxColorBox* cmbGutterColor = nullptr;
    TqxColorBox* cmbCurrLineBk = nullptr;
    QCheckBox* chkRightMargin = nullptr;
    QSpinBox* spinRightMargin = nullptr;
    QToolButton* btnEditorReload = nullptr;
    QLabel* lblEditConfig = nullptr;
    QWidget* pnlSynEditEd = nullptr;

    void LoadOptions(IFPThreadIniFileUTF8* config) override;
    bool SaveOptions(IFPThreadIniFileUTF8* config) override;
    void PageActivated() override;

    void OnChangeSynEditOptions();
    void btnEditorReloadClick();

private:
    void ReadFromCommonSettings();
    void FillFromPreview();
    bool FFilling = false;
};

class TCompletionOptionsPage : public TProgramOptionsPage {
    Q_OBJECT
public:
    TCompletionOptionsPage(TProgramOptionsState& state, QWidget* parent = nullptr);

    QCheckBox* chkAutoSelIfOneMatch = nullptr;
    QCheckBox* chkLimitMatched = nullptr;
    QCheckBox* chkAutoLaunch = nullptr;
    QSpinBox* spinAutoLaunchCount = nullptr;
    QCheckBox* chkAutoOnDot = nullptr;
    QCheckBox* chkSmartBracket = nullptr;
    QComboBox* cmbIgnoreSmartCompletionKey = nullptr;
    QCheckBox* chkHtmlTagUpperCase = nullptr;
    QPushButton* btnProjectVarTypes = nullptr;
    QPushButton* btnUserVarTypes = nullptr;
    QPushButton* btnDefaultVarTypes = nullptr;

    void LoadOptions(IFPThreadIniFileUTF8* config) override;
    bool SaveOptions(IFPThreadIniFileUTF8* config) override;
    void btnVarTypeClick(int tag);
};

class THelpOptionsPage : public TProgramOptionsPage {
    Q_OBJECT
public:
    THelpOptionsPage(TProgramOptionsState& state, QWidget* parent = nullptr);
    ~THelpOptionsPage() override;

    struct THelpRow {
        std::string Name;
        TqxComboBox* Combo = nullptr;
        QToolButton* BrowserButton = nullptr;
        int BrowserId = 0;
    };
    std::vector<THelpRow> Rows;  // in the order of kHelpSources
    QLabel* lblHelpOffline = nullptr;

    void LoadOptions(IFPThreadIniFileUTF8* config) override;
    bool SaveOptions(IFPThreadIniFileUTF8* config) override;

    // Pops up the browser menu under Row's button; a choice becomes the row's browser.
    void ChooseHelpBrowser(int row);
    void SetRowBrowser(int row, int browserId);
    void EditPathExit(int row);

private:
    void BrowsersChanged();
};

// The four pages with their shared state, as the options dialog hosts them: it loads them after
// its General page, saves them on OK and Apply, tells them when another page comes up, and lets
// them store their choices when it closes.
class TProgramOptionsPages {
public:
    explicit TProgramOptionsPages(QWidget* parent);
    ~TProgramOptionsPages();
    TProgramOptionsState State;
    THighlightersPage* Highlighters = nullptr;
    TEditorOptionsPage* Editor = nullptr;
    TCompletionOptionsPage* Completion = nullptr;
    THelpOptionsPage* Help = nullptr;
    std::vector<TProgramOptionsPage*> Pages() const { return {Highlighters, Editor, Completion, Help}; }

    void LoadOptions(IFPThreadIniFileUTF8* config);
    // Writes what changed; the open documents take new colours and editor settings (message 1071).
    bool SaveOptions(IFPThreadIniFileUTF8* config);
    // Page is the page shown now: the preview editor follows it.
    void PageChanged(QWidget* page);
    // "hlbkAll" and "hlIdx" of the user settings.
    void DialogClose(IFPThreadIniFileUTF8* config);
};

// The program's options dialog: General, Highlighters, Editor, Code Completion, Help, the code
// tools, the environment page and the key maps.
class TfrmOpts : public TCustomOptionsForm {
    Q_OBJECT
public:
    explicit TfrmOpts(QWidget* parent = nullptr);
    ~TfrmOpts() override;
    TProgramOptionsState State;
    THighlightersPage* Highlighters = nullptr;
    TEditorOptionsPage* Editor = nullptr;
    TCompletionOptionsPage* Completion = nullptr;
    THelpOptionsPage* Help = nullptr;

    void DataFolderChanged(bool copyFiles) override;
    void LoadOptions(IFPThreadIniFileUTF8* config) override;
    void SaveOptions(IFPThreadIniFileUTF8* config) override;
};
// Makes TfrmOpts the dialog the main window runs.
void InstallProgramOptionsDialog();

}  // namespace orvik
