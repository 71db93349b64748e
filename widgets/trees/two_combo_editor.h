// The in-cell value editor of the property trees: an editable value list beside a units list
// (shown only when there are units) and a button that opens the value's chooser. Every change
// is applied at once when the owner asks for it.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QToolButton;

namespace orvik {

struct TTwoCmbInitRec {
    std::string Text;    // the first text (the owner's level box)
    std::string Values;  // one per line
    std::string Text2;
    std::string Units;   // one per line
    int Kind = 0;        // the value chooser's kind
    int Int1 = 0, Int2 = 0;
    bool ImmediateApply = false;
    std::function<void(int code)> OnToggle;
    std::function<std::string(int kind)> OnContextKey;
    bool IsBoolean = false;
};

// What the tree and its owner ask of the open editor.
class IqxVTEditLink {
public:
    virtual ~IqxVTEditLink() = default;
    virtual bool FireEditorChange() const = 0;
    virtual void SetEditorText(const std::string& text) = 0;
    virtual std::string EditorText() const = 0;
    // True while an open list of the editor takes Escape itself.
    virtual bool HandlesEscape() const = 0;
};

class TqxVTTwoCmbEditor : public QWidget, public IqxVTEditLink {
    Q_OBJECT
public:
    TqxVTTwoCmbEditor(const TTwoCmbInitRec& init, const std::string& forbiddenChars, bool hasProperty,
                      bool fireEditorChange, QWidget* parent = nullptr);

    bool FireEditorChange() const override { return FFireEditorChange; }
    void SetEditorText(const std::string& text) override;
    std::string EditorText() const override;
    bool HandlesEscape() const override;
    // Whether Word is one of the values (case-insensitive).
    bool IsKnownValue(const std::string& word) const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    const TTwoCmbInitRec& Init() const { return FInit; }

    // A change to apply while the editor stays open (immediate apply).
    std::function<void(const std::string& text)> OnApply;

    QComboBox* ValueBox() const { return FValues; }
    QComboBox* UnitBox() const { return FUnits; }
    QToolButton* ChooseButton() const { return FButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Apply();
    void Choose();
    std::string Compose() const;

    TTwoCmbInitRec FInit;
    bool FFireEditorChange;
    bool FSetting = false;
    QComboBox* FValues;
    QComboBox* FUnits;
    QToolButton* FButton;
};

// The editor link: the editor widget the tree places in the cell.
using TqxTwoCmbEditLink = TqxVTTwoCmbEditor;

}  // namespace orvik
