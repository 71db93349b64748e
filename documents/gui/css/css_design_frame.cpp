/*
 * Builds the CSS designer, with a property tree on the left and an HTML preview above an editor
 * panel on the right. The tree is served by a property manager that Initialize creates once, after
 * the editor is known; until then Manager is null. Changes of preview file or of the frame's own
 * editor end in RefreshPreview, which shows the chosen file or a sample page written to TempFile,
 * while a new selector is only reported to the owner. Navigated, shared by these paths, decides
 * between loading a page and reloading it. SaveSettings writes nothing until LoadSettings has
 * named a section.
 */
#include "documents/gui/css/css_design_frame.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSplitter>
#include <QAbstractItemView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "documents/browsers/script_debugger_switches.h"
#include "documents/gui/css/css_prop_manager.h"
#include "documents/gui/design/design_view.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/highlighters/css_highlighter.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/text/url_text.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/markup/css_scanner.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/controls/history_combo.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {
constexpr uint8_t kCssHighlighterKind = 9;
}

// Only the text before the first comma counts, and blanks separate the parts. "div#main p.note, a"
// gives {div, main, 1} and {p, note, 2}; the "a" is dropped. A '#' is looked for before a '.', and
// a word with neither loses its pseudo-class, so "a:hover" gives the tag "a". ".note" leaves Tag
// empty, which BuildPreviewPage turns into a div.
TSelectorRecArray ParseSelector(const std::string& selector) {
    TSelectorRecArray parts;
    const std::string first = selector.substr(0, selector.find(','));
    for (const std::string& raw : SplitToArray(first, ' ', true)) {
        const std::string word = Trim(raw);
        if (word.empty()) continue;
        TSelectorRec r;
        if (const size_t hash = word.find('#'); hash != std::string::npos) {
            r.Kind = 1;
            r.Name = word.substr(hash + 1);
            r.Tag = word.substr(0, hash);
        } else if (const size_t dot = word.find('.'); dot != std::string::npos) {
            r.Kind = 2;
            r.Name = word.substr(dot + 1);
            r.Tag = word.substr(0, dot);
        } else {
            r.Tag = word.substr(0, word.find(':'));
        }
        parts.push_back(std::move(r));
    }
    return parts;
}

TCssDesignFrame::TCssDesignFrame(QWidget* owner, TSourceEditor* editor) : QWidget(owner) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    row->addWidget(Splitter1);
    Panel2 = new QWidget(Splitter1);
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    fmeProp = new TTVPropFrame(Panel2);
    fmeProp->setObjectName("fmeProp");
    left->addWidget(fmeProp);
    fmeProp->tv1->header()->resizeSection(0, 130);
    fmeProp->tv1->header()->resizeSection(1, 97);
    // The item's index is the level number handed to dmHtml(), so the order matters. The items are
    // added before the change signal is connected below, because the first item added to an empty
    // combo box becomes current and would otherwise call the level handler.
    for (const char* level : {"CSS 1", "CSS 2", "CSS 2.1"}) fmeProp->cmb1->addItem(level);

    Panel1 = new QWidget(Splitter1);
    auto* right = new QVBoxLayout(Panel1);
    right->setContentsMargins(0, 0, 0, 0);
    Panel3 = new QWidget(Panel1);
    auto* top = new QHBoxLayout(Panel3);
    top->setContentsMargins(0, 0, 0, 0);
    cmbWBfiles = new TqxComboBox(Panel3);
    cmbWBfiles->setObjectName("cmbWBfiles");
    btnWBFiles = new TqxChooseFileBitBtn(Panel3);
    btnWBFiles->Filter = "HTML files (*.htm;*.html)|*.htm;*.html|All files (*.*)|*.*";
    btnWBFiles->IsAddToListAfterClick = true;
    top->addWidget(cmbWBfiles, 1);
    top->addWidget(btnWBFiles);
    right->addWidget(Panel3);
    Splitter2 = new QSplitter(Qt::Vertical, Panel1);
    right->addWidget(Splitter2, 1);
    pnlBrowser = new QWidget(Splitter2);
    auto* browserBox = new QVBoxLayout(pnlBrowser);
    browserBox->setContentsMargins(0, 0, 0, 0);
    pnlEditor = new QWidget(Splitter2);
    auto* editorBox = new QVBoxLayout(pnlEditor);
    editorBox->setContentsMargins(0, 0, 0, 0);

    CreateTempFile(TempFile, this, ".html");
    Browser = new TDesignView(pnlBrowser);
    browserBox->addWidget(Browser);
    // No context menu of the browser's own.
    Browser->ContextMenuHook = [](const QPoint&) {};

    fmeProp->tv1->OnFocusChanged = [this](TPropTreeNode* n, int c) { tv1FocusChanged(n, c); };
    connect(fmeProp->cmb1, &QComboBox::currentIndexChanged, this, [this] { fmePropcmb1Change(); });
    connect(cmbWBfiles, &QComboBox::activated, this, [this] { cmbWBfilesSelect(); });
    cmbWBfiles->installEventFilter(this);
    btnWBFiles->OnAfterDialogExec = [this](TqxCustomFileBitBtn*) { btnWBFilesAfterDialogExec(); };
    // Comes last because an editor made here is placed in pnlEditor's layout, which has to exist
    // by now.
    SetEditor(editor);
}

