/*
 * Builds the About box by giving the shared form its object name.
 */
#include "ui/gui/tool_windows/about_box.h"

namespace orvik {

TfrmAbout::TfrmAbout(QWidget* parent) : TCustomAboutForm(parent) { setObjectName("frmAbout"); }

}  // namespace orvik
