/*
 * Edits the CSS declarations of one style in a modal dialog with a live preview. ChooseStyle fills
 * the designer, finds the open document named by the context key and splits its text around the
 * edited style. Before each preview the dialog either writes that text, with the current
 * declarations put in, to the preview file, or supplies a style element and a sample of the tag.
 * The document file's bytes are kept before the first overwrite and written back once the dialog
 * has closed, and accepted declarations return through the subject argument.
 */
#include "documents/gui/css/choose_style_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <map>

#include "codemodel/valueeditors/value_dialogs.h"
#include "documents/design/design_editing.h"
#include "documents/frames/document_temp_files.h"
#include "documents/frames/main_form.h"
#include "documents/gui/css/css_design_frame.h"
#include "documents/gui/design/design_view.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "widgets/core/form_placement.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "foundation/text/wide_strings.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/html_text_routines.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/controls/history_combo.h"
#include "widgets/trees/string_tree.h"
#include "widgets/trees/two_combo_editor.h"

namespace orvik {

namespace {

constexpr char kSettingsSection[] = "TfrmChooseStyle";
// The id the previewed element gets when it has none of its own.
constexpr char kMarkerId[] = "kdiuhwnwjjdggrposbvdggehwuqazzs";

// Called with the filled dialog just before it runs; when unset, the step is skipped.
std::function<void(TfrmChooseStyle&)> GShownHook;

// The declarations of the designer's rule: between its first "{" and its last "}".
std::string RuleBody(const std::string& text) {
    // For "p{color:red}" open is 1 and close is 11, so the 9 characters from 2 on, "color:red",
    // are returned. Without "{" the whole text counts as declarations, and without a "}" after it
    // everything to the end does.
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    if (open == std::string::npos) return Trim(text);
    const size_t end = close == std::string::npos || close < open ? text.size() : close;
    return Trim(text.substr(open + 1, end - open - 1));
}

// The number of a context-key entry; -1 when absent or not a number.
int64_t KeyNumber(const std::map<std::string, std::string>& key, const char* name) {
    auto it = key.find(name);
    if (it == key.end() || it->second.empty()) return -1;
    int64_t value = 0;
    for (char c : it->second) {
        // "120" gives 120, while "12a" and "-5" give -1, which the range check in ChooseStyle then
        // turns down.
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

TCustomChildFrame* FindOpenFrame(const std::string& fileName) {
    TMainFormRef form;
    if (!form) return nullptr;
    ICustomChildFormArray docs;
    // Untitled documents are left out and the empty mask admits every file, so the name comparison
    // below alone decides.
    form->GetChildInterfaces(docs, false, std::string());
    for (const auto& doc : docs)
        if (doc && IsSameFileName(doc->GetFileName(), fileName)) return doc->GetChildFrame();
    return nullptr;
}

}  // namespace

void SetChooseStyleShownHook(std::function<void(TfrmChooseStyle& dialog)> hook) { GShownHook = std::move(hook); }

TfrmChooseStyle::TfrmChooseStyle(QWidget* parent) : QDialog(parent) {
    setObjectName("frmChooseStyle");
    setWindowTitle("Style");
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    resize(721, 480);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    Designer = new TCssDesignFrame(this, nullptr);
    Designer->setObjectName("fmeDesign");
    box->addWidget(Designer, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(50);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch(1);
    btnOK = new QPushButton("OK", Panel1);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("Cancel", Panel1);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    box->addWidget(Panel1);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300)) {
        auto locked = ini->LockIni();
        LoadFormPlacement(locked.get(), this);
        ini->UnlockIni();
        // The placement may be one of another screen size; the dialog keeps at least its own size.
        if (width() < 100 || height() < 100) resize(721, 480);
    }
    Designer->Initialize();
    Designer->fmeProp->cmb1->hide();
    Designer->OnSelectorChange = [this](TCssDesignFrame*) { SelectorChanged(); };
    Designer->OnBeforePreview = [this](TCssDesignFrame*) { BeforePreview(); };
    // The combo box takes over the width of the hidden button, so the row stays filled.
    const int buttonWidth = Designer->btnWBFiles->width();
    Designer->btnWBFiles->hide();
    Designer->cmbWBfiles->setMinimumWidth(Designer->cmbWBfiles->width() + buttonWidth);
    Designer->cmbWBfiles->setEditable(false);
    Designer->fmeProp->tv1->IsEditOnEnter = true;
    connect(Designer->Browser, &TDesignView::BridgeReady, this, [this] { DocumentComplete(); });
    // Keys reach the dialog first (Alt+Enter, Escape while a value is edited).
    qApp->installEventFilter(this);
}

TfrmChooseStyle::~TfrmChooseStyle() {
    // The filter sits on the whole application and reads members of this dialog, so it goes before
    // they do.
    qApp->removeEventFilter(this);
    // Does nothing after a normal run, where ChooseStyle has already restored the file; it covers
    // leaving by an exception.
    RestoreDocumentFile();
    if (IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300)) {
        auto locked = ini->LockIni();
        SaveFormPlacement(locked.get(), this);
        ini->UnlockIni();
        ini->UpdateFile();
    }
}

void TfrmChooseStyle::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Qt sends a show event every time the dialog becomes visible, but the settings and the first
    // preview belong to the first one only.
    if (FShown) return;
    FShown = true;
    FormShow();
}

