// The style chooser: a modal dialog in which the declarations of one element's style attribute are
// composed with the CSS designer, beside a preview of a sample element or of the element's own
// document with the new style in place.
#pragma once

#include <QDialog>

#include <string>

namespace orvik {

class TCssDesignFrame;
class TCustomChildFrame;

class TfrmChooseStyle : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseStyle(QWidget* parent = nullptr);
    ~TfrmChooseStyle() override;

    QWidget* Panel1;
    class QPushButton* btnOK;
    class QPushButton* btnCancel;
    TCssDesignFrame* Designer;

    bool PreviewLoaded = false;
    std::string Before;
    std::string After;
    std::string TagName;
    std::string ElementId;
    // The document's file as it was before the first preview write; put back when the dialog goes.
    std::string DocumentFile;
    std::string DocumentBytes;
    bool HaveDocumentBytes = false;
    // How often the page was scrolled to the element (tests read it).
    int ScrollCount = 0;

    void FormShow();
    // The preview's start: the document file rewritten with the previewed style, or the sample.
    void BeforePreview();
    void DocumentComplete();
    void SelectorChanged();
    // Writes the document's file back as it was (once).
    void RestoreDocumentFile();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool FShown = false;
};

// The declarations of an element's style chosen in the dialog. Subject: the element's tag or
// selector ("BODY" when empty) on entry, the declarations (or empty) on return. ContextKey: the
// property tree's "name=value" pairs ("file", "sels", "sele", "selsNewProp", "id"). True on OK
// with declarations.
bool ChooseStyle(std::string& subject, const std::string& currentStyle, const std::string& contextKey,
                 bool followEditor);
// Tests see the dialog while it runs (after it was set up, before it is shown).
void SetChooseStyleShownHook(std::function<void(TfrmChooseStyle& dialog)> hook);
// Makes the dialog the value editors' style chooser.
void InstallChooseStyleDialog();

}  // namespace orvik
