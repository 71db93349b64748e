// The CSS designer: the properties of the rule being edited in a property tree, a live preview of
// a page styled by the sheet, and the sheet's editor below it. Every property edit lands in the
// sheet's text. It works on a document's editor, or makes an editor of its own.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSplitter;

namespace orvik {

class TCssTVPropManager;
class TDesignView;
class TSourceEditor;
class TTVPropFrame;
class TqxChooseFileBitBtn;
class TqxComboBox;

struct TSelectorRec {
    std::string Tag;
    std::string Name;
    uint8_t Kind = 0;  // 0 element, 1 id, 2 class
};
using TSelectorRecArray = std::vector<TSelectorRec>;

// The parts of the first selector of a group, outermost first.
TSelectorRecArray ParseSelector(const std::string& selector);

class TCssDesignFrame : public QWidget {
    Q_OBJECT
public:
    // Without an editor the frame makes its own CSS editor.
    explicit TCssDesignFrame(QWidget* owner = nullptr, TSourceEditor* editor = nullptr);
    ~TCssDesignFrame() override;

    QWidget* Panel1;
    QWidget* Panel2;
    QWidget* Panel3;
    QWidget* pnlBrowser;
    QWidget* pnlEditor;
    QSplitter* Splitter1;
    QSplitter* Splitter2;
    TTVPropFrame* fmeProp;
    TqxComboBox* cmbWBfiles;
    TqxChooseFileBitBtn* btnWBFiles;

    std::string SettingsSection;
    bool NoFileList = false;
    bool FollowEditor = false;
    std::string SampleBody;
    std::string Selector;
    std::string PreviewFile;
    std::string TempFile;
    bool Initialized = false;
    std::function<void(TCssDesignFrame* sender)> OnSelectorChange;
    bool Navigated = false;
    std::function<void(TCssDesignFrame* sender, std::string& fileName)> OnPreviewFileChange;
    std::function<void(TCssDesignFrame* sender)> OnBeforePreview;
    TSourceEditor* Editor = nullptr;
    std::string LinkTag;
    TDesignView* Browser = nullptr;
    TSelectorRecArray SelectorParts;

    void SetEditor(TSourceEditor* editor);
    // The first parent makes the property manager and fills the tree (the owner may call it at once).
    void Initialize();
    void LoadSettings(const std::string& section, bool noFileList);
    void SaveSettings();
    void RefreshPreview();
    void SetSelector(const std::string& selector);
    void SetPreviewFile(const std::string& fileName);
    void ExpandNodes(const std::string& idsText);
    // The page the preview would show (the generated one when there is no preview file).
    std::string BuildPreviewPage() const;

    // The editor's links: a property name under Pos; a click focuses its node.
    bool IsLinkAt(int pos);
    void ClickLinkAt(int pos);

    // ---- handlers ----
    void fmeWBseChange(bool fromFocusedControl);
    void btnWBFilesAfterDialogExec();
    void fmePropcmb1Change();
    void tv1FocusChanged(struct TPropTreeNode* node, int column);
    bool cmbWBfilesEnter(Qt::KeyboardModifiers modifiers);
    void cmbWBfilesSelect();

    std::shared_ptr<TCssTVPropManager> Manager;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool FOwnEditor = false;
};

}  // namespace orvik
