// The About box of the window base: title, version, the years and the program's About text.
#pragma once

#include <QDialog>

#include <string>

namespace orvik {

// Filled by the start-up (the identity); empty until then.
struct TAboutTexts {
    std::string Version;
    std::string Text;
};
TAboutTexts& AboutTexts();

class TCustomAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomAboutForm(QWidget* parent = nullptr);
    // What the box shows, line by line.
    std::string Summary() const { return FSummary; }

private:
    std::string FSummary;
};

}  // namespace orvik
