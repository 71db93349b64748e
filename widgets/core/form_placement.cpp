/*
 * Stores a window's bounds and state in an ini section and applies them again. TFormPlacement
 * carries the values between the widget side and the ini side, and the variants for a threaded ini
 * wrap the same work in a lock and unlock pair.
 */
#include "widgets/core/form_placement.h"

#include <QWidget>

#include <algorithm>

#include "foundation/settings/ini_files.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

// An empty section name falls back to the form's object name, so saving and loading must see the
// same name.
std::string SectionOf(QWidget* form, const std::string& section) {
    return section.empty() ? ToStdString(form->objectName()) : section;
}

}  // namespace

void SavePlacementValues(IFPIniFileUTF8* ini, const std::string& section, const TFormPlacement& p) {
    // The stored numbers are 0 for minimized, 1 for normal and 2 for maximized;
    // LoadPlacementValues reads any other number as normal.
    int state = p.State == TWindowState::Normal ? 1 : p.State == TWindowState::Maximized ? 2 : 0;
    ini->WriteInteger(section, "WindowState", state);
    ini->WriteInteger(section, "Top", p.Top);
    ini->WriteInteger(section, "Left", p.Left);
    ini->WriteInteger(section, "Height", p.Height);
    ini->WriteInteger(section, "Width", p.Width);
}

// Missing keys take the current values, then lower limits apply: a saved Left of -50 becomes 1 and
// a Width of 120 becomes 200. There is no upper limit.
TFormPlacement LoadPlacementValues(IFPIniFileUTF8* ini, const std::string& section, const TFormPlacement& current) {
    TFormPlacement p;
    p.Top = std::max(ini->ReadInteger(section, "Top", current.Top), 1);
    p.Left = std::max(ini->ReadInteger(section, "Left", current.Left), 1);
    p.Height = std::max(ini->ReadInteger(section, "Height", current.Height), 200);
    p.Width = std::max(ini->ReadInteger(section, "Width", current.Width), 200);
    int state = ini->ReadInteger(section, "WindowState", 1);
    p.State = state == 0 ? TWindowState::Minimized : state == 2 ? TWindowState::Maximized : TWindowState::Normal;
    return p;
}

void SaveFormPlacement(IFPIniFileUTF8* ini, QWidget* form, const std::string& section) {
    if (!ini || !form) return;
    TFormPlacement p;
    // Maximized and minimized windows keep their normal bounds.
    QRect r = form->isMaximized() || form->isMinimized() ? form->normalGeometry() : form->geometry();
    // Qt may have no valid normal geometry to give, and then the present bounds are saved.
    if (!r.isValid()) r = form->geometry();
    p.Top = r.top();
    p.Left = r.left();
    p.Height = r.height();
    p.Width = r.width();
    p.State = form->isMaximized() ? TWindowState::Maximized
              : form->isMinimized() ? TWindowState::Minimized
                                    : TWindowState::Normal;
    SavePlacementValues(ini, SectionOf(form, section), p);
}

void LoadFormPlacement(IFPIniFileUTF8* ini, QWidget* form, const std::string& section) {
    if (!ini || !form) return;
    // The present bounds serve as defaults, so a form without a saved section keeps its place and
    // size, within the lower limits.
    TFormPlacement current;
    QRect r = form->geometry();
    current.Top = r.top();
    current.Left = r.left();
    current.Height = r.height();
    current.Width = r.width();
    TFormPlacement p = LoadPlacementValues(ini, SectionOf(form, section), current);
    // Under Wayland a position is only a request; the size applies.
    if (form->isMaximized() || form->isMinimized()) form->showNormal();
    // The bounds are set while the window is in its normal state and the saved state follows, so
    // that leaving maximized or minimized later returns to these bounds.
    form->setGeometry(p.Left, p.Top, p.Width, p.Height);
    if (p.State == TWindowState::Maximized) form->setWindowState(Qt::WindowMaximized);
    else if (p.State == TWindowState::Minimized) form->setWindowState(Qt::WindowMinimized);
}

// The file is used only between LockIni and UnlockIni. A null form writes nothing, but the lock is
// still released.
void SaveFormPlacementTo(IFPThreadIniFileUTF8* ini, QWidget* form, const std::string& section) {
    if (!ini) return;
    IPtr<IFPIniFileUTF8> file = ini->LockIni();
    SaveFormPlacement(file.get(), form, section);
    ini->UnlockIni();
}

void LoadFormPlacementFrom(IFPThreadIniFileUTF8* ini, QWidget* form, const std::string& section) {
    if (!ini) return;
    IPtr<IFPIniFileUTF8> file = ini->LockIni();
    LoadFormPlacement(file.get(), form, section);
    ini->UnlockIni();
}

}  // namespace orvik
