// The HTML document frame: the text frame's source page ("Code") beside a design view ("Design")
// in which the same page is edited live. Switching keeps text, selection and body in step; the
// source stays the document of record (the page's body is written back into the body range of the
// source, everything outside it stays as the user wrote it).
#pragma once

#include "documents/gui/frames/text_frame.h"
#include "documents/html/body_range.h"
#include "documents/html/page_items.h"

#include <QPointer>

#include <functional>

#include <string>
#include <utility>
#include <vector>

class QTabWidget;
class QKeyEvent;

namespace orvik {

class IDesignBrowser;
class TDesignView;

inline constexpr char htmchildoldfm_s_body_tag_not_found[] = "\"<body>\"  not found";

class TfmeHtmChild : public TfmeChild {
public:
    static const TChildFrameClass& HtmFrameClass();
    const TChildFrameClass& FrameClass() const override { return HtmFrameClass(); }
    TfmeHtmChild();

    QWidget* GetWidget() override;
    QTabWidget* Pages() const { return FPages; }
    TDesignView* DesignView() const { return FView; }
    IDesignBrowser* Browser() const;
    bool InDesignView() { return GetViewMode() == 0; }

    // ---- overrides ----
    bool CanRedo() override;
    bool CanUndo() override;
    bool GetModified() override;
    void FileNameChanged(const std::string& oldFileName) override;
    bool DoSaveToFile(const std::string& fileName, bool markSaved) override;
    void DoLoadFromFile(const std::string& fileName, const std::string& encoding,
                        const IPtr<IInterface>& data) override;
    void Initialize() override;
    void Activated() override;
    void Undo() override;
    void Redo() override;
    void CaretLanguageChanged(int oldKind, int newKind) override;
    void GetEditorText(std::string& text) override;
    bool PrepareItemInfo(TLangsItemInfo& itemInfo, bool atCaret) override;
    // The HTML tables' document type (1000 for HTML applications, else 10) and the tag
    // inspector's property manager from the installed factory.
    void UpdateCompletionScope() override;
    bool IsKeywordAtCaret() override;
    void ShowContextHelp() override;
    // Design view: the design-view refresh.
    void RefreshView() override;
    // Design view: the located position of the shared item information is the selected element's
    // source index (the page items carry source indexes), -1 when none.
    void ParseIdle() override;
    // Design view: the document's code items rebuilt from the page (when Force, or when the model
    // reports a change).
    void RefreshViewItems(bool force) override;
    // The help topic of the tag at the caret (design view: of the selected element); False
    // when it has none.
    bool GetTagHelpTopic(std::string& topic);

    // Frame commands: 1002 switch views, 1003 focus the shown page, 1000000 focus the browser;
    // others go to the text frame's.
    intptr_t HtmFrameMessage(int command, intptr_t param);
    intptr_t FrameMessage(int command, intptr_t param) override { return HtmFrameMessage(command, param); }

    // ---- synchronisation ----
    void SwitchToDesignView();
    void SwitchToSourceView();
    void FindBodyRange();
    void FullDesignLoad();
    void UpdateBodyFromSource();
    void ApplyBodyAttributes();
    void BuildSourceFromDesign(bool format, std::string& text);
    void RebuildSourceFromDesign();
    void SaveSnapshots();
    void GetBodyOuterHtml(std::u16string& html);
    std::string GetBodyContent();
    void SelectElementForCaret();
    void PlaceCaretForSelection();
    void OnDownloadComplete();
    // The page's changes reach the model: a changed body or a newly selected element asks for a
    // parse (design view, once loaded).
    void RefreshDesignView();
    // The code items of FillItemsFromPage put into the document's model (its store cleared first).
    void PutPageItems(const std::vector<TPageItem>& pageItems);
    // On activation in the design view: a linked style sheet written since the page loaded it
    // (an open frame of it is backed up first, which writes its text) refreshes the page.
    void CheckLinkedStyleSheets();
    // The selected element's start tag as markup; with AddClosing its closing tag too when the
    // tag table marks the tag as closed. Empty when nothing is selected.
    void GetSelectedStartTag(bool addClosing, std::string& text);
    // The code items of the page (design view), the walk ending when Stop answers true (unset:
    // the shared editor services' stop check).
    std::vector<TPageItem> FillItemsFromPage(const std::function<bool()>& stop = {});

    const TBodyRange& BodyRange() const { return FBody; }
    int SelectionIndex() const { return FSelectionIndex; }
    bool SnapshotsValid() const { return FSnapshotsValid; }
    bool DesignLoaded() const { return FDesignLoaded; }
    // A switch to the design view waits for the running parse.
    bool WaitingForParse() const { return FWaitingForParse; }
    // How many navigations the page asked for and how many were refused (tests read them).
    int RefusedNavigations = 0;

protected:
    ~TfmeHtmChild() override;

private:
    bool OnKey(QKeyEvent* key);
    void PagesChanged(int index);
    void EndBusyCursor();
    void ReadPageHistory();
    void WaitForParse(ILangsFile* model);
    void CancelParseWait();

    QPointer<QWidget> FContainer;
    QTabWidget* FPages = nullptr;
    QWidget* FDesignTab = nullptr;
    TDesignView* FView = nullptr;

    std::string FSourceSnapshotFile, FDesignSnapshotFile;
    bool FNavigationPending = true;
    bool FSnapshotsValid = false;
    bool FFullReloadNeeded = false;
    bool FDesignLoaded = false;
    bool FNavigationUsed = false;
    bool FBusyCursor = false;
    bool FSwitching = false;
    bool FPageCanUndo = false;
    bool FWaitingForParse = false;
    bool FPageCanRedo = false;
    TBodyRange FBody;
    std::vector<std::pair<std::string, std::string>> FBodyAttributes;
    int FSelectionIndex = -1;
    int FLastKey = 0;
    // The linked style sheets' file times when the page last loaded them.
    std::vector<std::pair<std::string, int64_t>> FSheetTimes;
    void RecordSheetTimes();
    // The body markup as the last design-view refresh read it.
    std::u16string FLastBodyMarkup;
};

// The factory of the tag inspector's property manager for an HTML frame (the inspector installs
// it); none installed: the frame installs no manager.
using THtmPropManagerFactory = std::function<void(TfmeHtmChild* frame)>;
void SetHtmPropManagerFactory(THtmPropManagerFactory factory);

// Ends an edit in progress in the tag inspector's property tree (the inspector installs it); a
// mouse press in a design view runs it.
void SetEndPropertyEditHook(std::function<void()> hook);

// Process globals of the HTML frames (main thread).
IDesignBrowser* ActiveDesignBrowser();
TfmeHtmChild* ActiveHtmlFrame();
bool& DesignAcceleratorLatch();
// The next undo unit's title: "WBUndo" followed by the counter.
std::string NextDesignUndoUnitTitle();

}  // namespace orvik
