// The encoding dialog.
#include "documents/gui/encoding/encoding_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <memory>

#include "widgets/core/form_placement.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// After a conversion SelectEncoding looks the chosen name up among the entries of
// GetEncodingList(), so each name here has to exist there too; an unknown one would leave Encoding
// at "utf8".
const struct {
    const char* display;
    const char* name;
} kTargets[] = {
    {"UTF-8", "utf8"},
    {"UTF-8 With BOM", "utf8bom"},
    {"Unicode Little Endian", "ucs2le"},
    {"Unicode Big Endian", "ucs2be"},
};

// The mark is kept out of RawText and put in front only when the file is written. Plain "utf8" and
// the encodings not named here get none.
std::string BomOf(const std::string& encoding) {
    if (encoding == "utf8bom") return "\xEF\xBB\xBF";
    if (encoding == "ucs2le") return "\xFF\xFE";
    if (encoding == "ucs2be") return "\xFE\xFF";
    return std::string();
}

// True for both "utf8" and "utf8bom", whose text bytes are the same. A shorter or empty name
// simply compares unequal.
bool StartsWithUtf8(const std::string& s) { return s.compare(0, 4, "utf8") == 0; }

const int kDesignEditorHeight = 200;

}  // namespace

TfrmEncoding::TfrmEncoding(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEncoding");
    setWindowTitle(tr("Encoding"));
    resize(560, 460);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(Splitter1);
    lst1 = new QListWidget(top);
    lst1->setObjectName("lst1");
    Panel1 = new QWidget(top);
    lst2 = new QListWidget(Panel1);
    lst2->setObjectName("lst2");
    btnConvert = new QPushButton(tr("Convert To"), Panel1);
    btnConvert->setObjectName("btnConvert");
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(lst2);
    panelLayout->addWidget(btnConvert);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(lst1, 1);
    topLayout->addWidget(Panel1);
    pnlEditor = new QWidget(Splitter1);
    pnlEditor->setObjectName("pnlEditor");
    Splitter1->addWidget(top);
    Splitter1->addWidget(pnlEditor);
    Preview = CreateEditorControl(pnlEditor, alClient, true);

    btnOK = new QPushButton(tr("&OK"), this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Splitter1, 1);
    layout->addLayout(buttons);

    connect(lst1, &QListWidget::currentRowChanged, this, [this](int) { lst1SelectionChange(); });
    connect(btnConvert, &QPushButton::clicked, this, [this] { btnConvertClick(); });
    // ShowEncodingDialog takes 1 alone as success. Cancel's 2 and the 0 that Qt returns for Escape
    // both count as cancelled.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (btnOKClick()) done(1);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

    // FormCreate
    int editorHeight = kDesignEditorHeight;
    // Settings that cannot be read are logged and the dialog opens with its default sizes.
    try {
        if (auto ini = GetCachedIniFile(GetVendorCommonIniFileName(), 300)) {
            auto locked = ini->LockIni();
            LoadFormPlacement(locked.get(), this);
            editorHeight = locked->ReadInteger(objectName().toStdString(), "pnl2h", kDesignEditorHeight);
            ini->UnlockIni();
        }
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    // The list part asks for at least 80 pixels. A height of 460 with an editor of 200 gives 260
    // and 200; a stored editor height of 420 would leave 40, so 80 is asked for and the splitter
    // scales the two to fit.
    Splitter1->setSizes({std::max(80, height() - editorHeight), editorHeight});
    // The rows of lst1 follow the order of FEntries, and the row number serves as the index into
    // it; sorting or filtering the list alone would break that.
    FEntries = GetEncodingList();
    for (const auto& e : FEntries) lst1->addItem(QString::fromStdString(e.DisplayName));
}

// Saves the window's placement and the editor's height after OK and Cancel alike. Exceptions stop
// here, since one leaving a destructor would end the program.
TfrmEncoding::~TfrmEncoding() {
    try {
        if (auto ini = GetCachedIniFile(GetVendorCommonIniFileName(), 300)) {
            auto locked = ini->LockIni();
            SaveFormPlacement(locked.get(), this);
            const QList<int> sizes = Splitter1->sizes();
            if (sizes.size() == 2) locked->WriteInteger(objectName().toStdString(), "pnl2h", sizes[1]);
            ini->UnlockIni();
        }
    } catch (const std::exception& e) {
        LogError(e.what());
    }
}

void TfrmEncoding::SelectEncoding(const std::string& name) {
    Encoding = "utf8";
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].Name != name) continue;
        Encoding = name;
        // The list signals only a change of row. When the wanted row is already current, the
        // handler is called directly so that the preview still follows a changed RawText.
        if (lst1->currentRow() == int(i))
            lst1SelectionChange();
        else
            lst1->setCurrentRow(int(i));
        return;
    }
}

