/*
 * Lets the user pick a document template from a paged catalogue and edit that catalogue: its
 * pages, its records and each record's properties. The chooser loads records and page names when
 * first shown, works on them in memory, and writes them back in done(), whichever way it is
 * closed. A record refers to its page by position in the tree, and list items refer to records by
 * position in Records, so both orders must stay in step while the dialog is open. The properties
 * dialog takes its page list from the open chooser if there is one, otherwise from disk. Installed
 * hooks can replace the choosing and the adding of a template completely.
 */
#include "ui/gui/templates/template_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "documents/frames/main_form.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {

// Serves both as the dialog's object name and as the ini section of its saved size; a changed
// value would no longer find the sizes already stored.
const char* const kChooserSection = "frmChooseTemp";
// Not owned: set by the chooser's constructor and cleared by its destructor, so that
// EditTemplateProps can reach the pages of an open chooser.
TfrmChooseTemp* gCurrentChooser = nullptr;

bool Confirm(const std::string& text) { return ShowMessageDlg(text, mtConfirmation, mbOKCancel) == mrOk; }

// An empty error adds no second line to the message.
void ReportWriteError(const std::string& what, const std::string& error) {
    ShowMessageDlg(what + (error.empty() ? std::string() : "\n" + error), mtError, MsgDlgBtn(mbOK));
}

}  // namespace

// One shared instance, created on the first call and returned by reference, so that a hook
// assigned through it is seen by every later caller. An unset hook leaves the built-in dialog in
// use.
TTemplateDialogHooks& TemplateDialogHooks() {
    static TTemplateDialogHooks hooks;
    return hooks;
}

