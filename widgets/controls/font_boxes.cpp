// The font boxes.
#include "widgets/controls/font_boxes.h"

#include <QFontDatabase>

namespace orvik {

TqxFontComboBox::TqxFontComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    addItems(QFontDatabase::families());
}

// An empty string stands for no selection, the state SetFontName leaves behind when the family is
// not installed.
std::string TqxFontComboBox::GetFontName() const {
    return currentIndex() < 0 ? std::string() : currentText().toStdString();
}

void TqxFontComboBox::SetFontName(const std::string& name) {
    setCurrentIndex(findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

TqxFontSizeComboBox::TqxFontSizeComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // A typed size stays in the edit field only; the list keeps its fixed sizes.
    setInsertPolicy(QComboBox::NoInsert);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) addItem(QString::number(size));
    SetFontSize(10);
}

int TqxFontSizeComboBox::GetFontSize() const {
    bool ok = false;
    // Blanks round the number are dropped, so " 14 " gives 14, while "12.5" or an empty field
    // fails the conversion and gives 10.
    const int size = currentText().trimmed().toInt(&ok);
    return ok ? size : 10;
}

void TqxFontSizeComboBox::SetFontSize(int size) { setCurrentIndex(findText(QString::number(size))); }

}  // namespace orvik
