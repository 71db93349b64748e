/*
 * Shows messages grouped by file: a combo picks the file and the frame shows its text.
 * TCustomMessagesFrame keeps the sorted combo, the file ids and the configuration menu; storing
 * and showing text are virtual calls that do nothing in it. TSynEditMsgFrame implements them with
 * a read-only editor and Store, a map of texts by file id. Messages enter through AddFileMessages,
 * which finds or adds the file, may switch to it and then calls AddText. CurrentFile and
 * CurrentFileId say whose text the editor holds; that text is read from the editor, the others
 * from Store.
 */
#include "widgets/messages/messages_frames.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

#include "codemodel/filetypes/file_types.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/active_project.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/process.h"
#include "foundation/tools/tool_config_files.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

// File ids: one counter for every group of the process.
std::atomic<int> GNextFileId{0};
// The suffix of the frames' component names.
std::atomic<int> GFrameNameCounter{0};

// The id travels with the combo item, because an item's index shifts when a file is inserted or
// removed before it.
constexpr int FileIdRole = Qt::UserRole + 1;

// Turns a mask into a name that a file can be created under: "tool*.json" becomes "tool.json".
std::string WithoutMaskChars(const std::string& names) {
    std::string plain;
    for (char c : names)
        if (c != '*' && c != '?') plain += c;
    return plain;
}

std::string ProfileFolder() { return IncludeTrailingPathDelimiter(GetUserProfileFolder()); }

// Lines of a text: none for an empty one; a final line break ends the last line.
int CountLines(const std::string& text) {
    if (text.empty()) return 0;
    // For "a\nb\n" there are two breaks, so 2 + 1, less one for the closing break, gives 2 lines.
    int n = int(std::count(text.begin(), text.end(), '\n')) + 1;
    if (text.back() == '\n') --n;
    return n;
}