// Every failure (empty name, missing file, other extension, unreadable picture) gives a null icon,
// which the callers test with isNull() to choose a fallback. The proportions are kept: a 32x16
// picture becomes 16x8, not 16x16.
QIcon LoadTemplateImage(const std::string& fileName) {
    if (fileName.empty() || !CheckFileExists(fileName)) return QIcon();
    if (!HasFileExt(fileName, ".bmp") && !HasFileExt(fileName, ".ico")) return QIcon();
    QImageReader reader(ToQString(fileName));
    QImage image = reader.read();
    if (image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- the chooser --------------------------------------------------------------------------------

TfrmChooseTemp::TfrmChooseTemp(const std::string& siteTemplateFolder, QWidget* parent) : QDialog(parent) {
    setObjectName(kChooserSection);
    setWindowTitle("Templates");
    resize(644, 377);
    // The paths must be set up before the folder is asked for on the next line; file and image
    // names of the records are later appended to that folder.
    InitTemplatePaths(siteTemplateFolder);
    TemplateFolder = TemplateCatalogueFolder();

    tv1 = new TqxVirtualStringTree(this);
    tv1->setObjectName("tv1");
    tv1->SetHeaderVisible(false);
    tv1->SetColumns({});
    tv1->OnGetText = [](TPropTreeNode* node, int) {
        const std::string* name = node->FindData<std::string>();
        return name ? *name : std::string();
    };
    // A focus change in the tree drives everything else: it sets the current page, refills the
    // list and updates the buttons.
    tv1->OnFocusChanged = [this](TPropTreeNode* node, int) { tv1FocusChanged(node); };

    lv = new QTreeWidget(this);
    lv->setObjectName("lv");
    lv->setRootIsDecorated(false);
    lv->setHeaderLabels({"Name", "Description", "Modified", "Author"});
    lv->setIconSize(QSize(16, 16));
    connect(lv, &QTreeWidget::itemSelectionChanged, this, [this] { lvSelectItem(); });
    // A double click on a selected row does the same as OK.
    connect(lv, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->isSelected()) done(QDialog::Accepted);
    });

    EditDesc = new QLineEdit(this);
    EditDesc->setObjectName("EditDesc");
    EditDesc->setReadOnly(true);

    rbtnCopy = new QRadioButton("Copy", this);
    rbtnCopy->setObjectName("rbtnCopy");
    rbtnCopy->setChecked(true);
    rbtnInherit = new QRadioButton("Attach", this);
    rbtnInherit->setObjectName("rbtnInherit");
    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnDefault = new QPushButton("Set default", this);
    btnDefault->setObjectName("btnDefault");
    btnEdit = new QPushButton("Edit", this);
    btnEdit->setObjectName("btnEdit");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });

    // Each action is bound to a member function and added to the dialog itself. That one list of
    // actions provides both the shortcuts, which work while the focus is in the dialog or one of
    // its children, and the context menu set up below.
    auto makeAction = [this](QAction*& action, const char* name, const char* caption, int tag,
                             const QKeySequence& key, void (TfrmChooseTemp::*run)()) {
        action = new QAction(caption, this);
        action->setObjectName(name);
        action->setData(tag);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        addAction(action);
    };
    makeAction(actAdd, "actAdd", "Add page", 100, QKeySequence(Qt::Key_Insert), &TfrmChooseTemp::actAddExecute);
    makeAction(actDelete, "actDelete", "Delete page", 101, QKeySequence(Qt::CTRL | Qt::Key_Delete),
               &TfrmChooseTemp::actDeleteExecute);
    makeAction(actRename, "actRename", "Rename page", 102, QKeySequence(Qt::SHIFT | Qt::Key_Return),
               &TfrmChooseTemp::actRenameExecute);
    makeAction(actEditTemp, "actEditTemp", "Edit Template", 103, QKeySequence(Qt::ALT | Qt::Key_Return),
               &TfrmChooseTemp::actEditTempExecute);
    makeAction(actDelTemp, "actDelTemp", "Delete Template", 104, QKeySequence(Qt::Key_Delete),
               &TfrmChooseTemp::actDelTempExecute);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tv1);
    splitter->addWidget(lv);
    splitter->setStretchFactor(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(rbtnCopy);
    buttons->addWidget(rbtnInherit);
    buttons->addStretch();
    for (QPushButton* b : {btnOK, btnDefault, btnEdit, btnCancel}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(EditDesc);
    layout->addLayout(buttons);

    // FormCreate.
    rbtnCopy->hide();
    rbtnInherit->hide();
    // The first two entries are fixed; pictures of templates follow from index 2, which IconIndex
    // and FormShow rely on. Entry 0 is also the icon of a template without a usable picture.
    ImageList1 = {style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_DirIcon)};
    gCurrentChooser = this;
    // Comes last because it uses the tree, the list and the actions, which must all exist by now.
    UpdateActions();
}

TfrmChooseTemp::~TfrmChooseTemp() {
    // Cleared only if it still points here, since a chooser created later may have taken its
    // place.
    if (gCurrentChooser == this) gCurrentChooser = nullptr;
}

TfrmChooseTemp* TfrmChooseTemp::Current() { return gCurrentChooser; }

void TfrmChooseTemp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can get more than one show event while it is open. Loading again would throw away
    // page and template edits that are still only in memory, so the data is loaded once until
    // done() resets the flag.
    if (FShown) return;
    FShown = true;
    FormShow();
}

// Pages are direct children of the root, added at the end, so a node's index is the page number
// that records store.
TPropTreeNode* TfrmChooseTemp::AddPageNode(const std::string& name) {
    return tv1->AddChildData<std::string>(tv1->Root(), name);
}

// Returns the index in ImageList1 for a picture name, loading each name only once. IconFiles[i]
// belongs to ImageList1[i + 2]: the first picture is appended as entry 2, IconFiles then holds one
// name, and 1 + 1 = 2 is returned.
int TfrmChooseTemp::IconIndex(const std::string& imageFile) {
    if (imageFile.empty()) return 0;
    for (size_t i = 0; i < IconFiles.size(); ++i)
        if (IconFiles[i] == imageFile) return int(i) + 2;
    std::string full = IsAbsolutePath(imageFile) ? imageFile : TemplateFolder + imageFile;
    QIcon icon = LoadTemplateImage(full);
    // A picture that cannot be loaded still gets an entry, a copy of the plain file icon. This
    // keeps the two lists in step and stops the file from being tried again for the next record
    // with the same name.
    ImageList1.push_back(icon.isNull() ? ImageList1[0] : icon);
    IconFiles.push_back(imageFile);
    return int(IconFiles.size()) + 1;
}

