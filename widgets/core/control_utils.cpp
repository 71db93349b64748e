/*
 * Keeps help references on widgets as dynamic properties, so any QWidget can carry one without a
 * special base class, and answers questions about widget ancestry, children and checked items. The
 * setters write a value along with its type; the lookups read the type first and climb the parent
 * chain until a widget has a usable reference.
 */
#include "widgets/core/control_utils.h"

#include "widgets/core/qt_text.h"

#include <QListWidget>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace orvik {

namespace {
constexpr const char* kHelpKeyword = "orvikHelpKeyword";
constexpr const char* kHelpContext = "orvikHelpContext";
constexpr const char* kHelpType = "orvikHelpType";
}  // namespace

void SetHelpKeyword(QWidget* control, const std::string& keyword) {
    if (!control) return;
    control->setProperty(kHelpKeyword, ToQString(keyword));
    control->setProperty(kHelpType, int(htKeyword));
}

void SetHelpContext(QWidget* control, int context) {
    if (!control) return;
    control->setProperty(kHelpContext, context);
    control->setProperty(kHelpType, int(htContext));
}

std::string GetHelpKeyword(const QWidget* control) {
    return control ? ToStdString(control->property(kHelpKeyword).toString()) : std::string();
}

int GetHelpContext(const QWidget* control) { return control ? control->property(kHelpContext).toInt() : 0; }

// A widget without the type property reads as 0, which is htKeyword, so keyword is the default.
THelpType GetHelpType(const QWidget* control) {
    return control && control->property(kHelpType).toInt() == int(htContext) ? htContext : htKeyword;
}

bool HasHelpReference(const QWidget* control) {
    if (!control) return false;
    // Only the value the type selects counts; a keyword left from before SetHelpContext is
    // ignored.
    if (GetHelpType(control) == htKeyword) return !GetHelpKeyword(control).empty();
    return GetHelpContext(control) != 0;
}

QWidget* FindHelpControl(QWidget* control) {
    for (QWidget* w = control; w; w = w->parentWidget())
        if (HasHelpReference(w)) return w;
    return nullptr;
}

bool HasHelpControl(QWidget* control) { return FindHelpControl(control) != nullptr; }

bool IsControlInside(const QWidget* control, const QWidget* container) {
    if (!container) return false;
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (w == container) return true;
    return false;
}

void FreeComponentsOfClass(QObject* owner, const QMetaObject& cls) {
    if (!owner) return;
    // Works on a copy, since each deletion takes the child out of the owner's own list. Only
    // direct children are examined.
    const QObjectList children = owner->children();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        QObject* c = children[i];
        if (c->metaObject()->inherits(&cls)) delete c;
    }
}

bool GetCheckListItemsByState(const QListWidget& list, std::vector<std::string>& items, bool checked) {
    items.clear();
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        // With checked false this collects every item not fully checked, partially checked ones
        // included.
        if ((item->checkState() == Qt::Checked) == checked) items.push_back(ToStdString(item->text()));
    }
    return !items.empty();
}

}  // namespace orvik