TCssDesignFrame::~TCssDesignFrame() {
    fmeProp->SetManager(nullptr);
    if (!TempFile.empty()) DeleteFileMsg(TempFile);
    // The child widgets are still alive here, as the base class deletes them later, so their sizes
    // and the file history can be read.
    SaveSettings();
    if (Editor) Editor->removeEventFilter(this);
}

// Takes the given editor, or makes one in pnlEditor when it is null. Only an editor made here has
// its text changes connected to the preview; for a shared one the owner has to ask for the
// refresh.
void TCssDesignFrame::SetEditor(TSourceEditor* editor) {
    if (Editor) Editor->removeEventFilter(this);
    if (editor) {
        Editor = editor;
        FOwnEditor = false;
    } else {
        Editor = new TSourceEditor(pnlEditor);
        pnlEditor->layout()->addWidget(Editor);
        FOwnEditor = true;
        InstallEditorHighlighter(*Editor, TSynCssSyn::StaticClass(), kCssHighlighterKind);
        connect(Editor, &TSourceEditor::textChanged, this, [this] { fmeWBseChange(Editor->hasFocus()); });
    }
    // Ctrl and a click on a property name is the editor's link.
    Editor->viewport()->installEventFilter(this);
    // The call from the constructor finds no manager yet; Initialize hands it the editor later.
    // After that a change of editor must be passed on here, or property edits would go on using
    // the previous one.
    if (Manager) Manager->Editor = Editor;
}

bool TCssDesignFrame::event(QEvent* e) {
    // A parent passed to the constructor is set while the base class is still being built, when
    // this override cannot be reached, so in that case the owner has to call Initialize itself.
    if (e->type() == QEvent::ParentChange && parentWidget()) Initialize();
    return QWidget::event(e);
}

void TCssDesignFrame::Initialize() {
    if (Initialized) return;
    Initialized = true;
    btnWBFiles->Combo = cmbWBfiles;
    Manager = std::make_shared<TCssTVPropManager>(fmeProp, Editor);
    fmeProp->SetManager(Manager);
    // Showing the current level is not a choice by the user, so the level handler is kept quiet
    // and the tree is filled once, by the call below.
    const QSignalBlocker block(fmeProp->cmb1);
    fmeProp->cmb1->setCurrentIndex(dmHtml().CssLevel());
    Manager->Fill(true);
}

// ---- preview ----

std::string TCssDesignFrame::BuildPreviewPage() const {
    std::string body = SampleBody;
    if (body.empty()) {
        // Works from the innermost part outwards and hands each step the html made so far. For
        // "div#main p.note" the p sample with class=note is made first, then the div with id=main
        // receives it as its body. With no parts the body stays empty. SetSelector does not update
        // SelectorParts, so the owner must keep the two in step.
        for (size_t i = SelectorParts.size(); i-- > 0;) {
            const TSelectorRec& part = SelectorParts[i];
            std::string attrs;
            if (part.Kind == 1) attrs = "id=" + part.Name;
            if (part.Kind == 2) attrs = "class=" + part.Name;
            std::string html;
            dmHtml().GetTagSampleHtml(part.Tag.empty() ? "div" : part.Tag, attrs, body, html);
            body = html;
        }
    }
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" + LinkTag +
           "</head><body>" + body + "</body></html>";
}

void TCssDesignFrame::RefreshPreview() {
    // Runs before anything is read, so a LinkTag, SampleBody or PreviewFile set by the callback
    // already counts for this refresh.
    if (OnBeforePreview) OnBeforePreview(this);
    std::string page = PreviewFile;
    if (PreviewFile.empty()) {
        WriteFileAtomic(TempFile, BuildPreviewPage());
        page = TempFile;
    }
    // A missing file leaves the browser showing what it had, but the property tree is refreshed
    // all the same.
    if (CheckFileExists(page)) {
        // Paired with the restore below; a return added between the two would leave the switch
        // changed.
        SwitchIEScriptDebugger(false);
        // Reload fetches the address loaded before, so any code that changes which page is to be
        // shown must clear Navigated first, or the old page would stay.
        if (Navigated) {
            Browser->Browser()->Reload();
        } else {
            Browser->Browser()->Navigate(FileNameToURL(page));
            Navigated = true;
        }
        RestoreIEScriptDebugger();
    }
    fmeProp->Refresh();
}