void TfrmChooseStyle::FormShow() {
    const std::string before = Designer->PreviewFile;
    Designer->LoadSettings(kSettingsSection, true);
    // A preview file restored from the settings is a page of its own: navigated to, not reloaded.
    if (Designer->PreviewFile != before) Designer->Navigated = false;
    Designer->Panel3->setVisible(Designer->cmbWBfiles->count() > 0);
    // ChooseStyle adds an empty entry and then the document's file, so with just these two in the
    // box index 1 is the document.
    if (Designer->cmbWBfiles->count() > 0 && Designer->cmbWBfiles->currentIndex() < 0)
        Designer->cmbWBfiles->setCurrentIndex(1);
    // Comes after the settings and the file selection, so the first preview already uses both.
    Designer->RefreshPreview();
    Designer->fmeProp->tv1->setFocus();
}

void TfrmChooseStyle::SelectorChanged() { setWindowTitle(QString::fromStdString("Style: " + Designer->Selector)); }

void TfrmChooseStyle::BeforePreview() {
    // Taken before this preview runs: DocumentComplete scrolls to the element only if the page had
    // not been navigated to yet, so a refresh does not scroll again.
    PreviewLoaded = Designer->Navigated;
    if (!Designer->PreviewFile.empty()) {
        const std::string declarations = RuleBody(Designer->Editor->GetText());
        // The bytes are read once, before the first overwrite. Reading them again at a later
        // preview would keep the preview's text in place of the original.
        if (!HaveDocumentBytes && IsSameFileName(Designer->PreviewFile, DocumentFile))
            HaveDocumentBytes = ReadFileBytes(DocumentFile, DocumentBytes);
        // The quotes are added here, so Before and After must not contain those of the replaced
        // value.
        SaveTextFile(Designer->PreviewFile, Before + "\"" + declarations + "\"" + After, false);
        return;
    }
    // Without a preview file nothing is written to disk: the whole rule goes into a style element,
    // and a sample of the tag carrying the id is shown.
    Designer->LinkTag = "<style>" + Designer->Editor->GetText() + "</style>";
    std::string sample;
    dmHtml().GetTagSampleHtml(TagName, "id=" + ElementId, std::string(), sample);
    Designer->SampleBody = sample;
}

void TfrmChooseStyle::DocumentComplete() {
    // The id stays empty when no position in an open document was found, and then there is nothing
    // to scroll to.
    if (PreviewLoaded || ElementId.empty()) return;
    IDesignBrowser* browser = Designer->Browser->Browser();
    try {
        IHTMLElementPtr element;
        if (WBGetElementById(browser, UTF8ToWide(ElementId), element) && element) {
            WBGotoElement(browser, element.get());
            ++ScrollCount;
        }
    } catch (const EDesignError&) {
        // A page that went meanwhile is not scrolled.
    }
}

void TfrmChooseStyle::RestoreDocumentFile() {
    if (!HaveDocumentBytes) return;
    // Cleared before the write, so the second call from the destructor does not write again.
    HaveDocumentBytes = false;
    // Raw bytes go back, so the encoding and line ends return as they were although the previews
    // were saved as text.
    WriteFileAtomic(DocumentFile, DocumentBytes);
}