// An empty string is blank too. The cast keeps bytes from 0x80 up, negative where char is signed,
// from counting as blanks.
bool IsBlankLine(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

// ---- TCustomMessagesFrame ---------------------------------------------------------------------------

TCustomMessagesFrame::TCustomMessagesFrame(QWidget* parent, const char* formName) : QWidget(parent) {
    // Many frames of one class live on one form: each name gets the next number.
    setObjectName(QString::fromLatin1(formName) + QString::number(++GFrameNameCounter));
    resize(344, 240);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    pnlTop->setFixedHeight(24);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    cmbGroup = new QComboBox(pnlTop);
    cmbGroup->setObjectName("cmbGroup");
    top->addWidget(cmbGroup, 1);
    ToolBar1 = new QToolBar(pnlTop);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedSize(39, 20);
    ToolBar1->setIconSize(QSize(16, 16));
    tbtnConfig = new QToolButton(ToolBar1);
    tbtnConfig->setObjectName("tbtnConfig");
    tbtnConfig->setIcon(QIcon::fromTheme("preferences-system", QIcon::fromTheme("document-properties")));
    tbtnConfig->setPopupMode(QToolButton::MenuButtonPopup);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    tbtnConfig->setMenu(PopupMenu1);
    ToolBar1->addWidget(tbtnConfig);
    top->addWidget(ToolBar1);
    ToolBar1->hide();
    layout->addWidget(pnlTop);
    // The activated signal comes from the user's choice only, not from setCurrentIndex, so
    // FindOrAddFile can move the combo without re-entering cmbGroupSelect.
    connect(cmbGroup, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { cmbGroupSelect(index); });
    connect(tbtnConfig, &QToolButton::clicked, tbtnConfig, &QToolButton::showMenu);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
}

TCustomMessagesFrame::~TCustomMessagesFrame() = default;

// The configuration is not owned; the weak pointer to its lifetime lets LiveConfigFile notice its
// end. Comparing with the live value means a new object at a dead one's address is not mistaken
// for the same tool.
void TCustomMessagesFrame::SetTool(TCustomConfigFile* config) {
    if (config == LiveConfigFile()) return;
    ConfigFile = config;
    FConfigLifetime = config ? config->Lifetime() : std::weak_ptr<const void>();
    // The tool bar takes its width from the combo while it shows.
    ToolBar1->setVisible(config != nullptr);
}

// Clears ConfigFile once its lifetime has expired. Go through this before using the raw pointer,
// which cannot tell by itself that its object is gone.
TCustomConfigFile* TCustomMessagesFrame::LiveConfigFile() {
    if (ConfigFile && FConfigLifetime.expired()) ConfigFile = nullptr;
    return ConfigFile;
}

void TCustomMessagesFrame::FileTypeChanged() {}

bool TCustomMessagesFrame::LineActivated(const std::vector<std::string>& lines, int lineIndex) {
    return LineHandler ? LineHandler(lines, lineIndex, CurrentFile) : false;
}

void TCustomMessagesFrame::SwitchFile(const std::string&, int) {}
int TCustomMessagesFrame::GetLineCount(const std::string&) { return 0; }
void TCustomMessagesFrame::AddText(const std::string&, const std::string&, int, int) {}
void TCustomMessagesFrame::ClearFileText(const std::string&, int, bool) {}
void TCustomMessagesFrame::ClearMessages() {}

std::string TCustomMessagesFrame::ComboFile(int index) const { return ToStdString(cmbGroup->itemText(index)); }
int TCustomMessagesFrame::ComboId(int index) const { return cmbGroup->itemData(index, FileIdRole).toInt(); }

std::vector<std::string> TCustomMessagesFrame::Files() const {
    std::vector<std::string> files;
    for (int i = 0; i < cmbGroup->count(); ++i) files.push_back(ComboFile(i));
    return files;
}

int TCustomMessagesFrame::FileCount() const { return cmbGroup->count(); }

// Found: FileId is the file's id. Absent: FileId -1, and with Create the file gets the next id and
// its sorted place (ComboIndex). With Select, when the file has an id or SelectIfAbsent, the combo
// shows ComboIndex and the frame switches to the file.
int TCustomMessagesFrame::FindOrAddFile(const std::string& fileName, bool select, int& comboIndex, int& fileId,
                                        bool create, bool selectIfAbsent) {
    const int n = cmbGroup->count();
    // The combo is sorted by the file-name comparison: a binary search finds the name or its place.
    int lo = 0, hi = n;
    // Adding b.js to a.js, c.js: mid 1 gives hi = 1, mid 0 gives lo = 1, so b.js belongs at 1.
    // This holds only while each insertion goes through the place found here.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareFileNames(ComboFile(mid), fileName) < 0) lo = mid + 1;
        else hi = mid;
    }
    const int found = lo < n && CompareFileNames(ComboFile(lo), fileName) == 0 ? lo : -1;
    comboIndex = found;
    fileId = found >= 0 ? ComboId(found) : -1;
    if (found < 0 && create) {
        // Ids start at 1, so they never meet the -1 that stands for no file.
        fileId = ++GNextFileId;
        cmbGroup->insertItem(lo, ToQString(fileName));
        cmbGroup->setItemData(lo, fileId, FileIdRole);
        comboIndex = lo;
    }
    if (select && (fileId != -1 || selectIfAbsent)) {
        cmbGroup->setCurrentIndex(comboIndex);
        SwitchToFile(fileName, fileId);
    }
    return found;
}

// Answers the file's id, not its place in the combo, or -1 when absent. It never adds a file, so
// it also serves as a plain lookup when select is false.
int TCustomMessagesFrame::FileIndex(const std::string& fileName, bool select, bool selectIfAbsent) {
    int comboIndex = -1, fileId = -1;
    FindOrAddFile(fileName, select, comboIndex, fileId, false, selectIfAbsent);
    return fileId;
}

void TCustomMessagesFrame::SwitchToFile(const std::string& fileName, int fileId) {
    // Selecting the shown file again leaves the editor and its text alone.
    if (fileId == CurrentFileId) return;
    // Has to run before the two fields change: TSynEditMsgFrame::SwitchFile uses CurrentFileId to
    // find where the outgoing text is saved.
    SwitchFile(fileName, fileId);
    CurrentFile = fileName;
    CurrentFileId = fileId;
}