// Reads the catalogue and the pages afresh, then selects the first page. A failed read is reported
// but the dialog still opens; the two success flags are kept for FormClose, which uses them to
// decide what may be written.
void TfrmChooseTemp::FormShow() {
    tv1->Clear();
    TCatalogueRead status;
    const int highest = LoadTemplateRecords(Records, &status);
    FCatalogueOk = status.Ok;
    if (!status.Ok) ShowMessageDlg(status.Error, mtError, MsgDlgBtn(mbOK));
    // Drops the pictures of an earlier show but keeps the two fixed icons; IconFiles has to be
    // emptied with it or its offsets would be wrong.
    ImageList1.resize(2);
    IconFiles.clear();
    for (TTemplateRecord& r : Records) r.ImageIndex = IconIndex(r.ImageFile);
    std::vector<std::string> pages = LoadTemplatePages(&FPagesOk);
    if (!FPagesOk)
        ShowMessageDlg("The template pages \"" + TempPagesFileName() + "\" cannot be read; they are left as they are.",
                       mtError, MsgDlgBtn(mbOK));
    // Records hold page numbers, not names, so the page list is padded with the result of the
    // record load before nodes are made from it.
    PadTemplatePages(pages, highest);
    for (const std::string& p : pages) AddPageNode(p);
    FillList(CurrentPage);
    const std::string ini = GetUserIniFileName();
    // The present size is the default, so without stored values the dialog keeps the size set in
    // the constructor.
    resize(IniReadInteger(ini, kChooserSection, "width", width()), IniReadInteger(ini, kChooserSection, "height", height()));
    rbtnCopy->setChecked(true);
    if (!tv1->Root()->Children.empty()) {
        TPropTreeNode* first = tv1->Root()->Children.front().get();
        tv1->SetFocusedNode(first);
        tv1->SetSelected(first, true);
        // Called directly so that the list is filled even if setting the focus did not report a
        // change; a second call only rebuilds the same list.
        tv1FocusChanged(first);
    }
    lv->setFocus();
    UpdateActions();
}

void TfrmChooseTemp::FillList(int page) {
    lv->clear();
    for (size_t i = 0; i < Records.size(); ++i) {
        const TTemplateRecord& r = Records[i];
        // A deleted template has page -1 and matches no real page; the second test keeps such
        // records hidden when no page is current and page itself is -1.
        if (r.PageIndex != page || page < 0) continue;
        auto* item = new QTreeWidgetItem(lv);
        item->setText(0, ToQString(r.Title));
        item->setText(1, ToQString(TemplateDescriptionText(r.Description)));
        const QFileInfo info(ToQString(TemplateFolder + r.FileName));
        // The date column stays empty when the template file does not exist.
        if (info.exists()) item->setText(2, QLocale().toString(info.lastModified(), QLocale::ShortFormat));
        item->setText(3, ToQString(r.Author));
        if (r.ImageIndex >= 0 && size_t(r.ImageIndex) < ImageList1.size()) item->setIcon(0, ImageList1[size_t(r.ImageIndex)]);
        // The item remembers its record number because rows and records differ. With records on
        // pages 0, 1, 0, page 0 shows two rows, which carry 0 and 2, so the second row is record
        // 2.
        item->setData(0, Qt::UserRole, int(i));
    }
    // Nothing is selected in the rebuilt list, so the buttons and the description are brought up
    // to date here.
    lvSelectItem();
}

