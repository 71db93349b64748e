// Small utilities over widgets: help references, ancestry, freeing children by class, checked
// items of a list.
#pragma once

#include <string>
#include <vector>

class QListWidget;
class QObject;
class QWidget;
struct QMetaObject;

namespace orvik {

// A widget's help reference: a keyword or a context number, and which of the two counts.
enum THelpType { htKeyword, htContext };
void SetHelpKeyword(QWidget* control, const std::string& keyword);  // also makes the type htKeyword
void SetHelpContext(QWidget* control, int context);                 // also makes the type htContext
std::string GetHelpKeyword(const QWidget* control);
int GetHelpContext(const QWidget* control);
THelpType GetHelpType(const QWidget* control);

// A keyword with the keyword type, or a non-zero context with the context type.
bool HasHelpReference(const QWidget* control);
// Control itself or its nearest parent with a help reference; null when none.
QWidget* FindHelpControl(QWidget* control);
bool HasHelpControl(QWidget* control);
// True when Container is Control itself or one of its parents.
bool IsControlInside(const QWidget* control, const QWidget* container);
// Deletes every child of Owner that is (or derives from) Class, from the last to the first.
void FreeComponentsOfClass(QObject* owner, const QMetaObject& cls);
// The texts of the items whose check state is Checked, in order; True when there is one at least.
bool GetCheckListItemsByState(const QListWidget& list, std::vector<std::string>& items, bool checked);

}  // namespace orvik
