// TfrmAbout: the program's About box.
#pragma once

#include "ui/gui/forms/about_form.h"

namespace orvik {

class TfrmAbout : public TCustomAboutForm {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
};

}  // namespace orvik