// Selects the first template of the page, so that OK is available at once unless the page is
// empty. A null node means no page: the list is then emptied.
void TfrmChooseTemp::tv1FocusChanged(TPropTreeNode* node) {
    CurrentPage = node ? node->Index() : -1;
    FillList(CurrentPage);
    if (lv->topLevelItemCount() > 0) {
        lv->setCurrentItem(lv->topLevelItem(0));
        lv->topLevelItem(0)->setSelected(true);
    }
    UpdateActions();
}

// Gives an index into Records, not a row number, or -1 when nothing is selected. Callers must
// check for -1 before indexing.
int TfrmChooseTemp::SelectedRecord() const {
    const QList<QTreeWidgetItem*> items = lv->selectedItems();
    return items.isEmpty() ? -1 : items.front()->data(0, Qt::UserRole).toInt();
}

void TfrmChooseTemp::lvSelectItem() {
    const int rec = SelectedRecord();
    const bool selected = rec >= 0;
    btnOK->setEnabled(selected);
    btnDefault->setEnabled(selected);
    btnEdit->setEnabled(selected);
    EditDesc->setText(selected ? ToQString(TemplateDescriptionText(Records[size_t(rec)].Description)) : QString());
    UpdateActions();
}

void TfrmChooseTemp::UpdateActions() {
    TPropTreeNode* page = tv1 ? tv1->FocusedNode() : nullptr;
    actRename->setEnabled(page != nullptr);
    // Only a page with an empty list can be deleted, so no visible template is left without its
    // page.
    actDelete->setEnabled(page != nullptr && lv->topLevelItemCount() == 0);
    const bool selected = SelectedRecord() >= 0;
    actEditTemp->setEnabled(selected);
    actDelTemp->setEnabled(selected);
}

// The names are in tree order, so a position in the result is a valid page number for a record.
// Added and renamed pages are included before they are saved.
std::vector<std::string> TfrmChooseTemp::PageNames() const {
    std::vector<std::string> names;
    for (const auto& n : tv1->Root()->Children) {
        const std::string* name = n->FindData<std::string>();
        names.push_back(name ? *name : std::string());
    }
    return names;
}

void TfrmChooseTemp::SelectPage(int page) {
    const auto& children = tv1->Root()->Children;
    // A page number out of range leaves the selection as it is.
    if (page < 0 || size_t(page) >= children.size()) return;
    TPropTreeNode* node = children[size_t(page)].get();
    tv1->SetFocusedNode(node);
    tv1->SetSelected(node, true);
    tv1FocusChanged(node);
}

void TfrmChooseTemp::actAddExecute() {
    const std::string name = EditTemplatePage(true, "");
    if (name.empty()) return;
    // Appending at the end keeps the page numbers of existing records valid; a page inserted
    // earlier would shift them.
    AddPageNode(name);
    SelectPage(int(tv1->Root()->Children.size()) - 1);
}

void TfrmChooseTemp::actRenameExecute() {
    TPropTreeNode* node = tv1->FocusedNode();
    if (!node) return;
    // A reference into the node's own data, so the assignment below renames the page in place.
    // Records need no change because they store the page's number.
    std::string& current = node->GetData<std::string>();
    const std::string name = EditTemplatePage(false, current);
    if (name.empty() || name == current) return;
    current = name;
    tv1->InvalidateNode(node);
}

void TfrmChooseTemp::actDeleteExecute() {
    TPropTreeNode* node = tv1->FocusedNode();
    if (!node || lv->topLevelItemCount() > 0) return;
    const auto& children = tv1->Root()->Children;
    if (children.size() < 2) return;  // the only page stays
    if (!Confirm("Delete \"" + node->GetData<std::string>() + "\"?")) return;
    // Must be read before the node is deleted, as the node cannot be asked afterwards.
    const int index = node->Index();
    tv1->DeleteNode(node);
    // Closes the gap in the numbering: after page 1 of 0 to 3 is deleted, records on pages 2 and 3
    // move to 1 and 2. Deleted templates keep their -1, which is never above the index.
    for (TTemplateRecord& r : Records)
        if (r.PageIndex > index) --r.PageIndex;
    // Selects the page that moved into the gap, or the new last one: deleting page 3 of four gives
    // min(3, 2) = 2.
    SelectPage(std::min(index, int(tv1->Root()->Children.size()) - 1));
}