bool TfrmChooseStyle::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !isVisible()) return QDialog::eventFilter(watched, e);
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter sees the keys of the whole application; those for other windows, or for objects
    // that are not widgets, pass on untouched.
    if (!w || (w != this && !isAncestorOf(w))) return QDialog::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Tested as a mask rather than for equality, because Enter on the keypad also carries the
    // keypad modifier.
    if (enter && (key->modifiers() & Qt::AltModifier)) {
        accept();
        return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        TqxVirtualStringTree* tree = Designer->fmeProp->tv1;
        // The first Escape ends the value edit and the next one closes the dialog; an edit link
        // that handles Escape itself gets the key instead.
        if (tree->IsEditing()) {
            IqxVTEditLink* link = tree->EditLink();
            if (link && link->HandlesEscape()) return QDialog::eventFilter(watched, e);
            tree->CancelEditNode();
            tree->setFocus();
            return true;
        }
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool ChooseStyle(std::string& subject, const std::string& currentStyle, const std::string& contextKey,
                 bool followEditor) {
    std::map<std::string, std::string> key;
    TfrmChooseStyle dialog(QApplication::activeWindow());
    // The argument works both ways: the selector on entry, the resulting declarations on return,
    // and empty after a cancel.
    if (subject.empty()) subject = "BODY";
    dialog.TagName = LowerCaseUTF8(subject);
    TCssDesignFrame* designer = dialog.Designer;
    designer->FollowEditor = followEditor;
    designer->SetSelector(subject);
    std::string declarations;
    NormalizeCssText(currentStyle, true, declarations);
    designer->Editor->SetText(subject + "{" + declarations + "}");

    TCustomChildFrame* frame = nullptr;
    std::string fileName;
    if (!contextKey.empty()) {
        // A key such as "file=a.htm,sels=40,sele=55,id=x" gives four entries. Entries without "="
        // are skipped, only the first "=" splits, and the first of two equal names wins.
        for (const std::string& entry : SplitToArray(contextKey, ',', false)) {
            const size_t eq = entry.find('=');
            if (eq == std::string::npos) continue;
            key.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        fileName = key.count("file") ? key["file"] : std::string();
        if (!fileName.empty()) frame = FindOpenFrame(fileName);
    }
    if (frame) {
        TMainFormRef form;
        // The previews may write the open document's own file. EndIgnoreFileChange at the end,
        // under the same test of frame, is the counterpart and must be kept with it.
        if (form) form->BeginIgnoreFileChange(fileName);
        // The document's text as the positions of the key count it: the editor's (design view:
        // the source the page produces, without any marker).
        std::string text;
        if (auto* textFrame = dynamic_cast<TfmeChild*>(frame)) textFrame->GetEditorText(text);
        const bool isNew = key.count("selsNewProp") > 0;
        int64_t start, end;
        if (isNew) {
            // A new property replaces nothing, so both ends are the one insertion offset.
            start = end = KeyNumber(key, "selsNewProp");
        } else {
            start = KeyNumber(key, "sels");
            end = KeyNumber(key, "sele");
        }
        // A missing number is -1 and fails here, as does a range reversed or past the end of the
        // text; the dialog then runs without the document.
        if (start >= 0 && end >= start && size_t(end) <= text.size()) {
            BackupChildToTemp(frame, true, false);
            dialog.DocumentFile = fileName;
            designer->cmbWBfiles->addItem(QString());
            designer->cmbWBfiles->addItem(QString::fromStdString(fileName));
            // Adding to an empty combo box selects its first entry; this undoes it, so FormShow
            // can tell that nothing is chosen yet.
            designer->cmbWBfiles->setCurrentIndex(-1);
            // With sels=40 and sele=55, Before holds characters 0 to 39 and After starts at 55. A
            // new property also needs the attribute name, which an existing one already has in
            // Before.
            dialog.Before = text.substr(0, size_t(start)) + (isNew ? " style=" : "");
            dialog.After = text.substr(size_t(end));
            dialog.ElementId = key.count("id") ? key["id"] : std::string();
            // The marker follows the style value in After, so it reaches the preview file but not
            // the editor's text, and DocumentComplete can find the element by it.
            if (dialog.ElementId.empty()) {
                dialog.ElementId = kMarkerId;
                dialog.After = std::string(" id=\"") + kMarkerId + "\"" + dialog.After;
            }
        }
    }

    if (GShownHook) GShownHook(dialog);
    const bool ok = dialog.exec() == QDialog::Accepted;
    bool result = false;
    if (ok) {
        std::string s = Trim(designer->Editor->GetText());
        // For "p{color:red}" this leaves "color:red}", and the closing brace is dropped below.
        // Without any "{" the result is empty.
        const size_t open = s.rfind('{');
        s = open == std::string::npos ? std::string() : Trim(s.substr(open + 1));
        if (!s.empty() && s.front() == '{') s.erase(0, 1);
        if (!s.empty() && s.back() == '}') s.pop_back();
        NormalizeCssText(s, false, subject);
        // Accepting with no declarations left returns false as well, so the caller cannot tell it
        // from a cancel by the result.
        result = !subject.empty();
    } else {
        subject.clear();
    }
    // The file holds again what it held before the previews, before its time is recorded.
    dialog.RestoreDocumentFile();
    if (frame) {
        // The window is asked for anew because it may have gone while the dialog ran; a reference
        // held all that time would have made its destruction wait.
        TMainFormRef form;
        if (form) form->EndIgnoreFileChange(fileName, true);
    }
    return result;
}

void InstallChooseStyleDialog() {
    // The hint is passed as the current style and the extra text as the context key; the last
    // argument is not used, and following the editor is off.
    ValueDialogHooks().ChooseStyleDialog = [](std::string& value, const std::string& hint, const std::string& extra,
                                              bool) { return ChooseStyle(value, hint, extra, false); };
}

}  // namespace orvik