// Does not redraw the preview. The new text is stored before the callback runs, so the owner can
// read Selector there.
void TCssDesignFrame::SetSelector(const std::string& selector) {
    const std::string s = Trim(selector);
    if (SameTextUTF8(s, Selector)) return;
    Selector = s;
    if (OnSelectorChange) OnSelectorChange(this);
}

// The callback gets the name by reference and may replace it; the replaced name is what is kept.
// An empty result brings back the generated page. The refresh is requested with false because true
// could enter the branch of fmeWBseChange that clears PreviewFile again.
void TCssDesignFrame::SetPreviewFile(const std::string& fileName) {
    if (IsSameFileName(fileName, PreviewFile)) return;
    Navigated = false;
    std::string name = fileName;
    if (OnPreviewFileChange) OnPreviewFileChange(this, name);
    PreviewFile = name;
    // The editor's change refreshes the preview.
    fmeWBseChange(false);
}

// Takes comma-separated node ids. Category nodes carry the negated group number, so "-1,-3" opens
// "Color and background" and "Box", while positive ids open properties that have children.
void TCssDesignFrame::ExpandNodes(const std::string& idsText) {
    std::vector<int> ids;
    for (const std::string& part : SplitToArray(idsText, ',', true)) ids.push_back(std::atoi(part.c_str()));
    fmeProp->tv1->ForEach([&](TPropTreeNode* n) {
        if (std::find(ids.begin(), ids.end(), n->Data.PropId) != ids.end()) fmeProp->tv1->SetExpanded(n, true);
    });
}

// ---- own editor, links and the tree ----

void TCssDesignFrame::fmeWBseChange(bool fromFocusedControl) {
    // Lets the preview follow what the user types in the frame's own editor. From a first line "h1
    // { color: red }" the selector "h1" is taken, and it is accepted only if dmHtml() can locate
    // it as a tag. The preview file is then dropped so that the sample page is shown. Without
    // focus, as when the text is set by code, the selector stays.
    if (fromFocusedControl && FollowEditor && FOwnEditor && Editor->LineCount() > 0) {
        const std::string line = Editor->GetLineText(0);
        const std::string selector = Trim(line.substr(0, line.find('{')));
        if (!selector.empty() && !SameTextUTF8(selector, Selector) && dmHtml().LocateTag(selector)) {
            SetSelector(selector);
            PreviewFile.clear();
            Navigated = false;
        }
    }
    RefreshPreview();
}

bool TCssDesignFrame::IsLinkAt(int pos) {
    // A negative position means the mouse was not close to any character.
    if (!Editor || pos < 0) return false;
    TCssParser css;
    const std::string text = Editor->GetText();
    return css.GetContextAtPos(text, size_t(pos)) && css.CssKind == ckPropName;
}

void TCssDesignFrame::ClickLinkAt(int pos) {
    if (!Editor || pos < 0) return;
    TCssParser css;
    const std::string text = Editor->GetText();
    if (!css.GetContextAtPos(text, size_t(pos)) || css.CssKind != ckPropName) return;
    TPropTreeNode* hit = nullptr;
    fmeProp->tv1->ForEach([&](TPropTreeNode* n) {
        // Categories have ids of zero or less, so the test skips them. A property can also occur
        // as a child of another one; the first match in tree order wins.
        if (!hit && n->Data.PropId > 0 && SameTextUTF8(n->Data.Name, css.PropName)) hit = n;
    });
    if (!hit) return;
    // The parent is opened first so that the focused node can be seen; the invisible root is not a
    // node to open.
    if (hit->Parent && hit->Parent != fmeProp->tv1->Root()) fmeProp->tv1->SetExpanded(hit->Parent, true);
    fmeProp->tv1->clearSelection();
    fmeProp->tv1->SetFocusedNode(hit, 0);
    fmeProp->tv1->setFocus();
}

void TCssDesignFrame::tv1FocusChanged(TPropTreeNode* node, int column) {
    fmeProp->tv1FocusChanged(node, column);
    // Puts the caret at the start of the property's value in the sheet. Nodes without a positive
    // ValueStart leave it where it is; no value can begin at 0, since a selector and a brace come
    // before it.
    if (node && node->Data.ValueStart > 0 && Editor) Editor->SetCaretPos(int(node->Data.ValueStart));
}

void TCssDesignFrame::fmePropcmb1Change() {
    const int level = fmeProp->cmb1->currentIndex();
    // An index of -1 means no choice, and an unchanged level would only rebuild the same tree.
    if (level < 0 || level == dmHtml().CssLevel()) return;
    dmHtml().SetCssLevel(level);
    // Fill makes new nodes that carry no values, so the refresh has to follow it.
    if (Manager) Manager->Fill(true);
    fmeProp->Refresh();
}

