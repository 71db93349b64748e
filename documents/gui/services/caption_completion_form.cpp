// The caption type chooser.
#include "documents/gui/services/caption_completion_form.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "codemodel/completion/completion_type_data.h"
#include "codemodel/files/parsed_file.h"

namespace orvik {

TCaptionCompletionForm::TCaptionCompletionForm(QWidget* owner) : TCustomCaptionForm(owner) {
    FTypeBox = new QComboBox(this);
    FTypeBox->setObjectName("CaptionTypeBox");
    FTypeBox->setEditable(false);
    // Filtering lets CaptionKeyDown see the keys before the combo box acts on them.
    FTypeBox->installEventFilter(this);
    FScopeBox = new QComboBox(this);
    FScopeBox->setObjectName("CaptionScopeBox");
    FScopeBox->setEditable(false);
    FScopeBox->setFixedWidth(70);
    FScopeBox->installEventFilter(this);
    const char* scopes[] = {"file", "project", "user", "default"};
    // The item data is the row plus 1, and GetTypeChoice reports that data, not the row, as the
    // scope. Row 2, chosen below, is "user" and gives scope 3.
    for (int i = 0; i < 4; ++i) FScopeBox->addItem(QString::fromLatin1(scopes[i]), i + 1);
    FScopeBox->setCurrentIndex(2);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTypeBox, 1);
    layout->addWidget(FScopeBox, 0);
    setFixedHeight(FTypeBox->sizeHint().height());
    // Shown by a fill that offers types.
    FTypeBox->hide();
    // The activated signal comes from a user's pick alone; filling the box or setting its index
    // from code does not reach OnTypeSelected.
    connect(FTypeBox, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (OnTypeSelected) OnTypeSelected(*this);
    });
}

void TCaptionCompletionForm::showEvent(QShowEvent* e) {
    TCustomCaptionForm::showEvent(e);
    if (OnShown) OnShown(*this);
}

// Finds the type through the entry's item data, because rows without data exist: typed text is
// kept in such a row. With 3 types, data 1 gives the second type, while data 5 or none gives just
// the shown text and hasData false.
void TCaptionCompletionForm::GetTypeChoice(const TCodeCompletionTypeDataList* types, TCodeCompletionTypeData& data,
                                           bool& hasData, int& scope, std::string& typeName) const {
    hasData = false;
    data = TCodeCompletionTypeData();
    scope = FScopeBox->currentData().toInt();
    const int index = FTypeBox->currentData().isValid() ? FTypeBox->currentData().toInt() : -1;
    if (types && index >= 0 && index < types->Count() && FTypeBox->currentIndex() >= 0) {
        typeName = types->Get(index);
        // An entry without a record still counts as found; data then keeps the defaults set above.
        if (const TCodeCompletionTypeData* rec = types->TypeData(index)) data = *rec;
        hasData = true;
        return;
    }
    typeName = FTypeBox->currentText().toStdString();
}

bool TCaptionCompletionForm::CaptionKeyDown(QComboBox* box, int key) {
    // An open drop-down takes every key.
    if (box->view() && box->view()->isVisible()) return false;
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // With two boxes Tab and Backtab do the same, which is to go to the other one. If the
            // scope box is hidden the key is still swallowed and the focus stays.
            if (box == FTypeBox) {
                if (FScopeBox->isVisible()) FScopeBox->setFocus(Qt::TabFocusReason);
                return true;
            }
            FTypeBox->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (OnStoreChoice) OnStoreChoice();
            if (OnFocusEditor) OnFocusEditor();
            return true;
        default:
            return false;
    }
}

bool TCaptionCompletionForm::eventFilter(QObject* watched, QEvent* e) {
    // The address check proves that watched is one of the two boxes, which makes the cast valid.
    // Returning true keeps the key from the box.
    if ((watched == FTypeBox || watched == FScopeBox) && e->type() == QEvent::KeyPress)
        return CaptionKeyDown(static_cast<QComboBox*>(watched), static_cast<QKeyEvent*>(e)->key());
    return TCustomCaptionForm::eventFilter(watched, e);
}

}  // namespace orvik
