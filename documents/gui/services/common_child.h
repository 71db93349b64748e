// The shared editor services: one hidden object, made once by the main window, that owns the
// completion popup, the parameter hint and the snippet completion of every document frame and
// decides, when the popup is about to open, what the list at the caret holds.
#pragma once

#include <QPointer>
#include <QWidget>

#include <map>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QTimer;

namespace orvik {

class TCodeCompletionTypeDataList;
class TCustomCaptionForm;
class TCustomLangOpts;
class TqxAutoComplete;
class TqxCodeCompletion;
class TqxFuncParametersHint;
class TSourceEditor;
class TStringListUTF8;
struct TCodeCompletionRec;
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
    TCustomCaptionForm* CaptionForm = nullptr;
    std::unique_ptr<TCodeCompletionTypeDataList> TypeDataList;
    std::unique_ptr<TStringListUTF8> SortedList;
    uint8_t LanguageKind = 0;
    std::string CaptionTextAtShow;
    int CaptionScopeAtShow = -1;
    bool Choosing = false;
    QComboBox* CaptionTypeBox = nullptr;
    QTimer* CheckTimer = nullptr;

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
    // The launch kind of the fill that runs: lkExplicit, lkTrigger or lkLetters.
    int LaunchKind() const;
    // The current word as the fill left it.
    const std::string& CurrentWord() const { return FCurrentWord; }

private:
    void ToggleUppercaseKeywords();
    void OpenPredefinedVariables(int tag);
    void FrameActivated(void* data, bool& stop, int& result);
    void DescribeEntry(int index, bool isItem);

    std::unique_ptr<TqxCodeCompletion> FPopup;
    std::map<void*, QPointer<TSourceEditor>> FAttached;  // frames attached on their opening
    std::string FCurrentWord;
    int FCaretOffset = 0;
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
