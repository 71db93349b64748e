// The shared editor services: one hidden object, made once by the main window, that owns the
// completion popup, the parameter hint and the snippet completion of every document frame and
// decides, when the popup is about to open, what the list at the caret holds.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QTimer;

namespace orvik {

class TCaptionCompletionForm;
class TCodeCompletionTypeDataList;
class TCustomCaptionForm;
class TCustomLangOpts;
class TqxAutoComplete;
class TqxCodeCompletion;
class TqxFuncParametersHint;
class TSourceEditor;
class TStringListUTF8;
struct TCodeCompletionRec;
struct TPoint;
class TImageList;
struct TLangsItemInfo;

// The launch kinds as the services tell them apart.
inline constexpr int lkExplicit = 0;
inline constexpr int lkTrigger = 1;
inline constexpr int lkLetters = 2;

class TfrmCommonChild : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCommonChild(QWidget* owner = nullptr);
    ~TfrmCommonChild() override;

    TqxCodeCompletion& Popup() const { return *FPopup; }
    TqxFuncParametersHint* scpParams = nullptr;
    std::unique_ptr<TqxAutoComplete> sacTemp;
    QAction* UppercaseKeywordsItem = nullptr;
    TCaptionCompletionForm* CaptionForm = nullptr;
    std::unique_ptr<TCodeCompletionTypeDataList> TypeDataList;
    std::unique_ptr<TStringListUTF8> SortedList;
    uint8_t LanguageKind = 0;
    std::string CaptionTextAtShow;
    int CaptionScopeAtShow = -1;
    bool Choosing = false;
    QComboBox* CaptionTypeBox = nullptr;
    QComboBox* CaptionScopeBox = nullptr;
    QTimer* CheckTimer = nullptr;
    // What a tick of CheckTimer does: a definitions check when it has work, its failure shown; none
    // while typing in the active document goes on.
    void CheckTimerTick();
    // The editor's before-command event as it was before the services put their own hook there.
    std::function<void(TSourceEditor&, int& command, std::string& ch)> SavedCommandHook;
    // The three named icon lists other parts draw from (the gutter glyphs 11 by 14 pixels).
    std::unique_ptr<TImageList> imglCommon, imglBrowsers, imglGutterGlyphs;

    void AttachEditor(TSourceEditor* editor);
    void DetachEditor(TSourceEditor* editor);
    // The start of every fill: the request, the lists, the language at the caret and its options.
    void PrepareCompletion(bool keepRequest, uint8_t& kind, TCustomLangOpts*& opts);
    void SetLanguageKind(uint8_t kind);
    // The popup's fill: decides the list, or that the popup does not open.
    void CompletionExecute(std::string& currentWord, bool& canExecute);
    void ShowCaptionChoices();
    void PrepareQuotedValue(int start, int end, bool plain);
    void CompletionSelectionChanged();
    void CompletionDone();
    // The popup's choice: inserts the entry by the language's rules or opens a second list.
    void CompletionChosen(const std::string& value, const std::string& keyChar, bool& handled, bool& reopen,
                          Qt::KeyboardModifiers shift);
    // Replaces the target range by Text (one undo step), the caret CaretBack bytes before its end.
    void InsertCompletionText();
    // The editor's before-command hook while a value editor or the caption chooser is in charge.
    void EditorCommandHook(TSourceEditor& editor, int& command, std::string& ch);
    bool CommandHookInstalled(TSourceEditor* editor) const;
    void RestoreCommandHook(TSourceEditor* editor);
    // The caption chooser's choice, kept in the document or a completion settings file.
    void StoreTypeChoice();
    void WriteVarTypeAnnotation(const std::string& typeText, const std::string& name);
    void CaptionShown();
    void CaptionTypeSelected();
    // The popup's context menu.
    void ToggleUppercaseKeywords();
    void OpenPredefinedVariables(int tag);
    // The parameter hint's questions.
    bool ParamsCanShow(const TPoint& pos);
    bool ParamsGetLines(TPoint& pos, bool& moved);
    void ParamsGetIndex(int& index);
    // The snippet completion's hooks.
    std::string SnippetsGetFile();
    void SnippetsAdjustText(std::string& text);
    // The launch kind of the fill that runs: lkExplicit, lkTrigger or lkLetters.
    int LaunchKind() const;
    // The current word as the fill left it.
    const std::string& CurrentWord() const { return FCurrentWord; }

    void DescribeEntry(int index, bool isItem);
    void DescribeMarkupEntry(int index);
    void DescribeModuleEntry(int index);
    // The library index of the last type-library type picked in the chooser.
    int LastTypeLibIndex = -1;

private:
    void FrameActivated(void* data, bool& stop, int& result);
    void InstallCommandHook(TSourceEditor* editor);
    void FillMarkup(uint8_t kind, std::string& valueText, uint8_t& valueKind);
    bool ChooseMarker(const std::string& description, bool& handled, bool& reopen);
    void FillSecondList(const std::vector<std::string>& entries, int object);

    // The pending insertion of a choice.
    struct TInsertion {
        std::string Text;
        int Start = 0, End = 0;  // the target range, byte offsets
        int CaretBack = 0;
        bool ReTrigger = false;
        int ChainStart = 0;
    } FInsertion;

    std::unique_ptr<TqxCodeCompletion> FPopup;
    std::map<void*, QPointer<TSourceEditor>> FAttached;  // frames attached on their opening
    std::string FCurrentWord;
    int FCaretOffset = 0;
    std::string FSnippetFile;
};

// The services object; null before it is made and after it is gone.
extern TfrmCommonChild* frmCommonChild;
// The request record and the two contexts the services fill.
TCodeCompletionRec& CompletionRequest();
TLangsItemInfo& CompletionItemInfo();
TLangsItemInfo& ParamsItemInfo();
// The caret offset at which a chained completion began; 0 when none.
int32_t& ChainStartPos();

// The unit's start-up and end: the request record, the settings events ("scpCode") and the
// headless part's start-up.
void InitEditorServices();
void DoneEditorServices();

}  // namespace orvik
