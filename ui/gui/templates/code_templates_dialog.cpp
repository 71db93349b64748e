/*
 * Edits the code templates of each language in a dialog and writes them to one ".tm" file per
 * language. Highlighters, TemplateFiles and the combo box entries share one index. A language is
 * loaded when first shown and stays in memory, so edits to several languages wait there until
 * SaveAll writes them. Typing only marks the row in EditedIndex; StoreEdited moves the fields into
 * the template list before the selection, the language or the list changes. Updating is set while
 * code fills the widgets, so that their signals are not taken for typing.
 */
#include "ui/gui/templates/code_templates_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "documents/hooks/window_command_hooks.h"
#include "documents/services/completion_choice_rules.h"
#include "editor/choice/highlighter_choice.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/settings/editor_settings.h"
#include "editor/gui/snippets/auto_complete.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/ini_batch_highlighters.h"
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/lua_highlighter.h"
#include "editor/highlighters/perl_shell_highlighters.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/tcl_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/highlighters/xml_highlighter.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "widgets/core/form_placement.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

namespace {

// Insert closes with this result too; it differs from QDialog::Rejected, which Cancel gives.
constexpr int kApplyResult = 7;  // the modal result of "Apply"

// The template text in the editor (LF) and as stored (CR LF between lines).
std::string ToEditorText(const std::string& body) {
    std::string out;
    bool first = true;
    // The break goes before each line but the first, so no extra line grows at the end with every
    // load and store.
    for (const std::string& line : SplitSnippetLines(body)) {
        if (!first) out += '\n';
        out += line;
        first = false;
    }
    return out;
}

std::string ToStoredText(const std::string& text) {
    std::string out;
    bool first = true;
    for (const std::string& line : SplitSnippetLines(text)) {
        if (!first) out += kSnippetBodyBreak;
        out += line;
        first = false;
    }
    return out;
}

// Escape in the template editor closes the dialog.
class TEscapeFilter : public QObject {
public:
    // The dialog is the parent and so frees the filter.
    explicit TEscapeFilter(QDialog* dialog) : QObject(dialog), FDialog(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            FDialog->reject();
            // True stops the key here; Escape with a modifier still reaches the editor.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog* FDialog;
};

}  // namespace

// Builds the widgets, then the languages, then restores the saved state, and last shows a
// language. The order matters: cmbHLSelect needs the editor, the highlighters and the combo box
// index in place.
TfrmTemp::TfrmTemp(QWidget* parent) : QDialog(parent) {
    setObjectName("frmTemp");
    setWindowTitle("Code Templates");
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    resize(693, 532);

    auto* grpLanguage = new QGroupBox("Language", this);
    cmbHL = new QComboBox(grpLanguage);
    cmbHL->setObjectName("cmbHL");
    (new QHBoxLayout(grpLanguage))->addWidget(cmbHL);

    grpTemplates = new QGroupBox("Templates", this);
    grpTemplates->setObjectName("grpTemplates");
    lstTemplates = new QListWidget(grpTemplates);
    lstTemplates->setObjectName("lstTemplates");
    btnAdd = new QPushButton("Add", grpTemplates);
    btnAdd->setObjectName("btnAdd");
    btnDelete = new QPushButton("Delete", grpTemplates);
    btnDelete->setObjectName("btnDelete");
    auto* templateButtons = new QVBoxLayout;
    templateButtons->addWidget(btnAdd);
    templateButtons->addWidget(btnDelete);
    templateButtons->addStretch();
    auto* templatesLayout = new QHBoxLayout(grpTemplates);
    templatesLayout->addWidget(lstTemplates, 1);
    templatesLayout->addLayout(templateButtons);

    auto* editing = new QWidget(this);
    edName = new QLineEdit(editing);
    edName->setObjectName("edName");
    edComment = new QLineEdit(editing);
    edComment->setObjectName("edComment");
    pnlEditor = new QWidget(editing);
    pnlEditor->setObjectName("pnlEditor");
    auto* fields = new QHBoxLayout;
    fields->addWidget(new QLabel("Name:", editing));
    fields->addWidget(edName, 1);
    fields->addWidget(new QLabel("Comment:", editing));
    fields->addWidget(edComment, 3);
    auto* editingLayout = new QVBoxLayout(editing);
    editingLayout->setContentsMargins(0, 0, 0, 0);
    editingLayout->addLayout(fields);
    editingLayout->addWidget(pnlEditor, 1);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->addWidget(grpTemplates);
    Splitter->addWidget(editing);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({130, 300});

    btnInsert = new QPushButton("Insert", this);
    btnInsert->setObjectName("btnInsert");
    btnInsert->setDefault(true);
    btnApply = new QPushButton("Apply", this);
    btnApply->setObjectName("btnApply");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnInsert);
    bottom->addWidget(btnApply);
    bottom->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpLanguage);
    layout->addWidget(Splitter, 1);
    layout->addLayout(bottom);

    // The template editor, coloured as the documents are.
    TemplateEditor = CreateEditorControl(pnlEditor, alClient, true);
    TemplateEditor->setObjectName("TemplateEditor");
    LoadEditorSettings(GetVendorCommonIniFileName(), *TemplateEditor);
    // Set after LoadEditorSettings, so templates are indented with two spaces whatever the user's
    // editor settings say.
    TemplateEditor->SetUseTabs(false);
    TemplateEditor->SetIndentSize(2);
    TemplateEditor->installEventFilter(new TEscapeFilter(this));

    // The activated signal comes only from the user's choice, not from setCurrentIndex, so the
    // constructor calls cmbHLSelect itself.
    connect(cmbHL, qOverload<int>(&QComboBox::activated), this, [this] { cmbHLSelect(); });
    connect(lstTemplates, &QListWidget::currentRowChanged, this, [this] { lstTemplatesSelectionChange(); });
    connect(edName, &QLineEdit::textEdited, this, [this] { TemplateChanged(); });
    connect(edComment, &QLineEdit::textEdited, this, [this] { TemplateChanged(); });
    // Unlike textEdited of the line edits, this also fires when code sets the text; the Updating
    // flag filters that out.
    connect(TemplateEditor, &QsciScintilla::textChanged, this, [this] { TemplateChanged(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    // FormCreate.
    btnInsert->hide();
    EditedIndex = -1;
    SectionName = "frmTemp";
    const TSynHighlighterClass* classes[] = {
        &TSynJScriptSyn::StaticClass(), &TSynTypeScriptSyn::StaticClass(),         &TSynPythonSyn::StaticClass(),
        &TSynVBScriptSyn::StaticClass(), &TSynHTMLSyn::StaticClass(),             &TSynCssSyn::StaticClass(),
        &TSynPHPSyn::StaticClass(),      &TSynXMLSyn::StaticClass(),              &TSynBatSyn::StaticClass(),
        &TSynUNIXShellScriptSyn::StaticClass(), &TSynDartSyn::StaticClass(),      &TSynLuaSyn::StaticClass(),
        &TSynTclTkSyn::StaticClass(),
    };
    // Here "owned" keeps the objects alive, while "owner" only lists plain pointers to them for
    // ListHighlighters.
    std::vector<std::unique_ptr<TSynCustomHighlighter>> owned;
    std::vector<TSynCustomHighlighter*> owner;
    for (const TSynHighlighterClass* cls : classes) {
        owned.push_back(cls->Create());
        owner.insert(owner.begin(), owned.back().get());  // the list is filled from the last one
    }
    THighlighterList list;
    ListHighlighters(&owner, &list, false);
    const std::string hlIni = GetHighlighterIniFileName();
    for (const THighlighterListItem& item : list.Items) {
        // Ownership moves to Highlighters in the order of the combo box, so that a combo index
        // finds its highlighter. A moved entry is null and matches no later item.
        for (auto& h : owned)
            if (h.get() == item.Highlighter) Highlighters.push_back(std::move(h));
        ReadHighlightAllColors(hlIni, *item.Highlighter, nullptr);
        cmbHL->addItem(ToQString(item.Name));
        // An empty entry; LoadLanguage fills it when the language is first shown.
        TemplateFiles.push_back({});
    }
    cmbHL->setMaxVisibleItems(cmbHL->count());

    const std::string ini = GetUserIniFileName();
    const int idx = IniReadInteger(ini, SectionName, "HLIdx", 0);
    // A saved index can be out of range when the list has changed: with 13 entries, 13 or -1 falls
    // back to 0.
    cmbHL->setCurrentIndex(idx >= 0 && idx < cmbHL->count() ? idx : 0);
    const int pnlH = IniReadInteger(ini, SectionName, "pnl1H", 130);
    // The lower part gets at least 100: a height of 532 and a saved 130 give 402, but a saved 500
    // would leave 32 and gives 100.
    Splitter->setSizes({pnlH, std::max(100, height() - pnlH)});
    {
        IPtr<IFPThreadIniFileUTF8> settings = GetCachedIniFile(ini);
        LoadFormPlacementFrom(settings.get(), this, SectionName);
    }
    cmbHLSelect();
}

TfrmTemp::~TfrmTemp() {
    // Must come first, as it reads sizes and the combo box from widgets that still exist.
    FormDestroy();
    // The editor goes before the highlighters it shows.
    SetEditorHighlighter(*TemplateEditor, nullptr);
    // Qt would delete this child only in the base destructor, after the Highlighters member is
    // already gone.
    delete TemplateEditor;
    TemplateEditor = nullptr;
}

// Runs from the destructor, so the language, splitter height and placement are kept even after
// Cancel.
void TfrmTemp::FormDestroy() {
    const std::string ini = GetUserIniFileName();
    IniWriteInteger(ini, SectionName, "HLIdx", cmbHL->currentIndex());
    IniWriteInteger(ini, SectionName, "pnl1H", grpTemplates->height());
    IPtr<IFPThreadIniFileUTF8> settings = GetCachedIniFile(ini);
    SaveFormPlacementTo(settings.get(), this, SectionName);
}

void TfrmTemp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (lstTemplates->isEnabled()) lstTemplates->setFocus();
}

// Null hides the Insert button again.
void TfrmTemp::SetTargetEditor(TSourceEditor* editor) {
    TargetEditor = editor;
    btnInsert->setVisible(editor != nullptr);
}

// Follows ShownLanguage and not the combo box, because during a language change the two differ.
// Null until the first language is loaded.
TqxAutoComplete* TfrmTemp::Templates() const {
    const int i = ShownLanguage;
    return i >= 0 && size_t(i) < TemplateFiles.size() ? TemplateFiles[size_t(i)].Templates.get() : nullptr;
}

// Valid only after LoadLanguage has set FileName for this language; the index is not checked.
std::string TfrmTemp::TemplateFileName(int language) const {
    return GetUserTemplateFolder() + TemplateFiles[size_t(language)].FileName;
}

void TfrmTemp::LoadLanguage(int language) {
    TTemplateFile& entry = TemplateFiles[size_t(language)];
    // Made before the file is looked at, so every outcome below leaves a list, if only an empty
    // one, that cmbHLSelect can count.
    entry.Templates = std::make_unique<TqxAutoComplete>();
    entry.Templates->JsonMode = false;
    entry.FileName = GetHighlighterConfigName(Highlighters[size_t(language)].get()) + ".tm";
    const std::string file = TemplateFileName(language);
    // A missing file is no error: the language starts with an empty list and stays editable.
    if (!CheckFileExists(file)) {
        entry.Templates->SetAutoCompleteList(std::string());
        entry.Templates->EnsureParsed();
        return;
    }
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) {
        // Unusable makes SaveAll pass over the entry and cmbHLSelect disable Add and Delete.
        entry.Unusable = true;
        ShowMessageDlg("The code templates \"" + file + "\" cannot be read; they are left as they are.", mtError,
                       MsgDlgBtn(mbOK));
    } else {
        const std::string text = StripBOM("utf8bom", bytes);
        if (TSnippetStore::IsBracketedSource(text)) {
            // A form this dialog cannot write back: shown empty and never saved over.
            entry.Unusable = true;
            ShowMessageDlg("The code templates \"" + file + "\" are in a form this dialog cannot edit; they are left "
                           "as they are.",
                           mtError, MsgDlgBtn(mbOK));
        } else {
            entry.Templates->SetAutoCompleteList(text);
        }
    }
    entry.Templates->EnsureParsed();
}

