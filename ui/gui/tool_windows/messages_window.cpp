#include "ui/gui/tool_windows/messages_window.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/files/files.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

constexpr int FileNameRole = Qt::UserRole + 1;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

TCodeToolMsgFrame::TCodeToolMsgFrame(const std::string& caption, TMessageLineHandler lineHandler, int flags,
                                     QWidget* parent)
    : QWidget(parent), FCaption(caption), FLineHandler(std::move(lineHandler)), FFlags(flags) {
    setObjectName(ToQString("msg" + caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTree = new QTreeWidget(this);
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(1);
    layout->addWidget(FTree);
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (!item || !item->parent()) return;
        ActivateMessage(ToStdString(item->parent()->data(0, FileNameRole).toString()),
                        item->parent()->indexOfChild(item));
    });
}

QTreeWidgetItem* TCodeToolMsgFrame::FileItem(const std::string& fileName) const {
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FTree->topLevelItem(i);
        if (IsSameFileName(ToStdString(item->data(0, FileNameRole).toString()), fileName)) return item;
    }
    return nullptr;
}

void TCodeToolMsgFrame::SetFileMessages(const std::string& fileName, const std::string& messages) {
    QTreeWidgetItem* file = FileItem(fileName);
    if (!file) {
        file = new QTreeWidgetItem(FTree);
        file->setData(0, FileNameRole, ToQString(fileName));
    }
    qDeleteAll(file->takeChildren());
    const std::vector<std::string> lines = SplitLines(messages);
    for (const std::string& line : lines) new QTreeWidgetItem(file, QStringList(ToQString(line)));
    file->setText(0, ToQString(GetFileName(fileName) + " (" + std::to_string(lines.size()) + ")"));
    file->setExpanded(true);
}

void TCodeToolMsgFrame::ClearFileMessages(const std::string& fileName, bool keepEntry) {
    QTreeWidgetItem* file = FileItem(fileName);
    if (!file) return;
    if (!keepEntry) {
        delete file;
        return;
    }
    qDeleteAll(file->takeChildren());
    file->setText(0, ToQString(GetFileName(fileName) + " (0)"));
}

std::vector<std::string> TCodeToolMsgFrame::FileMessages(const std::string& fileName) const {
    std::vector<std::string> lines;
    if (QTreeWidgetItem* file = FileItem(fileName))
        for (int i = 0; i < file->childCount(); ++i) lines.push_back(ToStdString(file->child(i)->text(0)));
    return lines;
}

bool TCodeToolMsgFrame::HasFile(const std::string& fileName) const { return FileItem(fileName) != nullptr; }

bool TCodeToolMsgFrame::ActivateMessage(const std::string& fileName, int index) {
    if (!FLineHandler) return false;
    const std::vector<std::string> lines = FileMessages(fileName);
    if (index < 0 || index >= int(lines.size())) return false;
    return FLineHandler(lines, index, fileName);
}

TfrmMessages::TfrmMessages(QWidget* parent) : QWidget(parent) {
    setObjectName("frmMessages");
    setWindowTitle("Messages");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPages = new QTabWidget(this);
    FPages->setTabPosition(QTabWidget::South);
    layout->addWidget(FPages);
    SetMessagesWindow(this);
}

TfrmMessages::~TfrmMessages() {
    if (MessagesWindow() == this) SetMessagesWindow(nullptr);
}

void* TfrmMessages::AddGroup(const std::string& caption, TMessageLineHandler lineHandler, int flags) {
    auto* group = new TCodeToolMsgFrame(caption, std::move(lineHandler), flags, FPages);
    FPages->addTab(group, ToQString(caption));
    FGroups.push_back(group);
    return group;
}

TCodeToolMsgFrame* TfrmMessages::Group(void* group) const {
    auto it = std::find(FGroups.begin(), FGroups.end(), static_cast<TCodeToolMsgFrame*>(group));
    return it == FGroups.end() ? nullptr : *it;
}

TCodeToolMsgFrame* TfrmMessages::FindGroup(const std::string& caption) const {
    for (TCodeToolMsgFrame* g : FGroups)
        if (g->Caption() == caption) return g;
    return nullptr;
}

TCodeToolMsgFrame* TfrmMessages::ActiveGroup() const {
    return qobject_cast<TCodeToolMsgFrame*>(FPages->currentWidget());
}

void TfrmMessages::SetGroupTool(void* group, TCustomConfigFile* tool) {
    if (TCodeToolMsgFrame* g = Group(group)) g->Tool = tool;
}

void TfrmMessages::SetFileMessages(void* group, const std::string& fileName, const std::string& messages,
                                   bool activate) {
    TCodeToolMsgFrame* g = Group(group);
    if (!g) return;
    g->SetFileMessages(fileName, messages);
    if (activate) FPages->setCurrentWidget(g);
}

void TfrmMessages::ClearFileMessages(void* group, const std::string& fileName, bool keepEntry) {
    if (TCodeToolMsgFrame* g = Group(group)) g->ClearFileMessages(fileName, keepEntry);
}

}  // namespace orvik