void TCssDesignFrame::btnWBFilesAfterDialogExec() { SetPreviewFile(btnWBFiles->FileName); }

void TCssDesignFrame::cmbWBfilesSelect() { SetPreviewFile(cmbWBfiles->Text()); }

bool TCssDesignFrame::cmbWBfilesEnter(Qt::KeyboardModifiers modifiers) {
    const std::string text = cmbWBfiles->Text();
    // Only a plain Enter on an existing file adds to the history; with Shift, Ctrl or Alt the file
    // is just previewed. The keypad's Enter counts as plain, since its own modifier is not tested.
    if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && CheckFileExists(text))
        cmbWBfiles->AddTextToHistory();
    SetPreviewFile(text);
    return true;
}

bool TCssDesignFrame::eventFilter(QObject* watched, QEvent* e) {
    if (watched == cmbWBfiles && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // While the drop-down list is open, Enter is left to the combo box, which uses it to pick
        // the item.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !cmbWBfiles->view()->isVisible())
            return cmbWBfilesEnter(k->modifiers());
    }
    // A shared editor's links are the designer's only while the designer is shown.
    if (Editor && watched == Editor->viewport() && e->type() == QEvent::MouseButtonPress && (FOwnEditor || isVisible())) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->modifiers() & Qt::ControlModifier) {
            const int pos = int(Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE,
                                                      (unsigned long)m->position().x(), long(m->position().y())));
            if (IsLinkAt(pos)) {
                ClickLinkAt(pos);
                // Consumes the press so that the editor does not also act on it; a Ctrl click
                // anywhere else goes through as usual.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- settings ----

void TCssDesignFrame::LoadSettings(const std::string& section, bool noFileList) {
    // Remembered even if the settings file cannot be had now, because SaveSettings works from
    // these two fields.
    SettingsSection = section;
    NoFileList = noFileList;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300);
    if (!ini) return;
    if (!noFileList) {
        TStringListUTF8 files;
        files.SetCommaText(ini->ReadString(section, "wbfiles", ""));
        std::vector<std::string> items;
        for (int i = 0; i < files.Count(); ++i) items.push_back(files[i]);
        cmbWBfiles->SetHistoryItems(items);
        cmbWBfiles->Modified = false;
    }
    const int index = ini->ReadInteger(section, "FileIdx", -1);
    // A saved index beyond the restored list selects nothing: with three files, 5 becomes -1.
    cmbWBfiles->setCurrentIndex(index < cmbWBfiles->count() ? index : -1);
    // Setting the index from code does not send the activated signal, so PreviewFile is assigned
    // here. Nothing is drawn yet; the next RefreshPreview shows the file.
    if (index >= 0 && index < cmbWBfiles->count()) PreviewFile = cmbWBfiles->Text();
    QList<int> widths = Splitter1->sizes();
    if (widths.size() == 2) {
        // The total is kept and only the split moves: sizes of 300 and 700 with a saved 250 become
        // 250 and 750. A saved width above the total leaves 0 for the right side.
        const int total = widths[0] + widths[1];
        widths[0] = ini->ReadInteger(section, "Panel2W", widths[0]);
        widths[1] = std::max(0, total - widths[0]);
        Splitter1->setSizes(widths);
    }
    QList<int> heights = Splitter2->sizes();
    if (heights.size() == 2) {
        const int total = heights[0] + heights[1];
        // Here the lower pane, the editor's, is the saved one, and the preview gets the rest.
        heights[1] = ini->ReadInteger(section, "se1H", heights[1]);
        heights[0] = std::max(0, total - heights[1]);
        Splitter2->setSizes(heights);
    }
    fmeProp->tv1->header()->resizeSection(0, ini->ReadInteger(section, "Col0W", 200));
    fmeProp->tv1->header()->resizeSection(1, ini->ReadInteger(section, "Col1W", 150));
}

void TCssDesignFrame::SaveSettings() {
    if (SettingsSection.empty()) return;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300);
    if (!ini) return;
    const std::string& s = SettingsSection;
    if (!NoFileList) {
        TStringListUTF8 files;
        for (const std::string& f : cmbWBfiles->HistoryItems()) files.Add(f);
        // The list's own comma text may contain quoted items; this outer pair encloses the whole
        // value.
        ini->WriteString(s, "wbfiles", "\"" + files.GetCommaText() + "\"");
    }
    ini->WriteInteger(s, "FileIdx", cmbWBfiles->currentIndex());
    ini->WriteInteger(s, "Panel2W", Panel2->width());
    ini->WriteInteger(s, "se1H", pnlEditor->height());
    ini->WriteInteger(s, "Col0W", fmeProp->tv1->header()->sectionSize(0));
    ini->WriteInteger(s, "Col1W", fmeProp->tv1->header()->sectionSize(1));
    ini->UpdateFile();
}

}  // namespace orvik
