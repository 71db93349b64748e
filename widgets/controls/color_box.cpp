// The colour box and its shared pop-up menu.
#include "widgets/controls/color_box.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <memory>
#include <string>

#include "editor/gui/source_editor/source_editor.h"
#include "widgets/colors/color_texts.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/input_box.h"

namespace orvik {

namespace {

// Fills a combo box with colour swatches and lets a shared context menu copy, paste or type in a
// colour. Each entry keeps its colour as an int in the item data, and selection works by that
// number, not by the caption. A colour outside the list is appended when it is first selected. The
// boxes share one menu, which lives from the first box to the last, while the copied colour is
// kept apart from it. The menu's commands reach a box only through Selected and SetSelected.
const TColor kListed[] = {clDefaultColor, clNoColor, clBlack,  clMaroon, clGreen,  clOlive,  clNavy, clPurple, clTeal,
                          clGray,         clSilver,  clRed,    clLime,   clYellow, clBlue,   clFuchsia, 0xFFFF00, clWhite};

// The system colours by index, with the names the box shows for them.
const char* const kSystemNames[] = {"Scroll Bar",    "Background",         "Active Caption",    "Inactive Caption",
                                    "Menu",          "Window",             "Window Frame",      "Menu Text",
                                    "Window Text",   "Caption Text",       "Active Border",     "Inactive Border",
                                    "App Workspace", "Highlight",          "Highlight Text",    "Button Face",
                                    "Button Shadow", "Gray Text",          "Button Text",       "Inactive Caption Text",
                                    "Button Highlight", "3D Dark Shadow",  "3D Light",          "Info Text",
                                    "Info Background", "",                 "Hot Light",         "Gradient Active Caption",
                                    "Gradient Inactive Caption", "Menu Highlight", "Menu Bar"};
// Taken from the table, so the bounds in NameOf and the constructor follow it. A name's position
// is its index, so an unused index needs an empty string to keep later names in place.
constexpr int kSystemCount = int(sizeof(kSystemNames) / sizeof(kSystemNames[0]));

// The top byte must be exactly 0x80: 0x80000005 passes, 0x00FFFFFF does not. The cast keeps the
// comparison unsigned.
bool IsSystemColor(TColor color) { return (uint32_t(color) & 0xFF000000u) == 0x80000000u; }

int gBoxCount = 0;
// Null while no box exists.
std::unique_ptr<TqxColorBoxPopup> gPopup;
// What "Copy" put there, as a decimal number; shared by every box.
std::string gCopyText;

QIcon Swatch(TColor color) {
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setPen(Qt::black);
    // Tested first, so that neither special value is read as a system index or as colour bytes;
    // both show an empty frame.
    if (color == clNoColor || color == clDefaultColor) {
        p.setBrush(Qt::NoBrush);
    } else if (IsSystemColor(color)) {
        // What the system colour is now, not its index read as a colour.
        const QColor c = ColorToQColor(color);
        if (c.isValid()) p.setBrush(c);
        else p.setBrush(Qt::NoBrush);
    } else {
        // Red is the low byte: 0xFFFF00 gives red 0, green 255, blue 255.
        p.setBrush(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    }
    // The one-pixel outline adds to the size, so pixels 1 to 14 are covered and a clear margin of
    // one pixel remains on each side.
    p.drawRect(1, 1, 13, 13);
    return QIcon(pix);
}

QString NameOf(TColor color) {
    if (IsSystemColor(color)) {
        const int index = int(uint32_t(color) & 0xFF);
        // An index past the table or with an empty name falls through to its number, so 25 reads
        // "System 25".
        if (index < kSystemCount && *kSystemNames[index]) return QString::fromLatin1(kSystemNames[index]);
        return QStringLiteral("System %1").arg(index);
    }
    const std::string name = ColorName(color);
    return ToQString(name.empty() ? ColorToHtmlText(color, 1) : name);
}

}  // namespace

TqxColorBox::TqxColorBox(QWidget* parent) : QComboBox(parent) {
    // Stored as int because SetSelected searches with an int variant; both must use the same type.
    for (TColor c : kListed) addItem(Swatch(c), NameOf(c), QVariant(int(c)));
    for (int i = 0; i < kSystemCount; ++i)
        if (*kSystemNames[i]) addItem(Swatch(clSystemColor | i), NameOf(clSystemColor | i), QVariant(int(clSystemColor | i)));
    setCurrentIndex(0);
    // A menu is a widget and needs the application object, so it is made with the first box and
    // not as a static.
    if (gBoxCount++ == 0) gPopup = std::make_unique<TqxColorBoxPopup>();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPopupMenu(mapToGlobal(at)); });
}