void TfrmChooseTemp::actEditTempExecute() {
    const int rec = SelectedRecord();
    if (rec < 0) return;
    // The properties are edited in a copy, so a cancelled dialog leaves the record untouched.
    TTemplateRecord copy = Records[size_t(rec)];
    std::string newPage;
    if (EditTemplateProps(false, copy, newPage) != QDialog::Accepted) return;
    copy.ImageIndex = IconIndex(copy.ImageFile);
    Records[size_t(rec)] = copy;
    // For a new page, EditTemplateProps has set PageIndex to the number of existing pages, which
    // is the index this node gets. It must be added before SelectPage, which would otherwise
    // ignore that number.
    if (!newPage.empty()) AddPageNode(newPage);
    SelectPage(copy.PageIndex);
    // SelectPage has rebuilt the list and selected its first row. The edited record is looked up
    // by its number and selected again, since it may be in another row or on another page.
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->data(0, Qt::UserRole).toInt() == rec) {
            lv->clearSelection();
            lv->setCurrentItem(lv->topLevelItem(i));
            lv->topLevelItem(i)->setSelected(true);
        }
    lv->setFocus();
}

void TfrmChooseTemp::actDelTempExecute() {
    QList<QTreeWidgetItem*> items = lv->selectedItems();
    if (items.isEmpty()) return;
    QTreeWidgetItem* item = items.front();
    if (!Confirm("Delete \"" + ToStdString(item->text(0)) + "\"?")) return;
    // The record is marked, not erased: the other list items and the stored default refer to
    // records by position, and erasing one would shift those after it. The template file itself is
    // not touched here.
    Records[size_t(item->data(0, Qt::UserRole).toInt())].PageIndex = -1;
    // Deleting the item also takes it out of the tree widget. The call after it refreshes the
    // buttons, and if this was the last template, "Delete page" becomes available.
    delete item;
    lvSelectItem();
}

void TfrmChooseTemp::btnDefaultClick() {
    const int rec = SelectedRecord();
    if (rec < 0) return;
    const std::string ini = GetUserIniFileName();
    IniWriteInteger(ini, "Common", "TempIdx", rec);
    IniWriteBool(ini, "Common", "TempInh", rbtnInherit->isChecked());
    // The hook receives a copy with full paths; the record in the catalogue keeps its names
    // relative to the template folder.
    TTemplateRecord record = Records[size_t(rec)];
    record.FileName = TemplateFolder + record.FileName;
    if (!record.ImageFile.empty() && !IsAbsolutePath(record.ImageFile))
        record.ImageFile = TemplateFolder + record.ImageFile;
    IniWriteString(ini, "Common", "TempSitePath", TemplateFolder);
    if (TemplateDialogHooks().DefaultTemplateChanged) TemplateDialogHooks().DefaultTemplateChanged(record);
    lv->setFocus();
}

void TfrmChooseTemp::btnEditClick() {
    const int rec = SelectedRecord();
    if (rec < 0) return;
    const std::string file = TemplateFolder + Records[size_t(rec)].FileName;
    if (IMainForm* form = MainForm()) {
        IPtr<ICustomChildForm> doc;
        form->OpenDocument(file, true, doc, false);
    }
    // Closes as rejected so that a caller waiting for a chosen template does not go on with one;
    // edits to the catalogue are still saved by done().
    done(QDialog::Rejected);
}

