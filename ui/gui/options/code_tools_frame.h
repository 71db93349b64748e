// The options page "Code Tools": where HTML Tidy lives, the user-level configuration files of HTML
// Tidy and the beautifier with buttons that open them, and each linter's usage mode; linters whose
// Node.js package is missing are marked when the page is first shown.
#pragma once

#include "ui/gui/options/options_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace orvik {

class TqxChooseFileBitBtn;

class TfmeCodeTools : public TCustomOptionsFrame {
    Q_OBJECT
public:
    explicit TfmeCodeTools(QWidget* parent = nullptr);

    void LoadOptions(IFPThreadIniFileUTF8* config) override;
    bool SaveOptions(IFPThreadIniFileUTF8* config) override;
    void PageActivated() override;

    void btnEditConfigClick(QLineEdit* edit);
    void edTidyConfigChange();

    QLineEdit* edTidyExe = nullptr;
    TqxChooseFileBitBtn* btnTidyExe = nullptr;
    QLineEdit* edTidyConfig = nullptr;
    TqxChooseFileBitBtn* btnTidyConfig = nullptr;
    QToolButton* btnEditTidyConfig = nullptr;
    QLineEdit* edJsb = nullptr;
    TqxChooseFileBitBtn* btnJsbConfig = nullptr;
    QToolButton* btnEditJsbConfig = nullptr;
    QLineEdit* edJsHint = nullptr;
    TqxChooseFileBitBtn* btnJsHintConfig = nullptr;
    QToolButton* btnEditJsHintConfig = nullptr;
    QLabel *lblJsHint = nullptr, *lblEsLint = nullptr, *lblStyleLint = nullptr, *lblCssLint = nullptr,
           *lblTSLint = nullptr;
    QComboBox *cmbJsHint = nullptr, *cmbEsLint = nullptr, *cmbStyleLint = nullptr, *cmbCssLint = nullptr,
              *cmbTSLint = nullptr;
    bool LintersChecked = false;
};

// The usage captions, in the order of their values.
extern const char* const rs_codetool_use_project;
extern const char* const rs_codetool_use_always;
extern const char* const rs_codetool_use_never;
extern const char* const rs_codetool_use_no_alt;

}  // namespace orvik
