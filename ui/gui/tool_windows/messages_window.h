// The messages window: one page per tool (a code-tool message group), each listing the messages of
// the files the tool checked; a double click on a message hands its lines to the group's line
// handler, which jumps to the place it names.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "documents/tidy/tidy_hooks.h"

class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvik {

// One tool's page: a node per file, its message lines below it.
class TCodeToolMsgFrame : public QWidget {
    Q_OBJECT
public:
    TCodeToolMsgFrame(const std::string& caption, TMessageLineHandler lineHandler, int flags, QWidget* parent = nullptr);

    const std::string& Caption() const { return FCaption; }
    int Flags() const { return FFlags; }
    TCustomConfigFile* Tool = nullptr;
    QTreeWidget* Tree() const { return FTree; }

    // Replaces the messages of FileName (one per line of Messages).
    void SetFileMessages(const std::string& fileName, const std::string& messages);
    // Removes the messages of FileName; KeepEntry leaves the file's node, empty.
    void ClearFileMessages(const std::string& fileName, bool keepEntry);
    // The message lines of FileName; empty when it has none.
    std::vector<std::string> FileMessages(const std::string& fileName) const;
    bool HasFile(const std::string& fileName) const;
    // What a double click on message Index of FileName does.
    bool ActivateMessage(const std::string& fileName, int index);

private:
    QTreeWidgetItem* FileItem(const std::string& fileName) const;
    std::string FCaption;
    TMessageLineHandler FLineHandler;
    int FFlags;
    QTreeWidget* FTree;
};

class TfrmMessages : public QWidget, public IMessagesWindow {
    Q_OBJECT
public:
    explicit TfrmMessages(QWidget* parent = nullptr);
    ~TfrmMessages() override;

    void* AddGroup(const std::string& caption, TMessageLineHandler lineHandler, int flags) override;
    void SetGroupTool(void* group, TCustomConfigFile* tool) override;
    // Activate: the group's page comes to the front.
    void SetFileMessages(void* group, const std::string& fileName, const std::string& messages, bool activate);
    void ClearFileMessages(void* group, const std::string& fileName, bool keepEntry);
    TCodeToolMsgFrame* Group(void* group) const;
    TCodeToolMsgFrame* FindGroup(const std::string& caption) const;
    TCodeToolMsgFrame* ActiveGroup() const;

private:
    QTabWidget* FPages;
    std::vector<TCodeToolMsgFrame*> FGroups;
};

}  // namespace orvik
