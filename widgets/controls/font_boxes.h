// The font name and font size boxes.
#pragma once

#include <QComboBox>

#include <string>

namespace orvik {

// A drop-down list of the installed font families.
class TqxFontComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TqxFontComboBox(QWidget* parent = nullptr);
    std::string GetFontName() const;
    // Selects the family equal to Name; none when it is absent.
    void SetFontName(const std::string& name);
};

// The common font sizes, 10 selected; a size may also be typed.
class TqxFontSizeComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TqxFontSizeComboBox(QWidget* parent = nullptr);
    // The text as a number; 10 when it is not one.
    int GetFontSize() const;
    void SetFontSize(int size);
};

}  // namespace orvik