void TCustomMessagesFrame::AddFileMessages(const std::string& text, const std::string& fileName, int reserved,
                                           bool replace, bool select) {
    (void)reserved;
    if (fileName.empty()) {
        // Text without a file goes to AddText with id -1, which TSynEditMsgFrame appends to
        // whatever the editor shows.
        AddText(text, fileName, -1, -1);
        return;
    }
    int comboIndex = -1, fileId = -1;
    const int found = FindOrAddFile(fileName, select, comboIndex, fileId, true, true);
    // Only a file that was already listed can have old text to replace. Its entry is kept, since
    // new text follows at once.
    if (found >= 0 && replace) ClearFileText(fileName, fileId, true);
    AddText(text, fileName, fileId, -1);
}

void TCustomMessagesFrame::RemoveFile(const std::string& fileName, bool keepEntry) {
    int comboIndex = -1, fileId = -1;
    if (FindOrAddFile(fileName, false, comboIndex, fileId, false, false) < 0) return;
    // Comes before CurrentFileId is reset, because ClearFileText compares with it to decide
    // whether the editor must be emptied.
    ClearFileText(fileName, fileId, keepEntry);
    if (keepEntry) return;
    if (comboIndex == cmbGroup->currentIndex()) {
        // Deselected before the removal; otherwise the combo would move on to a neighbouring entry
        // while the frame has no current file.
        cmbGroup->setCurrentIndex(-1);
        CurrentFile.clear();
        CurrentFileId = -1;
    }
    cmbGroup->removeItem(comboIndex);
}

void TCustomMessagesFrame::ClearFiles() {
    cmbGroup->clear();
    CurrentFile.clear();
    CurrentFileId = -1;
}

void TCustomMessagesFrame::SetFileType(uint8_t value) {
    if (value == FileType) return;
    // Set before the call, since overrides of FileTypeChanged read FileType to choose the look.
    FileType = value;
    FileTypeChanged();
}

void TCustomMessagesFrame::cmbGroupSelect(int index) {
    if (index < 0) return;
    FileIndex(ComboFile(index), true, false);
}

// ---- the configuration menu ---------------------------------------------------------------------------

void TCustomMessagesFrame::PopupMenu1Popup() {
    // Rebuilt at each opening, because the files present and the active project can change in
    // between.
    PopupMenu1->clear();
    if (!LiveConfigFile()) return;
    const std::string names = ConfigFile->FileName();
    const std::string plain = WithoutMaskChars(names);
    // The tag is captured by value: the connection outlives this function.
    auto add = [this](const std::string& caption, int tag, bool enabled = true) {
        QAction* a = PopupMenu1->addAction(ToQString(caption));
        a->setData(tag);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, tag] { ConfigMenuClick(tag); });
    };
    std::string found;
    // Puts the name in place of the first %s; a format without one is used as it is.
    auto fill = [](const char* fmt, const std::string& name) {
        std::string s = fmt;
        const size_t p = s.find("%s");
        if (p != std::string::npos) s.replace(p, 2, name);
        return s;
    };
    // Shows the real name of a file that matches the mask, or the mask without its wildcards when
    // there is none yet.
    add(fill(rs_config_user_edit,
             FindFirstFileInDir(names, ProfileFolder(), found) ? GetFileName(found) : plain),
        cmtEditUser);
    const std::string projectDir = ActiveProjectDir();
    if (projectDir.empty()) {
        // Without a project there is no folder to edit or create the file in.
        add(fill(rs_config_project_create, plain), cmtCreateProject, false);
    } else if (FindFirstFileInDir(names, IncludeTrailingPathDelimiter(projectDir), found)) {
        add(fill(rs_config_project_edit, GetFileName(found)), cmtEditProject);
    } else {
        add(fill(rs_config_project_create, plain), cmtCreateProject);
    }
    PopupMenu1->addSeparator();
    add(rs_hide, cmtHide);
    if (!ConfigFile->DocFile().empty()) {
        PopupMenu1->addSeparator();
        add(rs_documentation, cmtDocumentation);
    }
}

void TCustomMessagesFrame::ConfigMenuClick(int tag) {
    // Called for its effect: the configuration may have gone since the menu was filled, and then
    // ConfigFile becomes null for the checks below.
    LiveConfigFile();
    switch (tag) {
        case cmtEditUser:
            if (ConfigFile) EditConfigIn(ProfileFolder());
            break;
        case cmtEditProject:
        // Editing and creating share one path, as EditConfigIn opens an existing file and makes a
        // missing one.
        case cmtCreateProject:
            if (ConfigFile && !ActiveProjectDir().empty()) EditConfigIn(ActiveProjectDir());
            break;
        case cmtDocumentation:
            if (ConfigFile && !ConfigFile->DocFile().empty()) ShellOpen(ConfigFile->DocFile(), "", "", true);
            break;
        case cmtHide:
            if (OnHide) OnHide(this);
            break;
        default:
            break;
    }
}

