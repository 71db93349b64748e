// The two-combo editor: a value combo (a plain edit without items), a two-arrow up-down, a small
// label, a unit combo and a browse button, configured by one record. It lives in a tree cell
// (TqxVTTwoCmbEditor, led by its edit link TqxTwoCmbEditLink) or in a small dialog
// (TwoCmbEditDialog).
#pragma once

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QToolButton;

namespace orvik {

class TqxVirtualStringTree;
struct TPropTreeNode;

// The editor record; a default record is valid.
struct TTwoCmbEditInfo {
    std::string Value;    // shown when the editor opens
    std::string Items;    // the value combo's list, one per line; empty: a plain edit
    std::string Caption;  // the small label's text
    std::string Units;    // the unit combo's list, one per line; empty hides it
    int Kind = 0;         // the browse button's value kind (0 and 4: no button)
    int Min = 0, Max = 0, Increment = 0;  // the up-down; Increment <= 0 hides it
    bool CommitOnEnter = false;
    // Asked before the browse button's handlers run: the extra text for the value kind.
    std::function<std::string(int kind)> OnGetValue;
    // A double click on the value combo.
    std::function<void(QComboBox* valueCombo, bool editFlag)> OnValueDblClick;
    bool EditFlag = false;
    // The chooser's hint of the property trees (their level box).
    std::string Hint;
};
using TTwoCmbInitRec = TTwoCmbEditInfo;

// What the tree and its owner ask of the open editor.
class IqxVTEditLink {
public:
    virtual ~IqxVTEditLink() = default;
    virtual bool FireEditorChange() const = 0;
    virtual void SetEditorText(const std::string& text) = 0;
    virtual std::string EditorText() const = 0;
    // True while an open list of the editor takes Escape itself.
    virtual bool HandlesEscape() const = 0;
    virtual void SetText(const std::string& text) { SetEditorText(text); }
    virtual bool IsModified() const { return false; }
};

class TqxTwoCmbEditLink;

// A combo that, in the simple style, is a plain edit: no list drops down.
class TSimpleCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TSimpleCombo(QWidget* parent = nullptr);
    bool Simple() const { return FSimple; }
    void SetSimple(bool simple);
    void showPopup() override;

private:
    bool FSimple = false;
};

class TqxVTTwoCmbEditor : public QWidget, public IqxVTEditLink {
    Q_OBJECT
public:
    // The property trees' form: HasProperty shows the browse button for a kind; FireEditorChange is
    // the owner's design flag.
    TqxVTTwoCmbEditor(const TTwoCmbEditInfo& init, const std::string& forbiddenChars, bool hasProperty,
                      bool fireEditorChange, QWidget* parent = nullptr);
    // The record's form (the link's and the dialog's editor).
    explicit TqxVTTwoCmbEditor(const TTwoCmbEditInfo& info, QWidget* parent = nullptr);
    ~TqxVTTwoCmbEditor() override;

    bool FireEditorChange() const override { return FFireEditorChange; }
    void SetEditorText(const std::string& text) override;
    std::string EditorText() const override;
    bool HandlesEscape() const override;
    bool IsModified() const override;
    // Whether Word is one of the values or a number in one of the units (case-insensitive).
    bool IsKnownValue(const std::string& word) const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    const TTwoCmbEditInfo& Init() const { return FInit; }
    void SetEditorInfo(const TTwoCmbEditInfo& info);

    // Every change is applied at once (the link's LiveUpdate).
    bool LiveUpdate() const { return FLiveUpdate; }
    void SetLiveUpdate(bool value) { FLiveUpdate = value; }
    // A change to apply while the editor stays open (immediate apply).
    std::function<void(const std::string& text)> OnApply;
    // Typed characters reach the editor (false: swallowed).
    bool AllowTyping = true;
    // True while the browse button's handler runs.
    bool Busy() const { return FBusy; }
    // The value the editor opened with.
    const std::string& OpeningValue() const { return FOpening; }
    void SetOpeningValue(const std::string& value) { FOpening = value; }
    void RevertToOpening();

    QComboBox* ValueBox() const { return cmb1; }
    QComboBox* UnitBox() const { return cmb2; }
    QToolButton* ChooseButton() const { return btn1; }
    QWidget* UpDown() const { return ud1; }
    QLabel* Label() const { return lbl1; }
    // Steps the value by the increment (Up: +1, down: -1); false when the value is out of range.
    bool Step(int direction);
    void ClickBrowse() { btn1Click(); }

    // The link that leads this editor in a tree cell; null elsewhere.
    TqxTwoCmbEditLink* Link() const { return FLink; }

    // The tree's bookkeeping of the cell edit.
    bool EditorDataSet() const { return FDataSet; }
    void OpeningValueSet();
    bool CommitsOnEnd() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TqxTwoCmbEditLink;
    void Build();
    void Apply();
    void Choose();
    void btn1Click();
    std::string Compose() const;
    bool HandleNavigation(QKeyEvent* k);

    TTwoCmbEditInfo FInit;
    bool FFireEditorChange = false;
    bool FLandedForm = false;
    bool FHasProperty = false;
    bool FLiveUpdate = false;
    bool FSetting = false;
    bool FBusy = false;
    bool FDataSet = false;
    int FEscapes = 0;
    std::string FOpening;
    std::string FForbidden;
    TSimpleCombo* cmb1 = nullptr;
    QWidget* ud1 = nullptr;
    QLabel* lbl1 = nullptr;
    QComboBox* cmb2 = nullptr;
    QToolButton* btn1 = nullptr;
    TqxTwoCmbEditLink* FLink = nullptr;
};

// The edit link of a tree cell: owns the cell's two-combo editor (which is deleted later once the
// link lets go of it) and leads the edit: begin, end (once), cancel, live updates, bounds.
class TqxTwoCmbEditLink : public QObject {
    Q_OBJECT
public:
    TqxTwoCmbEditLink(const TTwoCmbEditInfo& info, const std::string& keyFilter, bool allowTyping, bool liveUpdate,
                      QWidget* parent);
    ~TqxTwoCmbEditLink() override;

    TqxVTTwoCmbEditor* Editor() const { return FEditor; }
    bool PrepareEdit(TqxVirtualStringTree* tree, TPropTreeNode* node, int column);
    bool BeginEdit();
    bool EndEdit();
    bool CancelEdit();
    void SetBounds(QRect r);
    QRect GetBounds() const;
    void SetLiveUpdate(bool value);
    bool GetLiveUpdate() const;
    bool GetCommitted() const { return Committed; }

    bool AllowTyping;
    bool Committed = false;
    bool CommitOnEnter;
    bool Ending = false;
    TqxVirtualStringTree* Tree = nullptr;
    TPropTreeNode* Node = nullptr;
    int Column = -1;

private:
    TqxVTTwoCmbEditor* FEditor;
};

// The two-list dialog: Lines in are the value list, out the chosen text (a number and its unit
// joined); true on OK. Escape gives false and empty Lines.
bool TwoCmbEditDialog(std::string& lines, const std::string& units, const std::string& caption,
                      const std::string& text);
// Makes the dialog the value editors' EditValueWithTwoLists.
void InstallTwoCmbEditDialog();

}  // namespace orvik