// The index is the template's place in the store, not its row in the list box.
std::string TfrmTemp::ItemText(int index) const {
    const TqxAutoComplete* t = Templates();
    return t->Completions[size_t(index)] + "  -  " + t->CompletionComments[size_t(index)];
}

void TfrmTemp::cmbHLSelect() {
    // Must run before ShownLanguage changes, or the pending edit would go into the new language's
    // templates.
    StoreEdited();
    if (cmbHL->currentIndex() < 0 && cmbHL->count() > 0) cmbHL->setCurrentIndex(0);
    const int language = cmbHL->currentIndex();
    if (language < 0) return;
    ShownLanguage = language;
    const bool saved = Updating;
    Updating = true;
    SetEditorHighlighter(*TemplateEditor, Highlighters[size_t(language)].get());
    ApplyEditorColors(*TemplateEditor, Highlighters[size_t(language)].get());
    // Loaded once only; a second load would throw away edits not yet saved.
    if (!TemplateFiles[size_t(language)].Templates) LoadLanguage(language);
    TqxAutoComplete* t = Templates();
    lstTemplates->clear();
    for (int i = 0; i < t->Count(); ++i) {
        if (t->IsDeleted(i)) continue;
        auto* item = new QListWidgetItem(ToQString(ItemText(i)), lstTemplates);
        // Deleted templates keep their place in the store, so rows and indexes drift apart. With
        // template 1 of 0, 1, 2 deleted, row 1 carries index 2.
        item->setData(Qt::UserRole, i);
    }
    Updating = saved;
    if (lstTemplates->count() == 0) {
        // No row is selected, so the fields are emptied here, under the flag, to drop the previous
        // language's text.
        Updating = true;
        edName->clear();
        edComment->clear();
        TemplateEditor->SetText("");
        Updating = saved;
    } else {
        lstTemplates->setCurrentRow(0);
        // Called directly so that the fields are filled even if setting the row sends no signal.
        lstTemplatesSelectionChange();
    }
    btnDelete->setEnabled(!TemplateFiles[size_t(language)].Unusable);
    btnAdd->setEnabled(!TemplateFiles[size_t(language)].Unusable);
}

