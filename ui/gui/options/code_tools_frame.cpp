/*
 * Builds the "Code Tools" page and moves its values between the controls and the tool objects.
 * LoadOptions fills the path boxes and usage lists, and SaveOptions hands the HtmlTidy path to the
 * locked ini and each usage to its tool. The first PageActivated also checks the npm packages of
 * four linters and marks the missing ones. Object names tie the parts together: the tool, the
 * package name and the label of a linter are all found from the name of its combo box.
 */
#include "ui/gui/options/code_tools_frame.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "documents/frames/main_form_messages.h"
#include "documents/tidy/html_tidy.h"
#include "documents/tidy/tidy_config_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/tools/tool_config_files.h"
#include "libmodels/nodejs/node_environment.h"
#include "foundation/core/active_project.h"
#include "projects/tools/code_tools.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/core/qt_text.h"

namespace orvik {

// LoadOptions adds the captions in this order and uses the list index as the tool's usage value, 0
// to 3, so reordering them would change what a stored usage means.
const char* const rs_codetool_use_project = "If Project Config Exists";
const char* const rs_codetool_use_always = "Always";
const char* const rs_codetool_use_never = "Never";
const char* const rs_codetool_use_no_alt = "If No Other Tool";
namespace {
const char* const rs_edit_config = "Edit";

// Empty when the tool or its configuration file object is missing, which leaves the path box
// blank.
std::string UserFileOf(TCodeTool* tool) {
    return tool && tool->ConfigFile() ? tool->ConfigFile()->UserFile() : std::string();
}

// Matches the object names set in the constructor; a renamed combo box would get null here and be
// shown disabled.
TCodeTool* ToolOf(const QComboBox* combo) {
    const QString name = combo->objectName();
    if (name == "cmbJsHint") return JsHintTool();
    if (name == "cmbEsLint") return EsLintTool();
    if (name == "cmbStyleLint") return StyleLintTool();
    if (name == "cmbCssLint") return CSSLintTool();
    if (name == "cmbTSLint") return TSLintTool();
    return nullptr;
}
}  // namespace

TfmeCodeTools::TfmeCodeTools(QWidget* parent) : TCustomOptionsFrame(parent) {
    setObjectName("fmeCodeTools");
    SetCaption("Code Tools");
    resize(461, 342);
    auto* g = new QGridLayout(this);
    int row = 0;
    // Each call takes two grid rows, the label above and the edit with its buttons below, and
    // leaves row at the next free one. The first call uses rows 0 and 1, the second 2 and 3. A
    // null editBtn means no edit button.
    auto edit = [&](const char* name, const char* caption, bool readOnly, QLineEdit*& ed, TqxChooseFileBitBtn*& btn,
                    QToolButton** editBtn) {
        auto* label = new QLabel(caption, this);
        ed = new QLineEdit(this);
        ed->setObjectName(name);
        ed->setReadOnly(readOnly);
        label->setBuddy(ed);
        btn = new TqxChooseFileBitBtn(this);
        btn->setText("...");
        btn->Edit = ed;
        btn->Filter = "All files (*)|*";
        g->addWidget(label, row++, 0, 1, 3);
        g->addWidget(ed, row, 0);
        g->addWidget(btn, row, 1);
        if (editBtn) {
            *editBtn = new QToolButton(this);
            (*editBtn)->setText("✎");
            (*editBtn)->setToolTip(QString::fromUtf8(rs_edit_config) + ' ' + label->text());
            // The click handler runs long after this call, so it captures the pointer by value.
            QLineEdit* target = ed;
            connect(*editBtn, &QToolButton::clicked, this, [this, target] { btnEditConfigClick(target); });
            g->addWidget(*editBtn, row, 2);
        }
        ++row;
        return label;
    };
    edit("edTidyExe", "HtmlTidy Path", false, edTidyExe, btnTidyExe, nullptr);
    btnTidyExe->setObjectName("btnTidyExe");
    edit("edTidyConfig", "HtmlTidy Config File", true, edTidyConfig, btnTidyConfig, &btnEditTidyConfig);
    btnTidyConfig->setObjectName("btnTidyConfig");
    btnTidyConfig->setVisible(false);
    btnEditTidyConfig->setObjectName("btnEditTidyConfig");
    edit("edJsb", "JsBeautifier Config File", true, edJsb, btnJsbConfig, &btnEditJsbConfig);
    btnJsbConfig->setObjectName("btnJsbConfig");
    btnJsbConfig->setVisible(false);
    btnEditJsbConfig->setObjectName("btnEditJsbConfig");
    QLabel* jsHintLabel = edit("edJsHint", "JSHint Config File", true, edJsHint, btnJsHintConfig, &btnEditJsHintConfig);
    btnJsHintConfig->setObjectName("btnJsHintConfig");
    // The row is shown: the user finds JSHint's own settings file there. Only its choose button hides,
    // like the other configuration files'.
    jsHintLabel->setObjectName("lblJsHintConfig");
    btnJsHintConfig->setVisible(false);
    btnEditJsHintConfig->setObjectName("btnEditJsHintConfig");
    connect(edTidyConfig, &QLineEdit::textChanged, this, [this] { edTidyConfigChange(); });

    // The mode boxes in a form of their own: each gets the width its longest mode needs.
    auto* modes = new QFormLayout();
    modes->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    g->addLayout(modes, row++, 0, 1, 3);
    // The names passed here are also lookup keys: ToolOf compares the combo's name, and
    // PageActivated derives the package and label names from it.
    auto linter = [&](const char* lblName, const char* cmbName, const char* caption, QLabel*& lbl, QComboBox*& cmb) {
        lbl = new QLabel(caption, this);
        lbl->setObjectName(lblName);
        cmb = new QComboBox(this);
        cmb->setObjectName(cmbName);
        cmb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        lbl->setBuddy(cmb);
        modes->addRow(lbl, cmb);
    };
    linter("lblJsHint", "cmbJsHint", "JsHint", lblJsHint, cmbJsHint);
    linter("lblEsLint", "cmbEsLint", "EsLint", lblEsLint, cmbEsLint);
    linter("lblStyleLint", "cmbStyleLint", "StyleLint", lblStyleLint, cmbStyleLint);
    linter("lblCssLint", "cmbCssLint", "CssLint", lblCssLint, cmbCssLint);
    linter("lblTSLint", "cmbTSLint", "TSLint", lblTSLint, cmbTSLint);
    // After four path entries and the form of mode boxes, row is 9, an empty row that takes the
    // spare height and keeps the controls at the top.
    g->setRowStretch(row, 1);
    g->setColumnStretch(0, 1);
}

void TfmeCodeTools::LoadOptions(IFPThreadIniFileUTF8*) {
    edTidyExe->setText(ToQString(TidyProgramPath()));
    THtmlTidyConfigFile* tidy = TidyConfigFile();
    edTidyConfig->setText(ToQString(tidy ? tidy->UserFile() : TidyUserConfig()));
    // Called directly because textChanged is not emitted when the new text equals the old one,
    // such as empty on a first load; the button's state would then not be set.
    edTidyConfigChange();
    edJsb->setText(ToQString(UserFileOf(JsBeautifyTool())));
    edJsHint->setText(ToQString(UserFileOf(JsHintTool())));
    const QStringList usages = {rs_codetool_use_project, rs_codetool_use_always, rs_codetool_use_never,
                                rs_codetool_use_no_alt};
    for (QComboBox* c : {cmbJsHint, cmbEsLint, cmbStyleLint, cmbCssLint, cmbTSLint}) {
        // Clearing first keeps a second load from listing the captions twice.
        c->clear();
        c->addItems(usages);
        TCodeTool* tool = ToolOf(c);
        // A linter without a tool object shows the first caption, disabled, and SaveOptions passes
        // over it.
        c->setEnabled(tool != nullptr);
        c->setCurrentIndex(tool ? tool->Usage() : 0);
    }
}

bool TfmeCodeTools::SaveOptions(IFPThreadIniFileUTF8* config) {
    {
        IPtr<IFPIniFileUTF8> ini = config->LockIni();
        // The configuration box is read-only, so the path passed on comes from TidyUserConfig()
        // and not from the box. UnlockIni must follow on the same config to pair with LockIni.
        ApplyTidySettings(*ini, ToStdString(edTidyExe->text()), TidyUserConfig());
        config->UnlockIni();
    }
    for (QComboBox* c : {cmbJsHint, cmbEsLint, cmbStyleLint, cmbCssLint, cmbTSLint}) {
        TCodeTool* tool = ToolOf(c);
        if (!tool) continue;
        const int idx = c->currentIndex();
        // No selection (-1) or an index above 3 is stored as 0, before the narrowing to uint8_t
        // could turn -1 into 255.
        tool->SetUsage(uint8_t(idx < 0 || idx > 3 ? 0 : idx));
    }
    return true;
}

void TfmeCodeTools::PageActivated() {
    TCustomOptionsFrame::PageActivated();
    // One check per page object: a second pass would append another " ?" to the labels. A project
    // opened later is therefore not checked by this page.
    if (LintersChecked) return;
    LintersChecked = true;
    const std::string dir = ActiveProjectDir();
    for (QComboBox* c : {cmbEsLint, cmbStyleLint, cmbCssLint, cmbTSLint}) {
        // "cmbEsLint" loses its first three letters and becomes "eslint". The label is then sought
        // as "lbleslint" without regard to case, which matches "lblEsLint".
        const std::string package = ToStdString(c->objectName().mid(3).toLower());
        std::string error;
        if (CheckNpmTool(dir, package, error)) continue;
        c->setToolTip(ToQString(error));
        for (QLabel* l : findChildren<QLabel*>())
            if (l->objectName().compare("lbl" + ToQString(package), Qt::CaseInsensitive) == 0) {
                l->setText(l->text() + " ?");
                l->setToolTip(ToQString(error));
            }
    }
}

void TfmeCodeTools::btnEditConfigClick(QLineEdit* edit) {
    const std::string file = ToStdString(edit->text());
    // An empty path or a file that does not exist makes the click do nothing.
    if (file.empty() || !CheckFileExists(file)) return;
    PostMainFormMessage(WM_USER, MainCmdOpenFile, TMsgParam::Text(file));
}

void TfmeCodeTools::edTidyConfigChange() {
    // Follows the box's text, so the edit button is enabled only while the named file exists.
    btnEditTidyConfig->setEnabled(CheckFileExists(ToStdString(edTidyConfig->text())));
}

}  // namespace orvik