// Runs after OK and Cancel alike, so changes to pages and templates are kept in both cases. Pages
// and records are guarded by separate flags, and a failed write of the pages does not stop the
// records from being saved.
void TfrmChooseTemp::FormClose() {
    const std::string ini = GetUserIniFileName();
    IniWriteInteger(ini, kChooserSection, "width", width());
    IniWriteInteger(ini, kChooserSection, "height", height());
    IniWriteBool(ini, kChooserSection, "copy", rbtnCopy->isChecked());
    IniWriteInteger(ini, kChooserSection, "CurrPage", CurrentPage);
    // A catalogue that could not be read whole is not replaced by what little was read.
    std::string error;
    if (FPagesOk && !SaveTemplatePages(PageNames(), &error))
        ReportWriteError("The template pages \"" + TempPagesFileName() + "\" cannot be saved.", error);
    if (!FCatalogueOk) return;
    if (!SaveTemplateRecords(Records, &error)) {
        ReportWriteError("The template catalogue \"" + TempCtFileName() + "\" cannot be saved.", error);
        return;
    }
    // The default template is a record number of the user's catalogue: it follows its record, and
    // a deleted one is no default any more.
    if (!IsSameFileName(TemplateFolder, GetUserTemplateFolder())) return;
    // Reached only after the records were saved, so the number is not changed while the old
    // catalogue is still on disk.
    const int def = IniReadInteger(ini, "Common", "TempIdx", -1);
    if (def < 0 || size_t(def) >= Records.size()) return;
    // The new number is the count of undeleted records before the default. With default 3 and
    // record 1 deleted, records 0 and 2 are counted and 2 is written; if record 3 itself was
    // deleted, -1 is written.
    int moved = -1;
    if (Records[size_t(def)].PageIndex != -1) {
        moved = 0;
        for (int i = 0; i < def; ++i)
            if (Records[size_t(i)].PageIndex != -1) ++moved;
    }
    if (moved != def) IniWriteInteger(ini, "Common", "TempIdx", moved);
}

void TfrmChooseTemp::done(int result) {
    // Every way of closing ends here, including Esc, which QDialog routes through reject(). A
    // dialog that was never shown has loaded nothing, so it must not save its empty lists.
    // Resetting the flag makes the next show load the data again.
    if (isVisible() || FShown) FormClose();
    FShown = false;
    QDialog::done(result);
}

// Returns the dialog's result and sets templateFile to the full path only on acceptance. With a
// Choose hook installed no dialog is created, and attach stays false.
int ChooseTemplate(std::string& templateFile, bool& attach, const std::string& siteTemplateFolder) {
    attach = false;
    if (TemplateDialogHooks().Choose) {
        InitTemplatePaths(siteTemplateFolder);
        return TemplateDialogHooks().Choose(TemplateCatalogueFolder(), templateFile);
    }
    TfrmChooseTemp dialog(siteTemplateFolder, QApplication::activeWindow());
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        // Records and the selection can still be read after exec(), because closing saves the data
        // without clearing it. Acceptance without a selected template counts as a cancel.
        const int rec = dialog.SelectedRecord();
        if (rec < 0) return QDialog::Rejected;
        templateFile = dialog.TemplateFolder + dialog.Records[size_t(rec)].FileName;
        attach = dialog.rbtnInherit->isChecked();
    }
    return result;
}

// ---- the properties dialog ----------------------------------------------------------------------

