// The messages window: one tab per message group (a producer: HTML Tidy, JSHint, the linters),
// each showing the messages of one file at a time, normally those of the active document. A
// group's tab shows with its first messages and goes when its last file leaves; files deleted on
// disk leave the groups that follow the active document after a delay.
#pragma once

#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "documents/hooks/messages_window.h"
#include "foundation/core/base.h"

namespace orvik {

class TAction;
class TActionList;
class TqxMenuItem;
class TqxPageControl;
class TSynEditMsgFrame;
class TThreadStringListUTF8;

// Milliseconds between a file's change on disk and the check whether it is gone.
extern int MessagesChangedFilesDelayMs;

class TfrmMessages : public QWidget, public IMessagesWindow {
    Q_OBJECT
public:
    explicit TfrmMessages(QWidget* parent = nullptr);
    ~TfrmMessages() override;

    // ---- components ----
    TqxPageControl* pc1;
    QWidget* tabDefault;

    // ---- fields ----
    // The main window's item under which the window lists its commands and groups (none: no menu),
    // and the action list its actions go to.
    TqxMenuItem* MessagesMenu = nullptr;
    TActionList* MenuActionList = nullptr;
    std::vector<TCustomMessagesFrame*> Groups;  // entry 0: the default group
    std::string BaseCaption;
    TSynEditMsgFrame* DefaultFrame;
    TAction* actMessages = nullptr;
    TAction* actMessagesAllTabs = nullptr;
    IPtr<TThreadStringListUTF8> ChangedFiles;

    void SetMessagesMenu(TqxMenuItem* menu, TActionList* actionList);

    // ---- IMessagesWindow ----
    TCustomMessagesFrame* AddGroup(const std::string& name, TMessageLineHandler lineHandler, int flags,
                                   TMessagesFrameMaker frameMaker) override;
    void SetGroupTool(TCustomMessagesFrame* group, TCustomConfigFile* config) override;
    void SetGroupHidden(TCustomMessagesFrame* group, bool hidden) override;
    void SetGroupLineHandler(TCustomMessagesFrame* group, TMessageLineHandler lineHandler) override;
    void SetFileMessages(const std::string& text, TCustomMessagesFrame* group, const std::string& fileName,
                         int reserved, bool replace, bool activate) override;
    void ClearFileMessages(const std::string& fileName, TCustomMessagesFrame* group, bool keepEntry) override;
    void ClearGroup(TCustomMessagesFrame* group) override;
    void ClearAllGroups() override;
    void ShowGroup(TCustomMessagesFrame* group, bool show) override;
    bool FindGroup(TCustomMessagesFrame* group, TCustomMessagesFrame*& frame, bool activate) override;

    // ---- for the window's users and tests ----
    // The group named Name; null when none.
    TCustomMessagesFrame* GroupByName(const std::string& name) const;
    bool IsGroupTabVisible(TCustomMessagesFrame* group) const;
    // The frame of the active tab.
    TCustomMessagesFrame* ActiveGroup() const;
    TqxMenuItem* GroupMenuItem(TCustomMessagesFrame* group) const;
    // One round of the delayed check of files changed on disk.
    void CheckChangedFiles();
    // What the application events do.
    void ChildActivated(void* data, bool& stop, int& result);
    void ProjectClosing(void* data, bool& stop, int& result);

private:
    void CreateMenu();
    void PageChanged(int index);
    int TabIndexOf(TCustomMessagesFrame* frame) const;
    bool AnyGroupTabVisible() const;
    void UpdateCaption();

    std::map<TCustomMessagesFrame*, TqxMenuItem*> FGroupItems;
    std::map<TCustomMessagesFrame*, std::string> FGroupNames;
};

// The one messages window; null while there is none.
extern TfrmMessages* MessagesForm;

}  // namespace orvik