void TfrmTemp::lstTemplatesSelectionChange() {
    // Stops the nested call that the list's own signal would make while the fields are being
    // filled.
    if (Updating) return;
    Updating = true;
    // The fields still hold the previous row's text here; it has to be stored before they are
    // cleared.
    StoreEdited();
    edName->clear();
    edComment->clear();
    TemplateEditor->SetText("");
    if (QListWidgetItem* item = lstTemplates->currentItem()) {
        const int i = item->data(Qt::UserRole).toInt();
        TqxAutoComplete* t = Templates();
        edName->setText(ToQString(t->Completions[size_t(i)]));
        edComment->setText(ToQString(t->CompletionComments[size_t(i)]));
        TemplateEditor->SetText(ToEditorText(t->CompletionValues[size_t(i)]));
    }
    Updating = false;
}

// Notes only which row was touched. With an empty list currentRow() is -1, which StoreEdited reads
// as nothing to store.
void TfrmTemp::TemplateChanged() {
    if (Updating) return;
    EditedIndex = lstTemplates->currentRow();
}

// Writes the fields back into the template of the edited row, not of the row now selected. Does
// nothing when no edit is pending.
void TfrmTemp::StoreEdited() {
    if (EditedIndex < 0) return;
    const int row = EditedIndex;
    // Reset before the work, so the same edit is not stored twice.
    EditedIndex = -1;
    TqxAutoComplete* t = Templates();
    QListWidgetItem* item = lstTemplates->item(row);
    if (!t || !item) return;
    const int i = item->data(Qt::UserRole).toInt();
    t->Completions[size_t(i)] = ToStdString(edName->text());
    t->CompletionComments[size_t(i)] = ToStdString(edComment->text());
    t->CompletionValues[size_t(i)] = ToStoredText(TemplateEditor->GetText());
    // A template without a name in Names gets its index as one, such as "3" for index 3.
    if (t->Names[size_t(i)].empty()) t->Names[size_t(i)] = std::to_string(i);
    item->setText(ToQString(ItemText(i)));
}

