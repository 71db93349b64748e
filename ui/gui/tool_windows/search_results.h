// The search results window: one page per search, each a tree with a node per file that had
// matches and under it a node per match (its display text and location key). A running search
// shows its progress in its tab and can be stopped; a double-click on a match opens the file there.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "ui/findinfiles/search_page_state.h"

class QMenu;
class QTimer;

namespace orvik {

class TAction;
class TActionList;
class TqxPageControl;
class TqxVirtualStringTree;
struct TPropTreeNode;

// A file node of a page's tree (null: none).
using TSearchNode = TPropTreeNode*;

class TSearchResultsTab : public QWidget {
    Q_OBJECT
public:
    explicit TSearchResultsTab(QWidget* parent = nullptr);

    bool Running = false;
    int FileCount = 0;
    int SearchedCount = 0;
    // Files with matches that the replace pass could not change.
    int NotChangedCount = 0;
    std::string SearchText;
    std::string Progress;
    // The stop flag, shared with the search that fills the page.
    std::shared_ptr<TSearchPageState> State;
    TqxVirtualStringTree* Tree = nullptr;

    bool StopRequested() const { return State->StopRequested.load(); }

    // A running search's batches: the tree holds its update and the caption waits until the next
    // flush, so the view and the tab follow at most every SearchBatchIntervalMs.
    bool Batching = false;
    bool BatchHeld = false;
    bool CaptionPending = false;
    long long LastFlushMs = -1;
    std::vector<TPropTreeNode*> BatchFileNodes;
    QTimer* BatchTimer = nullptr;
};

// The longest a running search's page waits before showing its new matches and caption.
inline constexpr int SearchBatchIntervalMs = 50;

class TCustomSearchResultsForm : public QWidget {
    Q_OBJECT
public:
    explicit TCustomSearchResultsForm(QWidget* parent = nullptr);
    ~TCustomSearchResultsForm() override;

    TqxPageControl* pc1;
    TActionList* actl1;
    TAction* actSearchStart;
    TAction* actSearchStop;
    TAction* actCloseTab;
    TAction* actCopyItem;
    TAction* actCopyAll;
    TAction* actCopySelected;
    TAction* actExpandAll;
    TAction* actCollapseAll;
    QMenu* ResultsMenu = nullptr;

    // ---- added virtual operations (empty here) ----
    virtual void GotoResult(const std::string& key);
    virtual void NewSearch(const std::string& text);

    // ---- what a search does with its page (main thread); a page the user closed is ignored ----
    TSearchResultsTab* AddSearchPage(const std::string& text, bool running);
    void SearchStarted(TSearchResultsTab* page);
    TSearchNode AddFileNode(TSearchResultsTab* page, const std::string& fileName);
    void AddMatchNode(TSearchResultsTab* page, TSearchNode fileNode, const std::string& display, const std::string& key);
    // A file the replace pass left as it was: the reason under its file node (made when missing),
    // counted apart in the caption.
    void AddNotChangedNode(TSearchResultsTab* page, const std::string& fileName, const std::string& reason);
    void SetSearchProgress(TSearchResultsTab* page, const std::string& text, int count);
    void SearchFinished(TSearchResultsTab* page, bool stopped, int count);
    void StopSearch(TSearchResultsTab* page);
    bool IsSearchStopped(TSearchResultsTab* page);
    // A running search's batch of nodes: between BeginBatch and EndBatch the nodes are added to the
    // tree at once, while the view and the tab's caption are brought up to date at most every
    // SearchBatchIntervalMs and at the search's end (FlushBatch shows them at once).
    void BeginBatch(TSearchResultsTab* page);
    void EndBatch(TSearchResultsTab* page);
    void FlushBatch(TSearchResultsTab* page);

    // True while Page is one of the window's pages.
    bool IsPage(const TSearchResultsTab* page) const;
    TSearchResultsTab* ActivePage() const;
    int PageCount() const;
    TSearchResultsTab* Page(int index) const;
    void UpdatePageCaption(TSearchResultsTab* page);
    // Runs the actions' update handlers.
    void UpdateActions();
    // What the page control's close button does.
    void pc1CloseTabClicked(QWidget* page);
    // The texts the copy actions put on the clipboard (0 item, 1 all, 2 selected).
    std::string CopyText(int tag) const;
    // A double-click on the tree's focused node.
    void tvDblClick(TSearchResultsTab* page);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void actSearchExecute(TAction* action);
    void actSearchUpdate(TAction* action);
    void actTVEnabledUpdate(TAction* action);
    void actCopyItemExecute(TAction* action);
    void actCollapseAllExecute(TAction* action);
    void ScheduleFlush(TSearchResultsTab* page);
};

class TSearchResultsForm : public TCustomSearchResultsForm {
    Q_OBJECT
public:
    explicit TSearchResultsForm(QWidget* parent = nullptr);
    ~TSearchResultsForm() override;

    void GotoResult(const std::string& key) override;
    void NewSearch(const std::string& text) override;
};

// The one search results window; null while there is none.
extern TSearchResultsForm* SearchResultsForm;
// The window, made (docked through the dock manager) when there is none and Create is set.
TSearchResultsForm* GetSearchResultsForm(bool create);

// The image index of a running page's tab in the main window's image list.
inline constexpr int SearchBusyImageIndex = 13;

}  // namespace orvik
