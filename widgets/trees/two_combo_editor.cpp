#include "widgets/controls/two_combo_editor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QRegularExpression>
#include <QValidator>

#include <utility>

#include "codemodel/valueeditors/value_editors.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

QStringList Lines(const std::string& text) {
    QStringList out;
    for (const QString& line : QString::fromStdString(text).split(QRegularExpression("\r\n|\n|\r"))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Refuses the characters a declaration cannot hold in its value.
class TForbiddenCharsValidator : public QValidator {
public:
    TForbiddenCharsValidator(const std::string& chars, QObject* parent)
        : QValidator(parent), FChars(QString::fromStdString(chars)) {}
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (FChars.contains(c)) return Invalid;
        return Acceptable;
    }

private:
    QString FChars;
};

bool IsNumberText(const QString& s) {
    bool ok = false;
    s.toDouble(&ok);
    return ok;
}

}  // namespace

TqxVTTwoCmbEditor::TqxVTTwoCmbEditor(const TTwoCmbInitRec& init, const std::string& forbiddenChars,
                                     bool hasProperty, bool fireEditorChange, QWidget* parent)
    : QWidget(parent), FInit(init), FFireEditorChange(fireEditorChange) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FValues = new QComboBox(this);
    FValues->setEditable(true);
    FValues->setInsertPolicy(QComboBox::NoInsert);
    FValues->addItems(Lines(init.Values));
    FValues->setCurrentIndex(-1);
    if (!forbiddenChars.empty()) FValues->lineEdit()->setValidator(new TForbiddenCharsValidator(forbiddenChars, this));
    row->addWidget(FValues, 1);
    FUnits = new QComboBox(this);
    FUnits->addItems(Lines(init.Units));
    FUnits->setVisible(FUnits->count() > 0);
    row->addWidget(FUnits);
    FButton = new QToolButton(this);
    FButton->setText("...");
    FButton->setVisible(hasProperty && init.Kind != 0 && !init.IsBoolean);
    row->addWidget(FButton);
    setFocusProxy(FValues);
    FValues->installEventFilter(this);
    FValues->lineEdit()->installEventFilter(this);

    connect(FValues, &QComboBox::activated, this, [this] { Apply(); });
    connect(FValues->lineEdit(), &QLineEdit::textEdited, this, [this] { Apply(); });
    connect(FUnits, &QComboBox::activated, this, [this] { Apply(); });
    connect(FButton, &QToolButton::clicked, this, [this] { Choose(); });
}

std::string TqxVTTwoCmbEditor::Compose() const {
    QString value = FValues->currentText().trimmed();
    if (FUnits->isVisible() && FUnits->currentIndex() >= 0 && IsNumberText(value) && value != "0")
        value += FUnits->currentText();
    return value.toStdString();
}

void TqxVTTwoCmbEditor::Apply() {
    if (FSetting || !FInit.ImmediateApply || !OnApply) return;
    OnApply(Compose());
}

void TqxVTTwoCmbEditor::Choose() {
    std::string value = EditorText();
    std::string hint = FInit.Text;
    // The style chooser's subject is the element (the text) and it starts from the current value.
    if (FInit.Kind == 9) std::swap(value, hint);
    const std::string key = FInit.OnContextKey ? FInit.OnContextKey(FInit.Kind) : std::string();
    if (!EditValueByKind(FInit.Kind, value, hint, key)) return;
    SetEditorText(value);
    if (FInit.ImmediateApply && OnApply) OnApply(Compose());
}

void TqxVTTwoCmbEditor::SetEditorText(const std::string& text) {
    FSetting = true;
    QString value = QString::fromStdString(text);
    // A number with one of the units is shown split into the two lists.
    if (FUnits->count() > 0) {
        for (int i = 0; i < FUnits->count(); ++i) {
            const QString unit = FUnits->itemText(i);
            if (!unit.isEmpty() && value.endsWith(unit, Qt::CaseInsensitive) &&
                IsNumberText(value.left(value.size() - unit.size()))) {
                FUnits->setCurrentIndex(i);
                value.chop(unit.size());
                break;
            }
        }
    }
    if (FValues->currentText() != value) {
        const int at = FValues->findText(value, Qt::MatchFixedString);
        FValues->setCurrentIndex(at);
        FValues->setEditText(value);
    }
    FSetting = false;
}

std::string TqxVTTwoCmbEditor::EditorText() const { return Compose(); }

bool TqxVTTwoCmbEditor::HandlesEscape() const {
    return FValues->view()->isVisible() || FUnits->view()->isVisible();
}

bool TqxVTTwoCmbEditor::IsKnownValue(const std::string& word) const {
    const QString w = QString::fromStdString(word);
    if (FValues->findText(w, Qt::MatchFixedString) >= 0) return true;
    // A number in one of the units is a value of a list that has units.
    for (int i = 0; i < FUnits->count(); ++i) {
        const QString unit = FUnits->itemText(i);
        if (w.endsWith(unit, Qt::CaseInsensitive) && IsNumberText(w.left(w.size() - unit.size()))) return true;
    }
    return FUnits->count() > 0 && w == "0";
}

int TqxVTTwoCmbEditor::ItemIndex() const { return FValues->currentIndex(); }

void TqxVTTwoCmbEditor::SetItemIndex(int index) {
    FValues->setCurrentIndex(index);
    Apply();
}

bool TqxVTTwoCmbEditor::eventFilter(QObject* watched, QEvent* e) {
    // Ctrl+Space (or a double click on a yes/no value) asks the owner to toggle.
    if (e->type() == QEvent::KeyPress && FInit.IsBoolean && FInit.OnToggle) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Space && k->modifiers() == Qt::ControlModifier) {
            FInit.OnToggle(1);
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonDblClick && FInit.IsBoolean && FInit.OnToggle) {
        FInit.OnToggle(1);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace orvik