void TfrmTemp::btnAddClick() {
    TqxAutoComplete* t = Templates();
    if (!t) return;
    // Saves the edit on the old row before the selection moves to the new one.
    StoreEdited();
    t->AddSnippet("", "new", "", "");
    // The new template is taken to be the last in the store, deleted ones counted.
    const int i = t->Count() - 1;
    auto* item = new QListWidgetItem(ToQString(ItemText(i)), lstTemplates);
    item->setData(Qt::UserRole, i);
    lstTemplates->setCurrentItem(item);
    lstTemplatesSelectionChange();
}

void TfrmTemp::btnDeleteClick() {
    TqxAutoComplete* t = Templates();
    const int row = lstTemplates->currentRow();
    if (!t || row < 0) return;
    // Drops the edit of the row being deleted; otherwise StoreEdited would write its text into the
    // row that moves up.
    EditedIndex = -1;
    // Only marked, so the indexes held by the other rows stay valid.
    t->MarkDeleted(lstTemplates->item(row)->data(Qt::UserRole).toInt());
    // Taking the item out changes the current row and sends a signal, which must not reload the
    // fields halfway.
    Updating = true;
    delete lstTemplates->takeItem(row);
    Updating = false;
    // Selects the row that moved up, or the new last one: deleting row 2 of three gives min(2, 1)
    // = 1.
    if (lstTemplates->count() > 0) lstTemplates->setCurrentRow(std::min(row, lstTemplates->count() - 1));
    lstTemplatesSelectionChange();
}