TfrmEditTempProp::TfrmEditTempProp(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEditTempProp");
    EditTitle = new QLineEdit(this);
    EditTitle->setObjectName("EditTitle");
    EditDesc = new QLineEdit(this);
    EditDesc->setObjectName("EditDesc");
    cmbPage = new QComboBox(this);
    cmbPage->setObjectName("cmbPage");
    cmbPage->setEditable(true);
    // A page name typed by the user is not added to the box's items; EditTemplateProps compares
    // the text with the known pages and decides whether it is new.
    cmbPage->setInsertPolicy(QComboBox::NoInsert);
    EditAuthor = new QLineEdit(this);
    EditAuthor->setObjectName("EditAuthor");
    EditPath = new QLineEdit(this);
    EditPath->setObjectName("EditPath");
    // Never visible: it only carries the record's file name through the dialog, and ApplyTo reads
    // it back.
    EditPath->hide();
    EditImage = new QLineEdit(this);
    EditImage->setObjectName("EditImage");
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(32, 32);
    btnChoosePicture = new TqxChoosePictureBitBtn(this);
    btnChoosePicture->setObjectName("btnChoosePicture");
    // The button works on the same field and preview label, so a picture can be typed or chosen.
    btnChoosePicture->Edit = EditImage;
    btnChoosePicture->Image = Image1;
    btnChoosePicture->Filter = "All (*.bmp; *.ico)|*.bmp; *.ico|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico";
    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(EditImage, &QLineEdit::textChanged, this, [this] { EditImageChange(); });

    auto* form = new QFormLayout;
    form->addRow("Title:", EditTitle);
    form->addRow("Description:", EditDesc);
    form->addRow("Page:", cmbPage);
    form->addRow("Author:", EditAuthor);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(EditImage, 1);
    imageRow->addWidget(btnChoosePicture);
    imageRow->addWidget(Image1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel("Select an image to represent this template(.ico; .bmp 16x16)", this));
    layout->addLayout(imageRow);
    layout->addWidget(EditPath);
    layout->addLayout(buttons);
}

void TfrmEditTempProp::EditImageChange() {
    const std::string name = ToStdString(EditImage->text());
    QIcon icon = LoadTemplateImage(name);
    // A name that does not load as given is tried again relative to the template folder, the way
    // the chooser resolves it. While a name is still incomplete neither attempt succeeds and the
    // preview is cleared.
    if (icon.isNull() && !name.empty() && !IsAbsolutePath(name)) icon = LoadTemplateImage(TemplateCatalogueFolder() + name);
    if (icon.isNull()) Image1->clear();
    else Image1->setPixmap(icon.pixmap(16, 16));
}

// Copies the text fields only. PageIndex is left to EditTemplateProps and ImageIndex to the
// chooser, which holds the icon list.
void TfrmEditTempProp::ApplyTo(TTemplateRecord& record) const {
    record.Title = ToStdString(EditTitle->text());
    record.Description = ToStdString(EditDesc->text());
    record.Author = ToStdString(EditAuthor->text());
    record.FileName = ToStdString(EditPath->text());
    record.ImageFile = ToStdString(EditImage->text());
}

// The checks apply only to acceptance, so Cancel always closes. Returning without calling
// QDialog::done keeps the dialog open with the user's input.
void TfrmEditTempProp::done(int result) {
    if (result == QDialog::Accepted && cmbPage->currentText().trimmed().isEmpty()) {
        ShowMessageDlg("Page caption is empty.", mtError, MsgDlgBtn(mbOK));
        cmbPage->setFocus();
        return;
    }
    if (result == QDialog::Accepted) {
        // told before anything is cut: the record keeps every character or is not changed
        TTemplateRecord candidate = Original ? *Original : TTemplateRecord();
        ApplyTo(candidate);
        std::string problem;
        if (!TemplateRecordFits(candidate, &problem)) {
            ShowMessageDlg(problem, mtError, MsgDlgBtn(mbOK));
            return;
        }
    }
    QDialog::done(result);
}

