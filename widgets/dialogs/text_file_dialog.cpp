// The memo dialog.
#include "widgets/dialogs/text_file_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "codemodel/valueeditors/value_dialogs.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

namespace {

// Indexed by the number DetectLineBreak returns, so the order must match its numbering.
const char* const kBreaks[] = {"\n", "\r\n", "\r"};

// Blanks and control characters off both ends.
std::string TrimControls(const std::string& s) {
    // The cast to unsigned char matters for UTF-8: bytes from 0x80 up would be negative as signed
    // char and be cut off as blanks. A text of blanks alone ends with b equal to e and gives an
    // empty string.
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= ' ') ++b;
    while (e > b && (unsigned char)s[e - 1] <= ' ') --e;
    return s.substr(b, e - b);
}

// Expects text with plain line feeds, as ToLineFeeds or the memo gives it: "a\nb" with "\r\n"
// becomes "a\r\nb". A "\r" already in the text would be kept and doubled.
std::string ReplaceLineFeeds(const std::string& text, const char* lineBreak) {
    if (std::string_view(lineBreak) == "\n") return text;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += lineBreak;
        else out += c;
    }
    return out;
}

std::string ToLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Skips the second half of a "\r\n" pair, so it counts as one break: "a\r\nb\rc"
            // becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// One record for the whole program; EditTextFileDialog overwrites it completely on each call.
TMemoOptions& MemoOptions() {
    static TMemoOptions options;
    return options;
}

TfrmMemo::TfrmMemo(QWidget* parent) : QDialog(parent) {
    setObjectName("frmMemo");
    setWindowTitle(QStringLiteral("Memo"));
    resize(535, 312);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1, 1);
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(47);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 11, 8, 11);
    btnAdd = new QPushButton(QStringLiteral("Add"), panel);
    btnAdd->setObjectName("btnAdd");
    btnOK = new QPushButton(QStringLiteral("OK"), panel);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panel);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* b : {btnAdd, btnOK, btnCancel}) {
        b->setFixedSize(75, 25);
        // Keeps Enter from pressing a button through the dialog's default-button handling.
        b->setAutoDefault(false);
    }
    row->addWidget(btnAdd);
    row->addStretch(1);
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    layout->addWidget(panel);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    // MemoDialog takes 1 as confirmed and any other code as cancelled.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TfrmMemo::btnAddClick() {
    if (!OnAdd) return;
    // OnAdd works on a copy of the text, and only a True answer puts it back; on False the memo is
    // left as it was, cursor and undo history included.
    std::string text = ToStdString(Memo1->toPlainText());
    if (OnAdd(text)) Memo1->setPlainText(ToQString(text));
}

bool MemoDialog(std::string& text, const TMemoOptions& options) {
    const TMemoOptions opts = options;  // the shared record may change while the dialog runs
    TfrmMemo form;
    const bool hasFile = !opts.FileName.empty();
    const bool fileExists = hasFile && CheckFileExists(opts.FileName);
    std::string encoding;
    int lineBreak = 0;
    if (fileExists) {
        const std::string content = LoadTextFileUTF8(encoding, opts.FileName, false);
        // The break style must be read from the raw content, before ToLineFeeds removes the
        // difference; it is needed again for saving.
        lineBreak = DetectLineBreak(content, 0);
        form.Memo1->setPlainText(ToQString(ToLineFeeds(content)));
    } else {
        form.Memo1->setPlainText(ToQString(text));
    }
    form.setWindowTitle(ToQString(opts.Caption));
    form.btnAdd->setVisible(opts.ShowAdd);
    form.OnAdd = opts.OnAdd;
    // Cancelling leaves before either the file or the caller's text is changed.
    if (form.exec() != 1) return false;
    std::string memo = ToStdString(form.Memo1->toPlainText());
    if (opts.SortLines) {
        TStringList work;
        work.SetTextStr(memo);
        work.Sort();
        std::string sorted;
        for (int i = 0; i < work.Count(); ++i) {
            if (i) sorted += '\n';
            sorted += work[i];
        }
        // The loop puts breaks only between lines, so a final one is added back if the memo had
        // it: "b\na\n" becomes "a\nb\n".
        if (!memo.empty() && memo.back() == '\n') sorted += '\n';
        memo = sorted;
        form.Memo1->setPlainText(ToQString(memo));
    }
    // An existing file is written even when the memo is now empty, so it can be emptied. A file
    // that does not exist is created only for text that is more than blanks; otherwise nothing is
    // written and the result is still True.
    if (fileExists || (hasFile && !TrimControls(memo).empty())) {
        // Still empty for a new file, as only loading passes it on to be filled.
        if (encoding.empty()) encoding = "utf8";
        // Written back with the file's own line breaks and encoding.
        if (!SaveTextFileUTF8(opts.FileName, ReplaceLineFeeds(memo, kBreaks[lineBreak]), encoding, true))
            return false;
        return true;
    }
    // With a file name the caller's text stays as it was, because the file holds the result.
    if (!hasFile) text = TrimControls(memo);
    return true;
}

bool EditTextFileDialog(const std::string& fileName, const std::string& caption) {
    TMemoOptions& options = MemoOptions();
    // Resets the shared record first, so an OnAdd handler or another setting from an earlier call
    // does not carry over.
    options = TMemoOptions();
    options.Caption = caption;
    options.FileName = fileName;
    options.ShowAdd = false;
    options.SortLines = true;
    std::string text;
    return MemoDialog(text, options);
}

void InstallMemoValueDialogs() {
    TValueDialogHooks& dialogs = ValueDialogHooks();
    dialogs.EditTextDialog = [](std::string& value) {
        // Uses options of its own and leaves the shared record alone; with no file name, the
        // edited text comes back trimmed in value.
        TMemoOptions options;
        return MemoDialog(value, options);
    };
    dialogs.EditTextFileDialog = &EditTextFileDialog;
}

// Leaves both hooks empty; whatever was set before InstallMemoValueDialogs is not put back.
void RemoveMemoValueDialogs() {
    TValueDialogHooks& dialogs = ValueDialogHooks();
    dialogs.EditTextDialog = nullptr;
    dialogs.EditTextFileDialog = nullptr;
}

}  // namespace orvik
