// The completion popup: one controller serves every editor. It launches by a timer after trigger
// characters or typed letters, fills through its owner's events, filters the shown entries as the
// user types, paints item texts in columns and hands the chosen entry to its owner.
#pragma once

#include <QObject>
#include <QPoint>

#include "editor/completion/completion_list.h"

#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTimer;

namespace orvik {

class ICompletionCanvas;
class IFPIniFileUTF8;
class TCustomCaptionForm;
class TqxCompletionForm;
class TSourceEditor;
struct TCodeCompletionListData;

// Why a launch is pending.
// clmForced: the explicit command through the launch timer; clmTrigger: after a trigger character.
enum : int { clmNone = 0, clmForced = 1, clmLetters = 2, clmTrigger = 3 };

// Questions about the highlighter at the caret. Unset, the highlighter in force at the caret
// answers: from the lexer adapter's styles, or from a private scan of the lines up to the caret.
struct TCompletionEditorHooks {
    // The editor's highlighter, or the current sub-highlighter of its multi-language highlighter,
    // is the HTML highlighter.
    std::function<bool(TSourceEditor&)> IsHtmlHighlighterActive;
    // The token at the caret has the highlighter's default string attribute.
    std::function<bool(TSourceEditor&)> CaretOnStringToken;
};
TCompletionEditorHooks& CompletionEditorHooks();
bool IsHtmlHighlighterActive(TSourceEditor& editor);
bool CaretOnStringToken(TSourceEditor& editor);

class TqxCodeCompletion : public QObject {
    Q_OBJECT
public:
    using TShownEntry = TCompletionShownEntry;
    using TFillItemsEvent = std::function<void(TqxCodeCompletion& sender, std::string& text, bool& show, int& y, int& x)>;
    using TItemChosenEvent = std::function<void(const std::string& name, const std::string& keyChar, bool& handled,
                                                bool& refill, Qt::KeyboardModifiers shift)>;
    using TNotifyEvent = std::function<void(TqxCodeCompletion& sender)>;

    explicit TqxCodeCompletion(QObject* owner = nullptr);
    ~TqxCodeCompletion() override;

    // ---- fields ----
    std::unique_ptr<TqxCompletionList> Items;
    std::vector<int> Columns;
    bool MatchText = true;
    bool FilterAsYouType = true;
    bool AutoSelIfOneMatch = true;
    bool AutoOnDot = false;
    std::bitset<256> TriggerChars;
    // The word delimiters of the language the list was last filled for (set by the owner).
    std::string WordDelimiters;
    int LettersCount = 2;
    int SmartKeyMode = 0;
    int LaunchMode = clmNone;
    bool ShowWhenEmpty = false;
    std::string LastItem;
    std::string LastDescription;
    TFillItemsEvent OnFillItems;
    TItemChosenEvent OnItemChosen;
    // The pack's events.
    TNotifyEvent OnExecute;
    TNotifyEvent OnCancel;
    TNotifyEvent OnPositionChanged;
    // Characters that end the token left of the caret (and, typed beyond it, close the list).
    std::string EndOfTokenChr = "()[].,;:-+=^*<>/";
    void SetTriggerChars(const std::string& chars);