TqxColorBox::~TqxColorBox() {
    if (--gBoxCount == 0) gPopup.reset();
}

TColor TqxColorBox::ColorAt(int index) const { return TColor(itemData(index).toInt()); }

// With nothing selected the answer is black, not an invalid colour.
TColor TqxColorBox::Selected() const { return currentIndex() < 0 ? clBlack : ColorAt(currentIndex()); }

void TqxColorBox::SetSelected(TColor color) {
    int index = findData(QVariant(int(color)));
    if (index < 0) {
        // The new entry is found by its number next time, so a colour is added once at most.
        addItem(Swatch(color), NameOf(color), QVariant(int(color)));
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void TqxColorBox::ShowPopupMenu(const QPoint& pos) {
    if (gPopup) gPopup->Run(this, pos);
}

// The pointer is borrowed and dies with the last box.
TqxColorBoxPopup* ColorBoxPopup() { return gPopup.get(); }

TqxColorBoxPopup::TqxColorBoxPopup() : FMenu(new QMenu()) {
    CopyItem = FMenu->addAction(QStringLiteral("Copy"));
    PasteItem = FMenu->addAction(QStringLiteral("Paste"));
    InsertRgbItem = FMenu->addAction(QStringLiteral("Insert RGB"));
    InsertHexItem = FMenu->addAction(QStringLiteral("Insert Hex"));
}

// The menu has no parent to free it; its actions go with it.
TqxColorBoxPopup::~TqxColorBoxPopup() { delete FMenu; }

void TqxColorBoxPopup::Run(TqxColorBox* owner, const QPoint& pos) {
    PasteItem->setEnabled(!gCopyText.empty());
    // Blocks until the menu closes, and gives null when it is dismissed.
    QAction* chosen = FMenu->exec(pos);
    if (!chosen || !owner) return;
    if (chosen == CopyItem) OnCopy(owner);
    else if (chosen == PasteItem) OnPaste(owner);
    else if (chosen == InsertRgbItem) OnInsertRgb(owner);
    else if (chosen == InsertHexItem) OnInsertHex(owner);
}

// Kept as decimal text, so 0xFFFF00 becomes "16776960".
void TqxColorBoxPopup::OnCopy(TqxColorBox* box) { gCopyText = std::to_string(box->Selected()); }

void TqxColorBoxPopup::OnPaste(TqxColorBox* box) {
    // std::stol throws on an empty string, and this can be reached without the disabled menu item.
    if (gCopyText.empty()) return;
    box->SetSelected(TColor(std::stol(gCopyText)));
}

void TqxColorBoxPopup::OnInsertRgb(TqxColorBox* box) {
    std::string text;
    if (!InputQuery("Insert RGB", "255,0,255", text)) return;
    TColor color;
    // Text that does not parse leaves the selection alone, as does a cancelled prompt; color has a
    // value only after success.
    if (CssColorToColor(text, color)) box->SetSelected(color);
}

void TqxColorBoxPopup::OnInsertHex(TqxColorBox* box) {
    std::string text;
    if (!InputQuery("Insert Hex", "FF00FF", text)) return;
    TColor color;
    if (HtmlColorToColor(text, color)) box->SetSelected(color);
}

}  // namespace orvik