// Opens the configuration file in the folder, creating it first if needed: from the user's file,
// else from the program's default, else empty. Answers the path handed to OnOpenFile, or an empty
// string when there is no live configuration or no folder.
std::string TCustomMessagesFrame::EditConfigIn(const std::string& folderIn) {
    if (!LiveConfigFile() || folderIn.empty()) return std::string();
    const std::string folder = IncludeTrailingPathDelimiter(folderIn);
    const std::string names = ConfigFile->FileName();
    const std::string plain = WithoutMaskChars(names);
    std::string target;
    if (!FindFirstFileInDir(names, folder, target) || !CheckFileExists(target)) {
        target = folder + plain;
        const std::string profile = ProfileFolder();
        const std::string userFile = profile + plain;
        bool copied = false;
        // When the target is the profile folder itself, the user's file would be its own source,
        // so this step is skipped. Both paths end in a delimiter, which makes them comparable.
        if (!IsSameFileName(folder, profile) && CheckFileExists(userFile))
            copied = CopyFileWithFlags(userFile, target, 0);
        if (!copied) copied = CopyFileWithFlags(GetProgramFolder() + "DefaultFiles/User/" + plain, target, 0);
        // Last resort, so that there is a file to open even without a template.
        if (!copied) CreateEmptyFile(target);
    }
    if (OnOpenFile) OnOpenFile(target);
    return target;
}

// ---- TSynEditMsgFrame ------------------------------------------------------------------------------------

TSynEditMsgFrame::TSynEditMsgFrame(QWidget* parent, const char* formName) : TCustomMessagesFrame(parent, formName) {
    EditorMenu = new QMenu(this);
    EditorMenu->setObjectName("EditorMenu");
    Editor = new TSourceEditor(this);
    Editor->setObjectName("Editor");
    Editor->setReadOnly(true);
    // The text is output only, so no undo history is gathered for it.
    Editor->Sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
    for (int m = 0; m < 5; ++m) Editor->setMarginWidth(m, 0);
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (!EditorMenu->isEmpty()) EditorMenu->popup(Editor->mapToGlobal(p));
    });
    connect(Editor, &QsciScintillaBase::SCN_DOUBLECLICK, this, [this](int, int line, int) { EditorDblClick(line); });
    layout()->addWidget(Editor);
}

TSynEditMsgFrame::~TSynEditMsgFrame() = default;

namespace {

// Scintilla's change notice of an insertion costs a conversion of the whole inserted text (for
// accessibility); nothing listens to the messages' read-only editor, so its inserts go without.
class TQuietInsert {
public:
    explicit TQuietInsert(TSourceEditor& editor)
        : FEditor(editor), FMask(editor.Sci(QsciScintillaBase::SCI_GETMODEVENTMASK)) {
        // Scintilla refuses changes to a read-only document, so this has to be lifted for the
        // insertion.
        FEditor.setReadOnly(false);
        FEditor.Sci(QsciScintillaBase::SCI_SETMODEVENTMASK, 0);
    }
    // Restores the saved event mask and the read-only state on every way out of the scope, an
    // exception included.
    ~TQuietInsert() {
        FEditor.Sci(QsciScintillaBase::SCI_SETMODEVENTMASK, FMask);
        FEditor.setReadOnly(true);
    }
    // A copy would restore the editor a second time, possibly in the middle of another insertion.
    TQuietInsert(const TQuietInsert&) = delete;
    TQuietInsert& operator=(const TQuietInsert&) = delete;

private:
    TSourceEditor& FEditor;
    long FMask;
};

}  // namespace

void TSynEditMsgFrame::SetEditorText(const std::string& text) {
    {
        // Scoped so that the editor is read-only again before the undo setting is applied.
        TQuietInsert quiet(*Editor);
        Editor->SetText(text);
    }
    Editor->Sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
}