// Writes each language that was loaded in this dialog. The files of languages never shown stay
// untouched.
bool TfrmTemp::SaveAll() {
    StoreEdited();
    bool ok = true;
    for (size_t i = 0; i < TemplateFiles.size(); ++i) {
        TTemplateFile& entry = TemplateFiles[i];
        if (!entry.Templates || entry.Unusable) continue;
        // Caught per file, so one failure is shown and the remaining languages are still written.
        try {
            ForceDirs(GetUserTemplateFolder(true));
            entry.Templates->SaveText(TemplateFileName(int(i)));
        } catch (const std::exception& e) {
            ok = false;
            ShowMessageDlg(e.what(), mtError, MsgDlgBtn(mbOK));
        }
    }
    return ok;
}

void TfrmTemp::btnApplyClick() {
    SaveAll();
    done(kApplyResult);
}

void TfrmTemp::btnCancelClick() { done(QDialog::Rejected); }

void TfrmTemp::btnInsertClick() {
    const std::string name = ToStdString(edName->text());
    // Also stores the pending edit, so the inserted template has the text now on screen.
    SaveAll();
    TqxAutoComplete* t = Templates();
    if (t && TargetEditor && !name.empty()) {
        TSourceEditor* editor = TargetEditor;
        // As when the name is typed before the caret and the template key is pressed.
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, uintptr_t(0), name.c_str());
        // An editor without an indent size of its own gets 4.
        const int width = editor->GetIndentSize() > 0 ? editor->GetIndentSize() : 4;
        const bool tabs = editor->GetUseTabs();
        // Fits the body to the target's tabs and indent width. Both are captured by value, so the
        // callback does not depend on the editor.
        t->OnPrepareBody = [tabs, width](TqxAutoComplete&, std::string& body) {
            body = AdjustSnippetText(body, tabs, width);
        };
        t->ExecuteCompletion(name, editor);
        // Cleared again, so these settings do not stay on the list after this insertion.
        t->OnPrepareBody = nullptr;
    }
    done(kApplyResult);
}

void ShowCodeTemplates(TSourceEditor* editor, bool modal) {
    // The editor may be destroyed while the dialog runs its own event loop; the guarded pointer
    // then turns null and the focus call is skipped.
    QPointer<TSourceEditor> target(editor);
    auto* dialog = new TfrmTemp(QApplication::activeWindow());
    if (editor) dialog->SetTargetEditor(editor);
    if (modal) {
        dialog->exec();
        // A modal dialog is deleted here, which also saves its layout; a modeless one deletes
        // itself on closing.
        delete dialog;
    } else {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    }
    if (target) target->setFocus();
}

void InstallCodeTemplates() {
    // The window command opens the dialog modally, so the call returns only after it has closed.
    WindowCommandHooks().ShowCodeTemplates = [](TSourceEditor* editor) { ShowCodeTemplates(editor, true); };
}

}  // namespace orvik
