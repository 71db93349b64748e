// The history combo box.
#include "widgets/controls/history_combo.h"

#include <QCompleter>
#include <QLineEdit>

namespace orvik {

namespace {
THistoryComboFactory& Factory() {
    static THistoryComboFactory f;
    return f;
}
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }
}  // namespace

TqxComboBox::TqxComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(16);
    if (QCompleter* c = completer()) {
        c->setCompletionMode(QCompleter::InlineCompletion);
        c->setCaseSensitivity(Qt::CaseSensitive);
    }
}

std::string TqxComboBox::Text() const { return S(currentText()); }

void TqxComboBox::SetText(const std::string& text) { setEditText(Q(text)); }

std::vector<std::string> TqxComboBox::HistoryItems() const {
    std::vector<std::string> out;
    out.reserve(size_t(count()));
    for (int i = 0; i < count(); ++i) out.push_back(S(itemText(i)));
    return out;
}

void TqxComboBox::SetHistoryItems(const std::vector<std::string>& items) {
    const QString text = currentText();
    clear();
    for (const auto& s : items) addItem(Q(s));
    setEditText(text);
}

void TqxComboBox::AddTextToHistory() {
    const QString text = currentText();
    if (text.isEmpty()) return;
    const int at = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at == 0) return;
    if (at > 0) removeItem(at);
    insertItem(0, text);
    setEditText(text);
    FChanged = true;
}

void SetHistoryComboFactory(THistoryComboFactory factory) { Factory() = std::move(factory); }

TqxComboBox* CreateHistoryCombo(QWidget* parent) {
    if (Factory()) return Factory()(parent);
    return new TqxComboBox(parent);
}

}  // namespace orvik