// Fills the dialog from the record and writes back only after acceptance. A non-empty newPage
// tells the caller to append that page; until then the record's PageIndex points one past the last
// page.
int EditTemplateProps(bool isNew, TTemplateRecord& record, std::string& newPage) {
    newPage.clear();
    TfrmEditTempProp dialog(QApplication::activeWindow());
    dialog.setWindowTitle(isNew ? "Add template" : "Edit template");
    std::vector<std::string> pages;
    // An open chooser may hold pages that were added, renamed or deleted but not yet saved;
    // numbers taken from the file would then not match its tree.
    if (TfrmChooseTemp* chooser = TfrmChooseTemp::Current()) pages = chooser->PageNames();
    else pages = LoadTemplatePages();
    for (const std::string& p : pages) dialog.cmbPage->addItem(ToQString(p));
    // A page number outside the list starts with an empty page field, and done() then insists on a
    // name before OK is accepted.
    if (record.PageIndex >= 0 && record.PageIndex < int(pages.size())) dialog.cmbPage->setCurrentIndex(record.PageIndex);
    else dialog.cmbPage->setEditText(QString());
    std::string title = record.Title;
    // Cuts the title at its first dot, so that a title taken from a file name loses its extension:
    // "page.inc.php" becomes "page".
    if (size_t dot = title.find('.'); dot != std::string::npos) title = Trim(title.substr(0, dot));
    dialog.EditTitle->setText(ToQString(title));
    dialog.EditDesc->setText(ToQString(record.Description));
    dialog.EditAuthor->setText(ToQString(record.Author));
    dialog.EditPath->setText(ToQString(record.FileName));
    dialog.EditImage->setText(ToQString(record.ImageFile));
    dialog.EditImageChange();
    const TTemplateRecord original = record;
    // Only a pointer is handed over, so the copy has to live until exec() returns; done() bases
    // its size check on it to include the fields the dialog does not show.
    dialog.Original = &original;
    const int result = dialog.exec();
    if (result != QDialog::Accepted) return result;
    const std::string page = ToStdString(dialog.cmbPage->currentText().trimmed());
    // The comparison is exact, including case. With pages A and B, typing "B" gives index 1 and no
    // new page, while "C" gives index 2 and newPage "C".
    const auto it = std::find(pages.begin(), pages.end(), page);
    if (it == pages.end()) {
        record.PageIndex = int(pages.size());
        newPage = page;
    } else {
        record.PageIndex = int(it - pages.begin());
    }
    dialog.ApplyTo(record);
    return result;
}

// Returns true once the record is in the catalogue. A Properties hook takes over the whole task,
// including the setup of the paths.
bool AddTemplateFromFile(const std::string& templateFile, const std::string& siteTemplateFolder) {
    if (TemplateDialogHooks().Properties) return TemplateDialogHooks().Properties(templateFile, siteTemplateFolder);
    InitTemplatePaths(siteTemplateFolder);
    TTemplateRecord record;
    record.Title = GetFileName(templateFile);
    // Only the name is stored, without its folder, because the chooser puts the template folder in
    // front of it.
    record.FileName = GetFileName(templateFile);
    record.PageIndex = 0;
    std::string newPage;
    if (EditTemplateProps(true, record, newPage) != QDialog::Accepted) return false;
    std::string error;
    if (!AppendTemplateRecord(record, &error)) {
        ReportWriteError("The template cannot be added to \"" + TempCtFileName() + "\".", error);
        return false;
    }
    // The page is added after the record, so a failed record leaves no unused page behind. If only
    // the page fails, this is reported but the result stays true, as the template has been added.
    if (!newPage.empty() && !AppendTemplatePage(newPage, &error))
        ReportWriteError("The page cannot be added to \"" + TempPagesFileName() + "\".", error);
    return true;
}

// ---- the page name dialog -----------------------------------------------------------------------

TfrmEditTempPage::TfrmEditTempPage(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEditTempPage");
    Edit = new QLineEdit(this);
    Edit->setObjectName("Edit");
    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Page name:", this));
    layout->addWidget(Edit);
    layout->addLayout(buttons);
}

// An empty result stands for both Cancel and a blank name; the chooser's add and rename actions
// then change nothing.
std::string EditTemplatePage(bool isAdd, const std::string& pageName) {
    TfrmEditTempPage dialog(QApplication::activeWindow());
    dialog.setWindowTitle(isAdd ? "Add Page" : "Rename Page");
    dialog.Edit->setText(ToQString(pageName));
    if (dialog.exec() != QDialog::Accepted) return std::string();
    return ToStdString(dialog.Edit->text().trimmed());
}

}  // namespace orvik
