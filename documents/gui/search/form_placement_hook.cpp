// The dialogs' placement, through the shell's helpers when installed.
#include "documents/gui/search/form_placement_hook.h"

#include <QWidget>
#include <algorithm>

#include "foundation/settings/ini_files.h"

namespace orvik {

TFormPlacementHooks& FormPlacementHooks() {
    static TFormPlacementHooks h;
    return h;
}

namespace {
std::string SectionOf(QWidget& form, const std::string& section) {
    return section.empty() ? form.objectName().toStdString() : section;
}
}  // namespace

void LoadDialogPlacement(IFPIniFileUTF8& ini, QWidget& form, const std::string& section) {
    if (FormPlacementHooks().Load) return FormPlacementHooks().Load(ini, form, section);
    const std::string s = SectionOf(form, section);
    if (s.empty()) return;
    const QRect g = form.geometry();
    const int top = std::max(ini.ReadInteger(s, "Top", g.top()), 1);
    const int left = std::max(ini.ReadInteger(s, "Left", g.left()), 1);
    const int height = std::max(ini.ReadInteger(s, "Height", g.height()), 200);
    const int width = std::max(ini.ReadInteger(s, "Width", g.width()), 200);
    form.setGeometry(left, top, width, height);
    const int state = ini.ReadInteger(s, "WindowState", 1);
    if (state == 2) form.setWindowState(Qt::WindowMaximized);
}

void SaveDialogPlacement(IFPIniFileUTF8& ini, QWidget& form, const std::string& section) {
    if (FormPlacementHooks().Save) return FormPlacementHooks().Save(ini, form, section);
    const std::string s = SectionOf(form, section);
    if (s.empty()) return;
    const int state = form.isMaximized() ? 2 : (form.isMinimized() ? 0 : 1);
    const QRect g = state == 1 ? form.geometry() : form.normalGeometry();
    ini.WriteInteger(s, "WindowState", state);
    ini.WriteInteger(s, "Top", g.top());
    ini.WriteInteger(s, "Left", g.left());
    ini.WriteInteger(s, "Height", g.height());
    ini.WriteInteger(s, "Width", g.width());
}

}  // namespace orvik