    // ---- the pack's state ----
    TSourceEditor* Editor() const { return FEditor; }
    void SetEditor(TSourceEditor* editor);
    // Binds Editor: typed characters may launch the popup there.
    void AddEditor(TSourceEditor* editor);
    void RemoveEditor(TSourceEditor* editor);
    const std::string& CurrentString() const { return FCurrentString; }
    void SetCurrentString(const std::string& value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    const std::vector<TShownEntry>& ShownItems() const { return FShown; }
    int Width() const { return FWidth; }
    void SetWidth(int value);
    int LinesInWindow() const { return FLinesInWindow; }
    void SetLinesInWindow(int value);
    TqxCompletionForm& Form() const { return *FForm; }
    bool IsActive() const;
    QTimer& LaunchTimerObject() const { return *FLaunchTimer; }

    // ---- operations ----
    void AttachEditor(TSourceEditor* editor);
    void ExecuteAtCaret(TSourceEditor* editor);
    // Opens the popup on Editor again, as after a trigger character.
    void ScheduleAutoTrigger(TSourceEditor* editor);
    bool IsEditorAdded(TSourceEditor* editor) const { return FEditors.count(editor) != 0; }
    void CloseList();
    void SetItems(const std::string& text);
    void SetColumns(const std::vector<int>& positions);
    void SetColumns(std::initializer_list<int> positions);
    void SetMatchText(bool value);
    void SetSortKind(int kind);
    int GetSortKind() const;
    void SetEndOfTokenChars(const std::string& chars);
    int GetSelectedIndex() const;
    // The record of shown entry Index; Data is emptied when the entry's Items index lies outside Items.
    void GetItemData(int index, TCodeCompletionListData& data) const;
    void CreatePopupMenu();
    QMenu* PopupMenu() const { return FMenu; }
    // Sets the checks and enabled states of the option menu (run when it opens).
    void UpdatePopupMenu();
    QAction* MenuSortByName() const { return FMenuSortByName; }
    QAction* MenuSortByType() const { return FMenuSortByType; }
    QAction* MenuLimitToMatched() const { return FMenuLimit; }
    QAction* MenuAutoSelIfOneMatch() const { return FMenuAutoSel; }

    // Opens the popup with S as the current string at the screen point (X, Y).
    void Execute(const std::string& s, int x, int y);
    // The token left of the caret: characters above the space that are not in EndOfTokenChr.
    std::string GetPreviousToken(TSourceEditor* editor) const;
    // The screen point below the caret line.
    QPoint PointBelowCaret(TSourceEditor& editor) const;
    // The launch timer's tick.
    void LaunchTimer();
    // Runs after every command of a bound editor.
    void EditorCommand(TSourceEditor& editor, int command, const std::string& ch);

    void FilterItems(const std::string& typed);
    static bool ItemMatches(const std::string& typed, const std::string& item);
    void SearchPosition(int& position);
    void KeyNextChar();
    void KeyPrevChar();
    void ValidateItem(const std::string& keyChar, Qt::KeyboardModifiers shift);
    void Refilter();
    bool PaintItem(ICompletionCanvas& canvas, int x, int y, bool selected, const std::string& text);

    // The pack's own validation: the selected entry replaces the word at the caret (only the part
    // left of the caret with Shift), a printable key character follows it, and the list closes.
    std::function<void(const std::string& keyChar, Qt::KeyboardModifiers shift)> SavedValidate;
    // Hides the list; Cancelled fires OnCancel. The editor gets the focus back.
    void HideList(bool cancelled);
    // Typed into the list window: the character goes to the editor.
    void TypeIntoEditor(const std::string& ch);
    // Typed while the list is open (after it went to the editor): a character of EndOfTokenChr
    // closes the list, and a trigger character with AutoOnDot starts the next list. False for
    // any other character.
    bool EndOfTokenTyped(const std::string& ch);

private:
    void OnEditorDestroyed(QObject* obj);
    void EditorAdded(TSourceEditor* editor);
    void EditorRemoving(TSourceEditor* editor);
    void PackValidate(const std::string& keyChar, Qt::KeyboardModifiers shift);
    void ShowAllItems();
    void ShowList();
    void RestoreEditorOptions();
    std::string WordAtCaret(TSourceEditor& editor) const;

    TSourceEditor* FEditor = nullptr;
    std::vector<int> FFittedColumns;
    bool FColumnsFitted = false;
    std::map<TSourceEditor*, int> FEditors;  // editor -> command handler id
    std::string FCurrentString;
    int FPosition = 0;
    std::vector<TShownEntry> FShown;
    int FWidth = 400;
    int FLinesInWindow = 8;
    int FLastX = 0, FLastY = 0;
    bool FSetPersistentCaret = false;
    TSourceEditor* FCaretEditor = nullptr;
    std::unique_ptr<TqxCompletionForm> FForm;
    QTimer* FLaunchTimer = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FMenuSortByName = nullptr;
    QAction* FMenuSortByType = nullptr;
    QAction* FMenuLimit = nullptr;
    QAction* FMenuAutoSel = nullptr;
};

// Reads section "scpCode" of Ini into Popup (the shared popup of the editor services).
void LoadCompletionSettings(IFPIniFileUTF8& ini, TqxCodeCompletion& popup);
void SaveCompletionSettings(IFPIniFileUTF8& ini, const TqxCodeCompletion& popup);

// The program's one popup, set by the shared editor services while they exist.
extern TqxCodeCompletion* CompletionPopup;

}  // namespace orvik
