// The caption type chooser above the completion list: a type box with the candidate types of the
// name before the caret and a scope box that tells where the chosen type is kept ("file",
// "project", "user", "default").
#pragma once

#include "editor/gui/completion/completion_form.h"

#include <functional>
#include <string>

class QComboBox;

namespace orvik {

struct TCodeCompletionTypeData;

class TCaptionCompletionForm : public TCustomCaptionForm {
    Q_OBJECT
public:
    explicit TCaptionCompletionForm(QWidget* owner = nullptr);

    QComboBox* TypeBox() const { return FTypeBox; }
    QComboBox* ScopeBox() const { return FScopeBox; }

    // Set by the services: the scope box's set-up after the form shows, the members of a picked
    // type, the choice stored on Enter and the editor's focus.
    std::function<void(TCaptionCompletionForm&)> OnShown;
    std::function<void(TCaptionCompletionForm&)> OnTypeSelected;
    std::function<void()> OnStoreChoice;
    std::function<void()> OnFocusEditor;

    // Scope: the scope box's object (1 file, 2 project, 3 user, 4 default). HasData when the type
    // box's entry points into the type list; Data is then a copy of its record.
    void GetTypeChoice(const class TCodeCompletionTypeDataList* types, TCodeCompletionTypeData& data, bool& hasData,
                       int& scope, std::string& typeName) const;
    // Key handling of both boxes; true when the key was swallowed.
    bool CaptionKeyDown(QComboBox* box, int key);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QComboBox* FTypeBox = nullptr;
    QComboBox* FScopeBox = nullptr;
};

}  // namespace orvik