void TSynEditMsgFrame::AppendEditorText(const std::string& text) {
    const long length = Editor->Sci(QsciScintillaBase::SCI_GETLENGTH);
    std::string piece;
    piece.reserve(text.size() + 1);
    // Starts the new piece on its own line without leaving a blank one: "a" then "b" gives "a\nb",
    // and "a\n" then "b" gives the same.
    if (length > 0 && char(Editor->Sci(QsciScintillaBase::SCI_GETCHARAT, length - 1)) != '\n') piece += '\n';
    piece += text;
    TQuietInsert quiet(*Editor);
    // Appended in place: the text already shown is neither copied nor laid out again.
    Editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(piece.size()), piece.c_str());
}

// Saves the outgoing text under the old id, then loads the new one. A file whose entry has been
// erased is not saved, so a removed file does not come back.
void TSynEditMsgFrame::SwitchFile(const std::string&, int fileId) {
    auto previous = Store.find(CurrentFileId);
    if (previous != Store.end()) previous->second = Editor->GetText();
    std::string& entry = Store[fileId];
    // The shown file's text lives in the editor; its entry only marks that it has one.
    SetEditorText(entry);
    entry.clear();
}

int TSynEditMsgFrame::GetLineCount(const std::string& fileName) {
    // The shown file's entry in Store is empty while it is shown, so its lines are counted in the
    // editor.
    if (!CurrentFile.empty() && IsSameFileName(fileName, CurrentFile))
        return CountLines(Editor->GetText());
    const int id = FileIndex(fileName, false, false);
    auto it = Store.find(id);
    // An unlisted file has 0 lines even if Store holds an entry under -1, which a switch to an
    // absent file creates.
    return id == -1 || it == Store.end() ? 0 : CountLines(it->second);
}

std::string TSynEditMsgFrame::FileText(const std::string& fileName) {
    // As in GetLineCount, the editor is the only holder of the shown file's text.
    if (!CurrentFile.empty() && IsSameFileName(fileName, CurrentFile)) return Editor->GetText();
    const int id = FileIndex(fileName, false, false);
    auto it = Store.find(id);
    return id == -1 || it == Store.end() ? std::string() : it->second;
}

void TSynEditMsgFrame::AddText(const std::string& text, const std::string& fileName, int fileId, int) {
    // While the type is still 0, each added text is tried for a known type, at most SniffCount
    // times. The first hit ends the search and sets the type, which lets FileTypeChanged adapt the
    // editor before the text arrives.
    if (SniffCount > 0 && FileType == 0) {
        const uint8_t type = DetectFileTypeByContent(text);
        if (type != 0) {
            SniffCount = 0;
            SetFileType(type);
        } else {
            --SniffCount;
        }
    }
    if (fileName.empty() || fileId == CurrentFileId) {
        AppendEditorText(text);
        return;
    }
    // A file that is not shown gathers its text here until SwitchFile moves it into the editor;
    // the entry is made on first use.
    std::string& stored = Store[fileId];
    if (!stored.empty()) stored += '\n';
    stored += text;
}

// With keepEntry the text goes but the entry stays, which for the shown file is the mark
// SwitchFile needs to save later text.
void TSynEditMsgFrame::ClearFileText(const std::string&, int fileId, bool keepEntry) {
    if (fileId == CurrentFileId) {
        SetEditorText(std::string());
        if (!keepEntry) Store.erase(fileId);
        return;
    }
    auto it = Store.find(fileId);
    if (it == Store.end()) return;
    if (keepEntry) it->second.clear();
    else Store.erase(it);
}

// Empties the texts only; the combo and the current file are reset by ClearFiles.
void TSynEditMsgFrame::ClearMessages() {
    SetEditorText(std::string());
    Store.clear();
}

// Splits the text into lines and hands them to LineActivated with the clicked line's index.
// Answers false when no line with content is found.
bool TSynEditMsgFrame::EditorDblClick(int line) {
    const std::string text = Editor->GetText();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(start, end - start);
        // Drops the carriage return of a CRLF break, so handlers see the bare line.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
        if (end == text.size()) break;
        start = end + 1;
    }
    if (line >= int(lines.size())) line = int(lines.size()) - 1;
    while (line >= 0 && IsBlankLine(lines[size_t(line)])) --line;
    if (line < 0) return false;
    return LineActivated(lines, line);
}

}  // namespace orvik