void TfrmEncoding::lst1SelectionChange() {
    const int row = lst1->currentRow();
    if (row < 0 || row >= int(FEntries.size())) return;
    if (Preview->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) > 0)
        TopLine = int(Preview->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    Encoding = FEntries[size_t(row)].Name;
    // ShownText is meant to be UTF-8 whatever the file holds. If the conversion fails, the raw
    // bytes are shown instead, and RawText is untouched either way.
    if (StartsWithUtf8(Encoding))
        ShownText = RawText;
    else if (!ConvertToUTF8(Encoding, RawText, ShownText))
        ShownText = RawText;
    Preview->SetText(ShownText);
    Preview->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, (unsigned long)TopLine);
    FillTargets(Encoding);
}

// TargetNames is filled in step with lst2, so a row of the list gives the name at the same index.
// For "utf8" three targets remain; an encoding outside kTargets gets all four.
void TfrmEncoding::FillTargets(const std::string& encoding) {
    lst2->clear();
    TargetNames.clear();
    for (const auto& t : kTargets) {
        if (encoding == t.name) continue;
        lst2->addItem(QString::fromStdString(t.display));
        TargetNames.push_back(t.name);
    }
    if (lst2->count() > 0) lst2->setCurrentRow(0);
}

// Converts in memory only; the file changes when OK is pressed. The source is ShownText, the text
// as decoded through the selected encoding.
void TfrmEncoding::btnConvertClick() {
    const int row = lst2->currentRow();
    if (row < 0 || row >= int(TargetNames.size())) return;
    const std::string target = TargetNames[size_t(row)];
    if (StartsWithUtf8(target)) {
        RawText = ShownText;
    } else {
        // The result goes to a local string first, so that a failed conversion leaves RawText and
        // the selection as they were.
        std::string bytes;
        if (!ConvertFromUTF8(target, ShownText, bytes)) return;
        RawText = std::move(bytes);
    }
    // Has to come after RawText is replaced, because selecting the entry decodes RawText again
    // under the new name.
    SelectEncoding(target);
}

// Without a conversion, choosing another entry changes only how the bytes are read: RawText is
// written as loaded, with the mark that belongs to the chosen encoding.
bool TfrmEncoding::btnOKClick() {
    const std::string text = EnsurePrefix(RawText, BomOf(Encoding));
    // A failed write is shown and the dialog stays: the caller must not take the new encoding.
    return SaveTextFile(FileName, text, true);
}

bool ShowEncodingDialog(std::string& encoding, const std::string& fileName, int topLine) {
    auto dlg = std::make_unique<TfrmEncoding>();
    // The fields are set before SelectEncoding, which fills the preview from RawText and scrolls
    // it to TopLine. The caller's encoding is assigned only after OK, so a cancelled dialog leaves
    // it unchanged.
    dlg->FileName = fileName;
    dlg->TopLine = topLine;
    dlg->RawText = StripBOM(encoding, LoadTextFile(fileName));
    dlg->SelectEncoding(encoding);
    const bool ok = dlg->exec() == 1;
    if (ok) encoding = dlg->Encoding;
    return ok;
}

}  // namespace orvik
