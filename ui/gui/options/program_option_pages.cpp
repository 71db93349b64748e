/*
 * Builds the Highlighters, Editor, Code Completion and Help option pages and the two hosts that
 * run them: TProgramOptionsPages, which drives the pages itself, and TfrmOpts, which adds them to
 * the tabbed dialog. The first two pages edit one shared state: working highlighters, the selected
 * one, editor colours, modified flags and a single preview editor that moves between them. Loading
 * fills the controls from the settings files or live objects, and saving writes them back. The
 * host then tells the main window what changed and clears the flags. The state must outlive the
 * pages, which keep references to it.
 */
#include "ui/gui/options/program_option_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/startup/shared_paths.h"
#include "documents/browsers/installed_browsers.h"
#include "documents/frames/main_form.h"
#include "documents/frames/main_form_messages.h"
#include "documents/gui/browsers/browsers_menu.h"
#include "editor/completion/completion_settings.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/settings/editor_settings.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/ini_batch_highlighters.h"
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/lua_highlighter.h"
#include "editor/highlighters/perl_shell_highlighters.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/plain_text.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/tcl_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/highlighters/xml_highlighter.h"
#include "editor/highlighters/yaml_highlighter.h"
#include "editor/choice/highlighter_choice.h"
#include "foundation/core/helpers.h"
#include "libmodels/markup/dm_html.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "platform/synedit/custom_highlighter.h"
#include "platform/synedit/highlighter_class.h"
#include "ui/gui/options/app_env_frame.h"
#include "ui/gui/options/code_tools_frame.h"
#include "ui/help/help_locations.h"
#include "ui/options/program_options.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/controls/color_box.h"
#include "widgets/controls/font_boxes.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

constexpr int kIniLife = 300;

// The vendor's common settings file, locked for a series of reads or writes.
class TCommonIniLock {
public:
    TCommonIniLock() : FFile(GetCachedIniFile(GetVendorCommonIniFileName(), kIniLife)) { FIni = FFile->LockIni(); }
    // The inner interface is let go before the unlock, so no reference to the locked contents
    // outlives the lock.
    ~TCommonIniLock() {
        FIni = nullptr;
        FFile->UnlockIni();
    }
    // The reference is valid only while this lock object lives, so callers must not keep it past
    // their block.
    IFPIniFileUTF8& Ini() { return *FIni; }

private:
    IPtr<IFPThreadIniFileUTF8> FFile;
    IPtr<IFPIniFileUTF8> FIni;
};

// Accepts an optional sign followed by decimal digits, or by "$" or "0x" and hex digits, with
// blanks around it ignored. "-12" and "0x1F" pass; "12px", "0x" and an empty text do not.
bool IsIntegerText(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // The length test comes first so that t[i + 1] stays inside the text even when a sign has
    // moved i to 1.
    if (t.size() > 2 && (t[i] == '$' || (t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')))) {
        i += t[i] == '$' ? 1 : 2;
        // Reached with nothing left for a sign and a bare prefix: "-0x" has three characters and i
        // becomes 3, so it is refused instead of passing as an empty run of digits.
        if (i >= t.size()) return false;
        return std::all_of(t.begin() + long(i), t.end(), [](char c) { return std::isxdigit(uint8_t(c)) != 0; });
    }
    if (i >= t.size()) return false;
    return std::all_of(t.begin() + long(i), t.end(), [](char c) { return std::isdigit(uint8_t(c)) != 0; });
}

// The attributes' store over "hl.ini": values that are not numbers are noted, and on writing the
// keys noted keep their stored text unless their attribute was changed here.
class TCheckedStore : public TSynSettingsStore {
public:
    // Both pointers may be null. Without a list, bad values are not noted; without a set of
    // changed names, every write goes through.
    TCheckedStore(IFPIniFileUTF8& ini, std::vector<std::string>* malformed, const std::set<std::string>* changed)
        : FIni(ini), FMalformed(malformed), FChanged(changed) {}
    bool ValueExists(const std::string& section, const std::string& key) override {
        return FIni.ValueExists(section, key);
    }
    int ReadInteger(const std::string& section, const std::string& key, int def) override {
        const std::string text = FIni.ReadString(section, key, "");
        // An absent or empty value is not reported as malformed; it goes on to ReadInteger with
        // the caller's default. Only text that is present and is no number is noted, as
        // "section/key", and answered with the default.
        if (!text.empty() && !IsIntegerText(text)) {
            if (FMalformed) FMalformed->push_back(section + "/" + key);
            return def;
        }
        return FIni.ReadInteger(section, key, def);
    }
    void WriteInteger(const std::string& section, const std::string& key, int value) override {
        // The changed set holds stored names of attributes and is compared with the section. A
        // noted key is therefore skipped while its attribute is untouched, because the value held
        // in memory is just the default that ReadInteger gave for it. Once the user has edited the
        // attribute, the new number replaces the bad text.
        if (FMalformed && FChanged && !FChanged->count(section) &&
            std::find(FMalformed->begin(), FMalformed->end(), section + "/" + key) != FMalformed->end())
            return;
        FIni.WriteInteger(section, key, value);
    }

private:
    IFPIniFileUTF8& FIni;
    std::vector<std::string>* FMalformed;
    const std::set<std::string>* FChanged;
};

// One set for the whole process, filled by the Highlighters page's edit handlers and emptied when
// a TProgramOptionsState is made. Two option states alive together would share it, and making the
// second clears what the first has collected.
std::set<std::string>& ChangedAttributes() {
    static std::set<std::string> changed;
    return changed;
}

// The line colours of a highlighter's class from "hl.ini", noting values that are not numbers.
THighlightLineColors ReadLineColors(IFPIniFileUTF8& ini, TSynCustomHighlighter& hl, std::vector<std::string>& bad) {
    THighlightLineColors c;
    // The section is named after the class that LineColorsClass returns, not necessarily the
    // highlighter's own class. SaveOptions asks the same function, so reading and writing agree on
    // the section.
    const std::string section = LineColorsClass(hl)->ClassName;
    TCheckedStore store(ini, &bad, nullptr);
    // A missing key gives clNone, meaning no colour of its own; SaveOptions mirrors this by
    // deleting the key of a clNone colour.
    c.LineBg = store.ReadInteger(section, "LineBg", clNone);
    c.LineFg = store.ReadInteger(section, "LineFg", clNone);
    c.MatchedBg = store.ReadInteger(section, "MatchedBg", clNone);
    c.MatchedFg = store.ReadInteger(section, "MatchedFg", clNone);
    return c;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

QLabel* LinkLabel(QWidget* parent, const char* name, const char* text) {
    // The "#" target leads nowhere; it only makes the text clickable, and the click reaches the
    // page through linkActivated.
    auto* l = new QLabel(QString("<a href=\"#\">%1</a>").arg(text), parent);
    l->setObjectName(name);
    return l;
}

// The history lists of the help sources: comma-separated, as the start-up housekeeping writes them.
std::vector<std::string> SplitCommaText(const std::string& text) {
    std::vector<std::string> out;
    std::string part;
    for (char c : text) {
        if (c == ',') {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part is added even when empty, so "a,,b" gives three parts and an empty text gives
    // one empty part. The caller skips the empty ones.
    out.push_back(part);
    return out;
}

std::string JoinCommaText(const std::vector<std::string>& items) {
    std::string text;
    // A comma is put in only once there is text before it: "a" and "b" give "a,b", with no comma
    // at the start or the end.
    for (const std::string& i : items) text += (text.empty() ? "" : ",") + i;
    return text;
}

void OpenInMainWindow(const std::string& file) {
    // Without a main window the request is dropped silently.
    if (IMainForm* form = MainForm()) {
        IPtr<ICustomChildForm> doc;
        form->OpenDocument(file, true, doc, false);
    }
}

}  // namespace

// ---- shared state -------------------------------------------------------------------------------

TProgramOptionsState::TProgramOptionsState() { ChangedAttributes().clear(); }

TProgramOptionsState::~TProgramOptionsState() {
    // The preview works with a highlighter owned by this state, so it is detached before the owned
    // ones are destroyed. Both hosts have already deleted the editor and cleared the pointer by
    // then, which makes this a no-op for them.
    if (PreviewEditor) SetEditorHighlighter(*PreviewEditor, nullptr);
}

// Called after each change of the selected highlighter or of either line colour, so that the rule
// for which colour wins stands in one place.
void TProgramOptionsState::ApplyPreviewLineColor() {
    if (!PreviewEditor) return;
    // The highlighter's own line colour wins when it has one; with clNone, or with no highlighter
    // selected, the editor's common colour is used.
    const TColor line = Selected && Selected->Colors.LineBg != clNone ? Selected->Colors.LineBg : EditorColors.LineBg;
    PreviewEditor->SetCurrentLineBackground(line);
}

// Only a reference to the state is stored, so whoever owns the state must delete the pages first.
TProgramOptionsPage::TProgramOptionsPage(TProgramOptionsState& state, const std::string& caption, QWidget* parent)
    : TCustomOptionsFrame(parent), State(state) {
    SetCaption(caption);
}

// ---- Highlighters -------------------------------------------------------------------------------

THighlightersPage::THighlightersPage(TProgramOptionsState& state, QWidget* parent)
    : TProgramOptionsPage(state, "Highlighters", parent) {
    setObjectName("tabHL");
    cmbHighlighter = new QComboBox(this);
    cmbHighlighter->setObjectName("cmbHighlighter");
    cmbAttr = new QComboBox(this);
    cmbAttr->setObjectName("cmbAttr");
    auto* style = new QGroupBox(" Style ", this);
    chkStyleBold = new QCheckBox("&B", style);
    chkStyleBold->setObjectName("chkStyleBold");
    chkStyleItalic = new QCheckBox("&I", style);
    chkStyleItalic->setObjectName("chkStyleItalic");
    chkStyleUnderline = new QCheckBox("&U", style);
    chkStyleUnderline->setObjectName("chkStyleUnderline");
    chkStyleStrikeOut = new QCheckBox("&S", style);
    chkStyleStrikeOut->setObjectName("chkStyleStrikeOut");
    auto* styleLayout = new QHBoxLayout(style);
    for (QCheckBox* c : {chkStyleBold, chkStyleItalic, chkStyleUnderline, chkStyleStrikeOut}) styleLayout->addWidget(c);
    cmbForeColor = new TqxColorBox(this);
    cmbForeColor->setObjectName("cmbForeColor");
    cmbBackColor = new TqxColorBox(this);
    cmbBackColor->setObjectName("cmbBackColor");
    chkForAll = new QCheckBox("For All", this);
    chkForAll->setObjectName("chkForAll");
    cmbLineBg = new TqxColorBox(this);
    cmbLineBg->setObjectName("cmbLineBg");
    btnHLDefault = ToolButton(this, "btnHLDefault", "Default", QStyle::SP_DialogResetButton);
    btnHLReload = ToolButton(this, "btnHLReload", "Reload", QStyle::SP_BrowserReload);
    // The attribute's buttons look like the highlighter's.
    btnAttrDefault = ToolButton(this, "btnAttrDefault", "Default", QStyle::SP_DialogResetButton);
    btnAttrReload = ToolButton(this, "btnAttrReload", "Reload", QStyle::SP_BrowserReload);
    lblEditFileTypes = LinkLabel(this, "lblEditFileTypes", "Edit File Types");
    pnlSynEditHL = new QWidget(this);
    pnlSynEditHL->setObjectName("pnlSynEditHL");
    // The panel starts empty. PageActivated puts the shared preview editor into this layout, which
    // is why it exists before there is anything to lay out.
    pnlSynEditHL->setLayout(new QVBoxLayout);
    pnlSynEditHL->layout()->setContentsMargins(0, 0, 0, 0);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Language", this), 0, 0);
    grid->addWidget(cmbHighlighter, 0, 1);
    grid->addWidget(btnHLDefault, 0, 2);
    grid->addWidget(btnHLReload, 0, 3);
    grid->addWidget(new QLabel("Attribute", this), 1, 0);
    grid->addWidget(cmbAttr, 1, 1);
    grid->addWidget(btnAttrDefault, 1, 2);
    grid->addWidget(btnAttrReload, 1, 3);
    grid->addWidget(new QLabel("Attribute Foreground", this), 2, 0);
    grid->addWidget(cmbForeColor, 2, 1);
    grid->addWidget(new QLabel("Attribute Background", this), 3, 0);
    grid->addWidget(cmbBackColor, 3, 1);
    grid->addWidget(chkForAll, 3, 2, 1, 2);
    grid->addWidget(new QLabel("Current Line Background", this), 4, 0);
    grid->addWidget(cmbLineBg, 4, 1);
    grid->addWidget(style, 5, 0, 1, 2);
    grid->addWidget(lblEditFileTypes, 5, 2, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(pnlSynEditHL, 1);

    // activated is emitted for the user's choices only, so setCurrentIndex in LoadOptions does not
    // come here and LoadOptions calls ShowHighlighter itself.
    connect(cmbHighlighter, qOverload<int>(&QComboBox::activated), this, [this] { ShowHighlighter(true); });
    // Unlike the other boxes this one listens to currentIndexChanged, because PickAttributeAtCaret
    // changes the index from code and the colour and style controls must follow. FShowing silences
    // it while the list is being refilled.
    connect(cmbAttr, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!FShowing) cmbAttrSelect();
    });
    // clicked is used and not toggled, so that cmbAttrSelect can set the boxes for another
    // attribute without marking anything as modified.
    for (QCheckBox* c : {chkStyleBold, chkStyleItalic, chkStyleUnderline, chkStyleStrikeOut})
        connect(c, &QCheckBox::clicked, this, [this] { chkStyleClick(); });
    connect(cmbForeColor, qOverload<int>(&QComboBox::activated), this, [this] { cmbForeColorChange(); });
    connect(cmbBackColor, qOverload<int>(&QComboBox::activated), this, [this] { cmbBackColorChange(); });
    connect(cmbLineBg, qOverload<int>(&QComboBox::activated), this, [this] { cmbLineBgChange(); });
    connect(btnHLDefault, &QToolButton::clicked, this, [this] { btnHLDefaultClick(); });
    connect(btnHLReload, &QToolButton::clicked, this, [this] { btnHLReloadClick(); });
    connect(btnAttrDefault, &QToolButton::clicked, this, [this] { btnAttrDefaultClick(); });
    connect(btnAttrReload, &QToolButton::clicked, this, [this] { btnAttrReloadClick(); });
    connect(lblEditFileTypes, &QLabel::linkActivated, this, [] { OpenInMainWindow(GetFileTypesXmlPath()); });
}

THighlightersPage::~THighlightersPage() = default;

// Makes a fresh set of highlighters, overlays the stored colours on their defaults and shows the
// one chosen last time. The edits on this page work on these copies, so open editors see nothing
// until a save.
void THighlightersPage::LoadOptions(IFPThreadIniFileUTF8* config) {
    TProgramOptionsState& s = State;
    const TSynHighlighterClass* classes[] = {
        &TSynHTMLSyn::StaticClass(),   &TSynCssSyn::StaticClass(),   &TSynVBScriptSyn::StaticClass(),
        &TSynJScriptSyn::StaticClass(), &TSynTypeScriptSyn::StaticClass(), &TSynPHPSyn::StaticClass(),
        &TSynXMLSyn::StaticClass(),    &TSynIniSyn::StaticClass(),   &TSynBatSyn::StaticClass(),
        &TSynUNIXShellScriptSyn::StaticClass(), &TSynPythonSyn::StaticClass(), &TSynLuaSyn::StaticClass(),
        &TSynTclTkSyn::StaticClass(),  &TSynYAMLSyn::StaticClass(),  &TSynDartSyn::StaticClass(),
        &TSynTextSyn::StaticClass(),
    };
    // The list entries hold plain pointers into OwnedHighlighters, and Selected points into the
    // list, so both go stale here. ShowHighlighter(true) near the end points Selected into the new
    // list.
    s.HighlighterList.clear();
    s.OwnedHighlighters.clear();
    s.MalformedKeys.clear();
    std::vector<TSynCustomHighlighter*> owner;
    for (const TSynHighlighterClass* cls : classes) {
        s.OwnedHighlighters.push_back(cls->Create());
        owner.insert(owner.begin(), s.OwnedHighlighters.back().get());  // listed from the last
    }
    THighlighterList list;
    ListHighlighters(&owner, &list, false);
    {
        IPtr<IFPThreadIniFileUTF8> file = GetCachedIniFile(GetHighlighterIniFileName(), kIniLife);
        IPtr<IFPIniFileUTF8> ini = file->LockIni();
        // Runs at the end of the block however it is left. The inner interface must go before
        // UnlockIni, the same order as in TCommonIniLock.
        TScopeGuard unlock([&] {
            ini = nullptr;
            file->UnlockIni();
        });
        {
            for (const THighlighterListItem& item : list.Items) {
                TCheckedStore store(*ini, &s.MalformedKeys, nullptr);
                // Attributes and line colours share one MalformedKeys list, so a single report
                // covers both, and SaveOptions can later tell which keys to leave alone.
                LoadHighlighterAttributes(store, *item.Highlighter);
                TProgramOptionsState::THighlighterItem entry;
                entry.Name = item.Name;
                entry.Highlighter = item.Highlighter;
                entry.Colors = ReadLineColors(*ini, *item.Highlighter, s.MalformedKeys);
                s.HighlighterList.push_back(entry);
            }
        }
    }
    if (!s.MalformedKeys.empty()) {
        const std::string file = GetHighlighterIniFileName();
        // There is a form only when the page was added through AddOptionsFrame. Pages made by
        // TProgramOptionsPages have none and show their own message instead.
        if (TCustomOptionsForm* form = OptionsForm()) {
            // The dialog lists them with the other values it could not read.
            for (const std::string& k : s.MalformedKeys) {
                // The split is at the last slash, so a section name that itself contains one
                // survives: "A/B/Style" gives section "A/B" and key "Style".
                const size_t slash = k.rfind('/');
                const std::string section = k.substr(0, slash), key = k.substr(slash + 1);
                // Only the names were noted, so the offending text is read again from the file for
                // the report.
                form->AddBadValue(file, section, key, IniReadString(file, section, key, ""));
            }
        } else {
            std::string text = "These values of \"" + file + "\" are not numbers; they are kept as they are unless "
                               "changed here:";
            for (const std::string& k : s.MalformedKeys) text += "\n" + k;
            ShowMessageDlg(text, mtWarning, MsgDlgBtn(mbOK));
        }
    }
    cmbHighlighter->clear();
    for (const auto& item : s.HighlighterList) cmbHighlighter->addItem(ToQString(item.Name));
    cmbHighlighter->setMaxVisibleItems(std::max(1, cmbHighlighter->count()));
    const std::string ini = GetUserIniFileName();
    chkForAll->setChecked(config ? config->ReadBool("Common", "hlbkAll", true) : true);
    int idx = config ? config->ReadInteger("Common", "hlIdx", 0) : 0;
    // The set of languages may differ from when the index was stored: with 16 entries a stored 16
    // or -1 falls back to the first.
    if (idx < 0 || idx >= cmbHighlighter->count()) idx = 0;
    cmbHighlighter->setCurrentIndex(idx);
    // Called by hand because setting the index from code does not emit activated. It also attaches
    // the highlighter and its sample text to the preview.
    ShowHighlighter(true);
    // Filling the controls is not an edit, so the flag is dropped before the user can touch
    // anything.
    s.HLModified = false;
    // Only now: loading must not recolour.
    if (!FForAllConnected) connect(chkForAll, &QCheckBox::clicked, this, [this] { chkForAllClick(); });
    // LoadOptions can run again on the same page; without this flag each load would add a
    // connection and one click would be handled several times.
    FForAllConnected = true;
}

// The chosen language and the "For All" box are stored on closing and not in SaveOptions, so they
// do not depend on anything having been applied.
void THighlightersPage::DialogClose() { FormDestroy(GetCachedIniFile(GetUserIniFileName(), kIniLife).get()); }

void THighlightersPage::FormDestroy(IFPThreadIniFileUTF8* config) {
    if (!config) return;
    config->WriteBool("Common", "hlbkAll", chkForAll->isChecked());
    config->WriteInteger("Common", "hlIdx", cmbHighlighter->currentIndex());
}

// HLModified is left set on purpose: the host reads it to decide on the message to the main
// window, and clears it itself. The flag of each written item is cleared here, so a second save
// does not write that item again.
bool THighlightersPage::SaveOptions(IFPThreadIniFileUTF8*) {
    TProgramOptionsState& s = State;
    if (!s.HLModified) return true;
    IPtr<IFPThreadIniFileUTF8> file = GetCachedIniFile(GetHighlighterIniFileName(), kIniLife);
    IPtr<IFPIniFileUTF8> ini = file->LockIni();
    {
        // The guard sits in its own block so that the file is unlocked before the loop below opens
        // it again by name.
        TScopeGuard unlock([&] {
            ini = nullptr;
            file->UnlockIni();
        });
        // The writes of all the highlighters are grouped between BeginUpdate and EndUpdate.
        ini->BeginUpdate();
        for (auto& item : s.HighlighterList) {
            // Highlighters left alone are not written: what they hold in the file stays as it is.
            if (!item.Modified) continue;
            // The store gets the keys found malformed on loading together with the changed names,
            // so an untouched attribute with unreadable text is not overwritten by a default.
            TCheckedStore store(*ini, &s.MalformedKeys, &ChangedAttributes());
            SaveHighlighterAttributes(store, *item.Highlighter);
            const std::string section = LineColorsClass(*item.Highlighter)->ClassName;
            // No colour is expressed by the absence of the key, which ReadLineColors turns back
            // into clNone. Writing clNone as a number would instead leave a key behind for every
            // unset colour.
            auto put = [&](const char* key, TColor value) {
                if (value == clNone) ini->DeleteKey(section, key);
                else ini->WriteInteger(section, key, value);
            };
            put("LineBg", item.Colors.LineBg);
            put("LineFg", item.Colors.LineFg);
            put("MatchedBg", item.Colors.MatchedBg);
            put("MatchedFg", item.Colors.MatchedFg);
            item.Modified = false;
        }
        ini->EndUpdate();
    }
    // The editors reread their highlighters' colours from the file.
    for (auto& item : s.HighlighterList) ReadHighlightAllColors(GetHighlighterIniFileName(), *item.Highlighter, nullptr);
    return true;
}

// The two editing pages share one preview, and the page that becomes active takes it over.
void THighlightersPage::PageActivated() {
    TqxSynEdit* ed = State.PreviewEditor;
    if (!ed) return;
    // Adding the widget to this layout also makes this page's panel its parent, which takes it off
    // the Editor page.
    pnlSynEditHL->layout()->addWidget(ed);
    ed->show();
    FActive = true;
    // The caret picks the attribute of its token while this page is shown.
    if (!FPickerConnected)
        connect(ed, &QsciScintilla::cursorPositionChanged, this, [this] { PickAttributeAtCaret(); });
    // The connection is made once and then stays, even while the preview sits on the other page;
    // FActive decides whether a caret move counts.
    FPickerConnected = true;
}

void THighlightersPage::PageDeactivating() { FActive = false; }

// The box is filled in attribute order by ShowHighlighter, so its index is the attribute's index.
// Null means no highlighter or no attribute is selected, and a non-null result guarantees that
// State.Selected is set.
TSynHighlighterAttributes* THighlightersPage::CurrentAttribute() const {
    TProgramOptionsState::THighlighterItem* item = State.Selected;
    if (!item || cmbAttr->currentIndex() < 0) return nullptr;
    return item->Highlighter->Attribute(cmbAttr->currentIndex());
}

// Changing an attribute does not repaint by itself: the adapter must hand the new styles to the
// editor before the text is recoloured.
void THighlightersPage::RefreshPreview() {
    if (!State.PreviewEditor) return;
    if (TSynLexerAdapter* adapter = EditorLexerAdapter(*State.PreviewEditor)) adapter->ApplyAllStyles();
    State.PreviewEditor->recolor();
}

// Sets two levels: the page flag makes SaveOptions run at all, and the item flag selects which
// highlighters it writes. Setting only one of them would lose the edit.
void THighlightersPage::Modified() {
    State.HLModified = true;
    if (State.Selected) State.Selected->Modified = true;
}

// With full, the preview gets the newly chosen highlighter and the attribute list is rebuilt,
// starting at its first entry. Without it, only the displayed values are refreshed and the user's
// place in the attribute list is kept, which is what the Default and Reload buttons need.
void THighlightersPage::ShowHighlighter(bool full) {
    TProgramOptionsState& s = State;
    const int idx = cmbHighlighter->currentIndex();
    s.Selected = idx >= 0 && size_t(idx) < s.HighlighterList.size() ? &s.HighlighterList[size_t(idx)] : nullptr;
    if (full) {
        // Clearing and filling the box changes its index several times; the flag keeps those
        // signals from loading the controls from a half-built list.
        FShowing = true;
        // The old highlighter is detached first, so the preview is left with none when nothing is
        // selected.
        if (s.PreviewEditor) SetEditorHighlighter(*s.PreviewEditor, nullptr);
        cmbAttr->clear();
        if (s.Selected) {
            TSynCustomHighlighter* hl = s.Selected->Highlighter;
            if (s.PreviewEditor) {
                SetEditorHighlighter(*s.PreviewEditor, hl);
                s.PreviewEditor->SetText(hl->GetSampleSource());
            }
            for (int i = 0; i < hl->AttrCount(); ++i) cmbAttr->addItem(ToQString(hl->Attribute(i)->Caption()));
            cmbAttr->setMaxVisibleItems(std::max(1, cmbAttr->count()));
            cmbAttr->setCurrentIndex(0);
        }
        const bool on = s.Selected != nullptr;
        for (QWidget* w : std::initializer_list<QWidget*>{cmbAttr, cmbForeColor, cmbBackColor, chkStyleBold, chkStyleItalic,
                                                          chkStyleUnderline, chkStyleStrikeOut})
            w->setEnabled(on);
        FShowing = false;
    }
    if (!s.Selected) return;
    // Needed even after setCurrentIndex(0), since the signal was suppressed above, and in the
    // short form the index does not change at all.
    cmbAttrSelect();
    cmbLineBg->SetSelected(s.Selected->Colors.LineBg);
    s.ApplyPreviewLineColor();
}

// Moves values one way, from the attribute to the controls; the handlers below go the other way.
void THighlightersPage::cmbAttrSelect() {
    TSynHighlighterAttributes* a = CurrentAttribute();
    if (!a) return;
    cmbForeColor->SetSelected(a->Foreground());
    cmbBackColor->SetSelected(a->Background());
    chkStyleBold->setChecked(a->Style() & fsBold);
    chkStyleItalic->setChecked(a->Style() & fsItalic);
    chkStyleUnderline->setChecked(a->Style() & fsUnderline);
    chkStyleStrikeOut->setChecked(a->Style() & fsStrikeOut);
}

// The style is rebuilt from all four boxes and not toggled bit by bit: bold and underline checked
// give fsBold | fsUnderline, whichever box was clicked.
void THighlightersPage::chkStyleClick() {
    Modified();
    TSynHighlighterAttributes* a = CurrentAttribute();
    if (!a) return;
    TFontStyles st = 0;
    if (chkStyleBold->isChecked()) st |= fsBold;
    if (chkStyleItalic->isChecked()) st |= fsItalic;
    if (chkStyleUnderline->isChecked()) st |= fsUnderline;
    if (chkStyleStrikeOut->isChecked()) st |= fsStrikeOut;
    a->SetStyle(st);
    // Recording the stored name is what allows the save to replace a malformed value of this
    // attribute. Every handler that changes an attribute has to do the same.
    ChangedAttributes().insert(a->StoredName());
    RefreshPreview();
}

void THighlightersPage::cmbForeColorChange() {
    Modified();
    TSynHighlighterAttributes* a = CurrentAttribute();
    if (!a) return;
    a->SetForeground(cmbForeColor->Selected());
    ChangedAttributes().insert(a->StoredName());
    RefreshPreview();
}

void THighlightersPage::cmbBackColorChange() {
    Modified();
    TSynHighlighterAttributes* a = CurrentAttribute();
    if (!a) return;
    const TColor color = cmbBackColor->Selected();
    // "For All" spreads the background alone; foregrounds and styles stay with their attributes.
    // Each attribute is recorded as changed, since each one now has a new value.
    if (chkForAll->isChecked()) {
        TSynCustomHighlighter* hl = State.Selected->Highlighter;
        for (int i = 0; i < hl->AttrCount(); ++i) {
            hl->Attribute(i)->SetBackground(color);
            ChangedAttributes().insert(hl->Attribute(i)->StoredName());
        }
    } else {
        a->SetBackground(color);
        ChangedAttributes().insert(a->StoredName());
    }
    RefreshPreview();
}

void THighlightersPage::chkForAllClick() {
    Modified();
    // Ticking the box applies the current background to the whole highlighter at once, through the
    // same path as picking a colour. Clearing it leaves the attributes as they are.
    if (!chkForAll->isChecked() || !CurrentAttribute()) return;
    cmbBackColorChange();
}

void THighlightersPage::cmbLineBgChange() {
    Modified();
    if (!State.Selected) return;
    State.Selected->Colors.LineBg = cmbLineBg->Selected();
    State.ApplyPreviewLineColor();
}

// Takes the defaults from a newly made highlighter of the same class and copies them into the
// existing attributes. The attribute objects stay the same, so the preview and the attribute box
// keep pointing at valid ones.
void THighlightersPage::ResetHighlighter(TProgramOptionsState::THighlighterItem& item) {
    std::unique_ptr<TSynCustomHighlighter> fresh = item.Highlighter->ClassType().Create();
    // Attributes are paired by index; the double bound covers two instances that do not list the
    // same number.
    for (int i = 0; i < item.Highlighter->AttrCount() && i < fresh->AttrCount(); ++i) {
        TSynHighlighterAttributes* a = item.Highlighter->Attribute(i);
        a->SetBackground(fresh->Attribute(i)->Background());
        a->SetForeground(fresh->Attribute(i)->Foreground());
        a->SetStyle(fresh->Attribute(i)->Style());
        ChangedAttributes().insert(a->StoredName());
    }
    // Of the four line colours only this one is reset. It is also the only one this page has a
    // control for.
    item.Colors.LineBg = clNone;
}

void THighlightersPage::btnHLDefaultClick() {
    Modified();
    if (!State.Selected) return;
    ResetHighlighter(*State.Selected);
    RefreshPreview();
    // The short form keeps the selected attribute and reloads its controls with the default
    // values.
    ShowHighlighter(false);
}

void THighlightersPage::btnHLReloadClick() {
    TProgramOptionsState::THighlighterItem* item = State.Selected;
    if (!item) return;
    // Values missing from the file are not touched by the load below, so the defaults have to be
    // in place first. Otherwise an unsaved edit would survive the reload wherever the file has no
    // key.
    ResetHighlighter(*item);
    IPtr<IFPThreadIniFileUTF8> file = GetCachedIniFile(GetHighlighterIniFileName(), kIniLife);
    IPtr<IFPIniFileUTF8> ini = file->LockIni();
    // A throwaway list: the malformed keys were reported when the page loaded, and adding them
    // again would duplicate the entries of State.MalformedKeys.
    std::vector<std::string> bad;
    TCheckedStore store(*ini, &bad, nullptr);
    LoadHighlighterAttributes(store, *item->Highlighter);
    item->Colors = ReadLineColors(*ini, *item->Highlighter, bad);
    // Unlocked before the repaint, with the interface released first as in the other places that
    // lock this file.
    ini = nullptr;
    file->UnlockIni();
    RefreshPreview();
    ShowHighlighter(false);
}

void THighlightersPage::btnAttrDefaultClick() {
    Modified();
    TSynHighlighterAttributes* a = CurrentAttribute();
    if (!a) return;
    std::unique_ptr<TSynCustomHighlighter> fresh = State.Selected->Highlighter->ClassType().Create();
    // The fresh highlighter lists its attributes in the same order, so the box's index finds the
    // matching default.
    if (TSynHighlighterAttributes* f = fresh->Attribute(cmbAttr->currentIndex())) {
        a->SetBackground(f->Background());
        a->SetForeground(f->Foreground());
        a->SetStyle(f->Style());
        ChangedAttributes().insert(a->StoredName());
    }
    RefreshPreview();
    ShowHighlighter(false);
}

void THighlightersPage::btnAttrReloadClick() {
    TSynHighlighterAttributes* a = CurrentAttribute();
    if (!a) return;
    // As with the whole highlighter, the defaults go in first, so that a value the file does not
    // hold ends up as the default and not as the unsaved edit.
    std::unique_ptr<TSynCustomHighlighter> fresh = State.Selected->Highlighter->ClassType().Create();
    if (TSynHighlighterAttributes* f = fresh->Attribute(cmbAttr->currentIndex())) {
        a->SetBackground(f->Background());
        a->SetForeground(f->Foreground());
        a->SetStyle(f->Style());
    }
    // Works by file name and so manages the file itself; no lock is held here.
    LoadHighlighterAttribute(GetHighlighterIniFileName(), *State.Selected->Highlighter, *a);
    RefreshPreview();
    ShowHighlighter(false);
}

// Selects in the box the attribute that colours the text at the caret, so the user can click on a
// piece of the sample to edit it. The page must be the active one, as the same preview also serves
// the Editor page.
void THighlightersPage::PickAttributeAtCaret() {
    TqxSynEdit* ed = State.PreviewEditor;
    if (!ed || !State.Selected || FPicking || !FActive) return;
    TSynLexerAdapter* adapter = EditorLexerAdapter(*ed);
    if (!adapter) return;
    const long pos = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos));
    // Styling is done on demand, so the caret's line is brought up to date before its style is
    // read; otherwise the style number could be that of text not yet coloured.
    adapter->EnsureStyledTo(line);
    const int style = int(ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    TSynHighlighterAttributes* a = adapter->AttributeOfStyle(style);
    TSynCustomHighlighter* hl = State.Selected->Highlighter;
    // A style without an attribute counts as white space, so clicking on a blank still selects
    // something where the highlighter has such an attribute.
    if (!a) a = hl->GetDefaultAttribute(SYN_ATTR_WHITESPACE);
    if (!a) return;
    for (int i = 0; i < hl->AttrCount(); ++i)
        if (hl->Attribute(i) == a && cmbAttr->currentIndex() != i) {
            // Guards against coming back in here while the index change runs cmbAttrSelect. The
            // index test in the condition avoids the work when the attribute is already selected.
            FPicking = true;
            cmbAttr->setCurrentIndex(i);
            FPicking = false;
        }
}

// ---- Editor -------------------------------------------------------------------------------------

TEditorOptionsPage::TEditorOptionsPage(TProgramOptionsState& state, QWidget* parent)
    : TProgramOptionsPage(state, "Editor", parent) {
    setObjectName("tabEditor");
    chkgEditor = new QListWidget(this);
    chkgEditor->setObjectName("chkgEditor");
    // The positions matter: FillFromPreview, OnChangeSynEditOptions and SaveOptions address these
    // items as 0 to 3.
    for (const char* item : {"Visible Gutter", "Show Line Number", "Zero Start Line Number", "Undo After Save"}) {
        auto* i = new QListWidgetItem(item, chkgEditor);
        i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
        i->setCheckState(Qt::Unchecked);
    }
    EditMaxUndo = new QLineEdit("1024", this);
    EditMaxUndo->setObjectName("EditMaxUndo");
    EditMaxUndo->setValidator(nullptr);
    cmbEditorFont = new TqxFontComboBox(this);
    cmbEditorFont->setObjectName("cmbEditorFont");
    cmbFontSize = new TqxFontSizeComboBox(this);
    cmbFontSize->setObjectName("cmbFontSize");
    cmbGutterColor = new TqxColorBox(this);
    cmbGutterColor->setObjectName("cmbGutterColor");
    cmbCurrLineBk = new TqxColorBox(this);
    cmbCurrLineBk->setObjectName("cmbCurrLineBk");
    chkRightMargin = new QCheckBox("Right Margin", this);
    chkRightMargin->setObjectName("chkRightMargin");
    spinRightMargin = new QSpinBox(this);
    spinRightMargin->setObjectName("spinRightMargin");
    // The spin box clamps to this range, so a stored margin of 140 is shown as 120. The preview
    // keeps 140 until some option on the page is changed, and then takes the shown value.
    spinRightMargin->setRange(50, 120);
    spinRightMargin->setSingleStep(5);
    spinRightMargin->setValue(100);
    btnEditorReload = ToolButton(this, "btnEditorReload", "Reload", QStyle::SP_BrowserReload);
    lblEditConfig = LinkLabel(this, "lblEditConfig", "Edit .editorconfig");
    pnlSynEditEd = new QWidget(this);
    pnlSynEditEd->setObjectName("pnlSynEditEd");
    pnlSynEditEd->setLayout(new QVBoxLayout);
    pnlSynEditEd->layout()->setContentsMargins(0, 0, 0, 0);

    auto* form = new QFormLayout;
    form->addRow("MaxUndo", EditMaxUndo);
    form->addRow("Editor Font", cmbEditorFont);
    form->addRow("Font Size", cmbFontSize);
    form->addRow("Gutter Color", cmbGutterColor);
    form->addRow("Current Line Background", cmbCurrLineBk);
    auto* margin = new QHBoxLayout;
    margin->addWidget(chkRightMargin);
    margin->addWidget(spinRightMargin);
    margin->addStretch();
    margin->addWidget(lblEditConfig);
    margin->addWidget(btnEditorReload);
    auto* top = new QHBoxLayout;
    top->addWidget(chkgEditor);
    top->addLayout(form, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(margin);
    layout->addWidget(pnlSynEditEd, 1);

    // The preview editor lives on this page's panel unless the Highlighters page shows it.
    State.PreviewEditor = CreateEditorControl(pnlSynEditEd, alClient, true);
    // The editor is created by this page but is reached through the state, and the host deletes
    // it. It may sit on the other page's panel at that time.
    State.PreviewEditor->setObjectName("PreviewEditor");

    // One handler serves all the controls and reads every one of them each time, so a new control
    // needs only a connection and a line in the handler.
    auto changed = [this] { OnChangeSynEditOptions(); };
    connect(chkgEditor, &QListWidget::itemChanged, this, changed);
    connect(EditMaxUndo, &QLineEdit::editingFinished, this, changed);
    connect(EditMaxUndo, &QLineEdit::returnPressed, this, changed);
    connect(cmbEditorFont, qOverload<int>(&QComboBox::activated), this, changed);
    connect(cmbFontSize, qOverload<int>(&QComboBox::activated), this, changed);
    connect(cmbGutterColor, qOverload<int>(&QComboBox::activated), this, changed);
    connect(cmbCurrLineBk, qOverload<int>(&QComboBox::activated), this, changed);
    connect(chkRightMargin, &QCheckBox::clicked, this, changed);
    // valueChanged, like itemChanged of the list, is also emitted when code sets the value, which
    // is why FillFromPreview raises FFilling.
    connect(spinRightMargin, qOverload<int>(&QSpinBox::valueChanged), this, changed);
    connect(btnEditorReload, &QToolButton::clicked, this, [this] { btnEditorReloadClick(); });
    connect(lblEditConfig, &QLabel::linkActivated, this,
            [] { OpenInMainWindow(GetVendorCommonFolder(true) + ".editorconfig"); });
}

// Uses the preview editor as the holder of the settings: the stored values are read into it, and
// FillFromPreview then copies them to the controls.
void TEditorOptionsPage::ReadFromCommonSettings() {
    TCommonIniLock lock;
    ReadEditorSettings(lock.Ini(), *State.PreviewEditor);
    const TEditorSharedValues& shared = EditorSharedValues();
    // The page edits this copy of the line colours. SaveOptions is what carries the current-line
    // colour back to the shared values.
    State.EditorColors = {shared.CurrLineBk, shared.CurrLineFg, shared.MatchedBg, shared.MatchedFg};
    // Sets the plain editor colour, even if the selected highlighter has its own; the next
    // ApplyPreviewLineColor lets that one win again.
    State.PreviewEditor->SetCurrentLineBackground(shared.CurrLineBk);
}

void TEditorOptionsPage::FillFromPreview() {
    FFilling = true;
    TqxSynEdit* ed = State.PreviewEditor;
    chkgEditor->item(0)->setCheckState(ed->GutterVisible() ? Qt::Checked : Qt::Unchecked);
    chkgEditor->item(1)->setCheckState(ed->LineNumbersVisible() ? Qt::Checked : Qt::Unchecked);
    chkgEditor->item(2)->setCheckState(ed->ZeroStart() ? Qt::Checked : Qt::Unchecked);
    // Undo After Save is not a property of the preview, so it comes from the shared values.
    chkgEditor->item(3)->setCheckState(EditorSharedValues().UndoAfterSave ? Qt::Checked : Qt::Unchecked);
    cmbGutterColor->SetSelected(ed->GutterColor());
    EditMaxUndo->setText(QString::number(ed->MaxUndo()));
    chkRightMargin->setChecked(!ed->HasOption(eoHideRightMargin));
    spinRightMargin->setValue(ed->RightEdge());
    // Family and size are shown from the font the preview really has, not from the text in the
    // file.
    cmbEditorFont->SetFontName(ed->EditorFont().family().toStdString());
    cmbFontSize->SetFontSize(ed->EditorFont().pointSize());
    cmbCurrLineBk->SetSelected(State.EditorColors.LineBg);
    FFilling = false;
}

void TEditorOptionsPage::LoadOptions(IFPThreadIniFileUTF8*) {
    ReadFromCommonSettings();
    FillFromPreview();
    State.EditorModified = false;
}

void TEditorOptionsPage::PageActivated() {
    if (!State.PreviewEditor) return;
    // Takes the preview back from the Highlighters page by moving it into this page's layout.
    pnlSynEditEd->layout()->addWidget(State.PreviewEditor);
    State.PreviewEditor->show();
}

void TEditorOptionsPage::OnChangeSynEditOptions() {
    // Signals caused by filling the controls or by loading are not edits. Without both tests,
    // opening the dialog would mark the editor settings as modified and write half-filled values
    // into the preview.
    if (FFilling || !State.OptionsLoaded) return;
    State.EditorModified = true;
    TqxSynEdit* ed = State.PreviewEditor;
    ed->SetGutterVisible(chkgEditor->item(0)->checkState() == Qt::Checked);
    ed->SetLineNumbersVisible(chkgEditor->item(1)->checkState() == Qt::Checked);
    ed->SetZeroStart(chkgEditor->item(2)->checkState() == Qt::Checked);
    ed->SetRightEdge(spinRightMargin->value());
    ed->SetOption(eoHideRightMargin, !chkRightMargin->isChecked());
    ed->SetGutterColor(cmbGutterColor->Selected());
    bool ok = false;
    int undo = EditMaxUndo->text().trimmed().toInt(&ok);
    // Text that is not a whole number, such as "12x" or nothing, becomes 1024, and the field is
    // rewritten so that the user sees what is in force. Setting the text from code does not emit
    // editingFinished, so this does not call itself.
    if (!ok) undo = 1024;
    EditMaxUndo->setText(QString::number(undo));
    ed->SetMaxUndo(undo);
    QFont font = ed->EditorFont();
    const std::string family = cmbEditorFont->GetFontName();
    // An empty family, or a size that is not positive, leaves that part of the current font alone.
    if (!family.empty()) font.setFamily(ToQString(family));
    if (cmbFontSize->GetFontSize() > 0) font.setPointSize(cmbFontSize->GetFontSize());
    ed->SetEditorFont(font);
    // The colour goes through the state, and the call below decides whether it shows, as the
    // selected highlighter may have its own.
    State.EditorColors.LineBg = cmbCurrLineBk->Selected();
    State.ApplyPreviewLineColor();
}

// Drops the page's unsaved values from the controls and the preview. EditorModified is not
// cleared, so a later save still writes, now with the reread values.
void TEditorOptionsPage::btnEditorReloadClick() {
    ReadFromCommonSettings();
    FillFromPreview();
}

bool TEditorOptionsPage::SaveOptions(IFPThreadIniFileUTF8*) {
    TEditorSharedValues& shared = EditorSharedValues();
    const bool undoAfterSave = chkgEditor->item(3)->checkState() == Qt::Checked;
    // Compared before the shared value is overwritten on the next line; the other way round no
    // change would ever be seen.
    const bool undoChanged = undoAfterSave != shared.UndoAfterSave;
    shared.UndoAfterSave = undoAfterSave;
    // The tick of Undo After Save is tested separately, so that a change of it alone is enough to
    // write the file.
    if (!State.EditorModified && !undoChanged) return true;
    // Put into the shared values before the write, because WriteEditorSettings is handed only the
    // file and the preview editor.
    shared.CurrLineBk = State.EditorColors.LineBg;
    TCommonIniLock lock;
    WriteEditorSettings(lock.Ini(), *State.PreviewEditor);
    return true;
}

// ---- Code Completion ----------------------------------------------------------------------------

TCompletionOptionsPage::TCompletionOptionsPage(TProgramOptionsState& state, QWidget* parent)
    : TProgramOptionsPage(state, "Code Completion", parent) {
    setObjectName("tabCodeCompletion");
    chkAutoSelIfOneMatch = new QCheckBox("Auto-select, if only one match", this);
    chkAutoSelIfOneMatch->setObjectName("chkAutoSelIfOneMatch");
    chkLimitMatched = new QCheckBox("Limit to the matched text", this);
    chkLimitMatched->setObjectName("chkLimitMatched");
    chkAutoLaunch = new QCheckBox("Automatically launch when typed # letters", this);
    chkAutoLaunch->setObjectName("chkAutoLaunch");
    spinAutoLaunchCount = new QSpinBox(this);
    spinAutoLaunchCount->setObjectName("spinAutoLaunchCount");
    spinAutoLaunchCount->setRange(1, 8);
    spinAutoLaunchCount->setValue(2);
    chkAutoOnDot = new QCheckBox("Auto On Dot", this);
    chkAutoOnDot->setObjectName("chkAutoOnDot");
    chkSmartBracket = new QCheckBox("Smart Bracket", this);
    chkSmartBracket->setObjectName("chkSmartBracket");
    cmbIgnoreSmartCompletionKey = new QComboBox(this);
    cmbIgnoreSmartCompletionKey->setObjectName("cmbIgnoreSmartCompletionKey");
    // The order is the stored SmartKeyMode, 0 to 3, so entries must not be sorted or moved.
    cmbIgnoreSmartCompletionKey->addItems({"Always", "Enter", "Tab", "Alt"});
    chkHtmlTagUpperCase = new QCheckBox("Html Tag UpperCase", this);
    chkHtmlTagUpperCase->setObjectName("chkHtmlTagUpperCase");
    chkHtmlTagUpperCase->hide();
    auto* types = new QGroupBox("Predefined types of variable", this);
    btnProjectVarTypes = new QPushButton("Project", types);
    btnProjectVarTypes->setObjectName("btnProjectVarTypes");
    btnUserVarTypes = new QPushButton("User", types);
    btnUserVarTypes->setObjectName("btnUserVarTypes");
    btnDefaultVarTypes = new QPushButton("Default", types);
    btnDefaultVarTypes->setObjectName("btnDefaultVarTypes");
    auto* typesLayout = new QHBoxLayout(types);
    // Each button's lambda captures the tag by value as it stands in that pass: 0 for Project, 1
    // for User, 2 for Default. btnVarTypeClick relies on this order.
    int tag = 0;
    for (QPushButton* b : {btnProjectVarTypes, btnUserVarTypes, btnDefaultVarTypes}) {
        typesLayout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, tag] { btnVarTypeClick(tag); });
        ++tag;
    }
    auto* launch = new QHBoxLayout;
    launch->addWidget(chkAutoLaunch);
    launch->addWidget(spinAutoLaunchCount);
    launch->addStretch();
    auto* key = new QHBoxLayout;
    key->addWidget(new QLabel("Ignore Smart Completion Key", this));
    key->addWidget(cmbIgnoreSmartCompletionKey);
    key->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkAutoSelIfOneMatch);
    layout->addWidget(chkLimitMatched);
    layout->addLayout(launch);
    layout->addWidget(chkAutoOnDot);
    layout->addWidget(chkSmartBracket);
    layout->addLayout(key);
    layout->addWidget(chkHtmlTagUpperCase);
    layout->addWidget(types);
    layout->addStretch();
}

// The shared popup is the first source, since its live values may differ from the file's.
void TCompletionOptionsPage::LoadOptions(IFPThreadIniFileUTF8*) {
    if (TqxCodeCompletion* popup = CompletionPopup) {
        chkAutoSelIfOneMatch->setChecked(popup->AutoSelIfOneMatch);
        chkLimitMatched->setChecked(popup->MatchText);
        // One number holds both controls: 0 letters means no automatic launch. The spin box then
        // keeps its earlier value, 2 at first, ready for when the box is ticked.
        chkAutoLaunch->setChecked(popup->LettersCount > 0);
        if (popup->LettersCount > 0) spinAutoLaunchCount->setValue(popup->LettersCount);
        chkAutoOnDot->setChecked(popup->AutoOnDot);
        // Clamped to the four entries, so a mode of 7 selects the last one instead of leaving the
        // box without a selection.
        cmbIgnoreSmartCompletionKey->setCurrentIndex(std::clamp(popup->SmartKeyMode, 0, 3));
    } else {
        // Without the shared popup the stored values are shown.
        TCommonIniLock lock;
        const TCompletionSettings s = ReadCompletionSettings(lock.Ini(), 400, 8);
        chkAutoSelIfOneMatch->setChecked(s.AutoSelIfOneMatch);
        chkLimitMatched->setChecked(s.MatchText);
        chkAutoLaunch->setChecked(s.LettersCount > 0);
        if (s.LettersCount > 0) spinAutoLaunchCount->setValue(s.LettersCount);
        chkAutoOnDot->setChecked(s.AutoOnDot);
        cmbIgnoreSmartCompletionKey->setCurrentIndex(s.SmartKeyMode);
    }
    chkSmartBracket->setChecked(GetSmartBracket());
    chkHtmlTagUpperCase->setChecked(false);
}

bool TCompletionOptionsPage::SaveOptions(IFPThreadIniFileUTF8*) {
    TCompletionSettings s;
    TqxCodeCompletion* popup = CompletionPopup;
    // The reverse of loading: ticked with 3 in the spin box stores 3, and unticked stores 0
    // whatever the spin box shows.
    const int letters = chkAutoLaunch->isChecked() ? spinAutoLaunchCount->value() : 0;
    // The running popup is changed at once, so the new behaviour needs no restart. Sort order,
    // width and line count have no control on this page, and are taken from the popup so that the
    // write below keeps its present state.
    if (popup) {
        popup->AutoSelIfOneMatch = chkAutoSelIfOneMatch->isChecked();
        popup->SetMatchText(chkLimitMatched->isChecked());
        popup->LettersCount = letters;
        popup->AutoOnDot = chkAutoOnDot->isChecked();
        popup->SmartKeyMode = cmbIgnoreSmartCompletionKey->currentIndex();
        s.SortKind = popup->GetSortKind();
        s.Width = popup->Width();
        s.Lines = popup->LinesInWindow();
    }
    SetSmartBracket(chkSmartBracket->isChecked());
    // The matching check box is hidden and is cleared on loading, so upper-case tags are switched
    // off both live and in the stored settings.
    HtmlTagCase = false;
    s.MatchText = chkLimitMatched->isChecked();
    s.AutoSelIfOneMatch = chkAutoSelIfOneMatch->isChecked();
    s.LettersCount = letters;
    s.SmartKeyMode = cmbIgnoreSmartCompletionKey->currentIndex();
    s.AutoOnDot = chkAutoOnDot->isChecked();
    s.SmartBracket = chkSmartBracket->isChecked();
    s.HtmlTagCase = false;
    // Locked only for the write, after everything has been collected.
    TCommonIniLock lock;
    WriteCompletionSettings(lock.Ini(), s);
    return true;
}

void TCompletionOptionsPage::btnVarTypeClick(int tag) {
    std::string file;
    if (tag == 0) GetTempCodeCompFileName(file);
    else if (tag == 1) GetUserCodeCompFileName(file);
    else GetAppCodeCompFileName(file);
    // A lookup that leaves the name empty opens nothing.
    if (!file.empty()) OpenInMainWindow(file);
}

// ---- Help ---------------------------------------------------------------------------------------

THelpOptionsPage::THelpOptionsPage(TProgramOptionsState& state, QWidget* parent)
    : TProgramOptionsPage(state, "Help", parent) {
    setObjectName("tabHelp");
    // These names, the button names and kHelpSources run in parallel, so a source added or moved
    // in one has to be changed in all three, along with the count of 6 in the loop.
    static const char* const combos[] = {"cmbScript", "cmbHtml", "cmbCSS", "cmbExtJs", "cmbJQuery", "cmbJQueryUI"};
    static const char* const buttons[] = {"btnHelpWScript", "btnHelpHtml",  "btnHelpCss",
                                          "btnHelpExtJs",   "btnHelpJquery", "btnHelpJqueryUI"};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        THelpRow row;
        row.Name = kHelpSources[i].Name;
        // Each source takes two grid rows: source 2 has its label on row 4 and its controls on row
        // 5.
        grid->addWidget(new QLabel(kHelpSources[i].Label, this), i * 2, 0, 1, 3);
        row.Combo = new TqxComboBox(this);
        row.Combo->setObjectName(combos[i]);
        row.Combo->setEditable(true);
        QToolButton* choose = nullptr;
        // The first source is a single help file and gets a file chooser; the other five are
        // folders.
        if (i == 0) {
            auto* b = new TqxChooseFileBitBtn(this);
            b->Filter = "Html Help Files (*.chm)|*.chm";
            b->Combo = row.Combo;
            choose = b;
        } else {
            auto* b = new TqxChooseDirButton(this);
            b->Combo = row.Combo;
            choose = b;
        }
        row.BrowserButton = new QToolButton(this);
        row.BrowserButton->setObjectName(buttons[i]);
        grid->addWidget(row.Combo, i * 2 + 1, 0);
        grid->addWidget(choose, i * 2 + 1, 1);
        grid->addWidget(row.BrowserButton, i * 2 + 1, 2);
        // The row's index is captured and not a pointer to it, because Rows is still growing and
        // moves its elements.
        connect(row.BrowserButton, &QToolButton::clicked, this, [this, i] { ChooseHelpBrowser(i); });
        if (QLineEdit* edit = row.Combo->lineEdit())
            connect(edit, &QLineEdit::editingFinished, this, [this, i] { EditPathExit(i); });
        Rows.push_back(row);
    }
    lblHelpOffline = LinkLabel(this, "lblHelpOffline", "Get Offline Help");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(lblHelpOffline);
    // Registered under this page's address, which the destructor uses to take it off again. A
    // listener left behind would call into a deleted page.
    GetBrowsers().AddChangeListener(this, [this](TBrowsers&) { BrowsersChanged(); });
}

THelpOptionsPage::~THelpOptionsPage() { GetBrowsers().RemoveChangeListener(this); }

void THelpOptionsPage::SetRowBrowser(int row, int browserId) {
    TBrowsers::ValidateBrowserId(browserId);
    THelpRow& r = Rows[size_t(row)];
    r.BrowserId = browserId;
    const QList<QIcon> icons = BrowserIcons();
    // For bkDefault the icon is that of the browser that is the default now, while the row keeps
    // bkDefault itself. It thus follows a later change of the default through BrowsersChanged.
    const int image = browserId == bkDefault ? GetBrowsers().DefaultBrowser() : browserId;
    // An id without an icon in the list gives an empty icon instead of an index out of range.
    r.BrowserButton->setIcon(image >= 0 && image < icons.size() ? icons[image] : QIcon());
    r.BrowserButton->setProperty("browserId", browserId);
}

void THelpOptionsPage::LoadOptions(IFPThreadIniFileUTF8*) {
    TCommonIniLock lock;
    IFPIniFileUTF8& ini = lock.Ini();
    for (size_t i = 0; i < Rows.size(); ++i) {
        THelpRow& r = Rows[i];
        r.Combo->clear();
        // Three keys belong to a source: its name holds the current path, the name with "_a" the
        // history and with "_id" the browser.
        std::string list = ini.ReadString("Help", r.Name + "_a", "");
        for (const std::string& item : SplitCommaText(list))
            if (!item.empty()) r.Combo->addItem(ToQString(item));
        // With no history at all, the known default location is offered in the list. It is not
        // made the current path, which is set from the file below.
        if (r.Combo->count() == 0) {
            const std::string def = DefaultHelpLocation(r.Name);
            if (!def.empty()) r.Combo->addItem(ToQString(def));
        }
        r.Combo->SetText(ini.ReadString("Help", r.Name, ""));
        SetRowBrowser(int(i), ini.ReadInteger("Help", r.Name + "_id", bkDefault));
    }
}

void THelpOptionsPage::ChooseHelpBrowser(int row) {
    THelpRow& r = Rows[size_t(row)];
    // The bottom-left corner of the button in screen coordinates, so the menu drops down below it.
    const QPoint p = r.BrowserButton->mapToGlobal(QPoint(0, r.BrowserButton->height()));
    GetBrowsersMenu().Popup(p.x(), p.y(), r.BrowserId, [this, row](QAction* item) {
        // A null item means the menu was closed without a choice, and the row keeps its browser.
        if (item) SetRowBrowser(row, item->data().toInt());
    });
}

void THelpOptionsPage::EditPathExit(int row) {
    THelpRow& r = Rows[size_t(row)];
    const std::string text = r.Combo->Text();
    const std::string tidy = TidyHelpPath(text);
    // Written back only when tidying changed something, so the field is not disturbed each time
    // the focus leaves it.
    if (tidy != text) r.Combo->SetText(tidy);
}

bool THelpOptionsPage::SaveOptions(IFPThreadIniFileUTF8*) {
    {
        TCommonIniLock lock;
        IFPIniFileUTF8& ini = lock.Ini();
        for (size_t i = 0; i < Rows.size(); ++i) {
            THelpRow& r = Rows[i];
            // Applying may come while the cursor is still in the field, before editingFinished, so
            // the path is tidied here again before it is stored.
            EditPathExit(int(i));
            const std::string text = r.Combo->Text();
            // A path typed by hand joins the history once; one already in the list is not added
            // again.
            if (!text.empty() && r.Combo->findText(ToQString(text)) < 0) r.Combo->addItem(ToQString(text));
            std::vector<std::string> items;
            for (int k = 0; k < r.Combo->count(); ++k) items.push_back(ToStdString(r.Combo->itemText(k)));
            ini.WriteString("Help", r.Name + "_a", JoinCommaText(items));
            ini.WriteString("Help", r.Name, text);
            ini.WriteInteger("Help", r.Name + "_id", r.BrowserId);
        }
    }
    // Done after the block above has released the file, so whoever opens a help source next finds
    // the new path there and not an already open database.
    for (const THelpRow& r : Rows) RemoveHelpDatabaseByName(r.Name);
    return true;
}

void THelpOptionsPage::BrowsersChanged() {
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].BrowserId == bkDefault) {
            SetRowBrowser(int(i), bkDefault);
            RemoveHelpDatabaseByName(Rows[i].Name);
        }
    RemoveHelpDatabaseByName("HtmlTidy");
    RemoveHelpDatabaseByName("");
}

// ---- the pages together --------------------------------------------------------------------------

TProgramOptionsPages::TProgramOptionsPages(QWidget* parent) {
    Highlighters = new THighlightersPage(State, parent);
    // The Editor page creates the shared preview. The Highlighters page made before it does not
    // need one until it loads or is activated.
    Editor = new TEditorOptionsPage(State, parent);
    Completion = new TCompletionOptionsPage(State, parent);
    Help = new THelpOptionsPage(State, parent);
}

TProgramOptionsPages::~TProgramOptionsPages() {
    // The order counts: detach the highlighter, delete the editor and clear the pointer, then
    // delete the pages. If a page went first, it would take the editor on its panel with it and
    // leave the pointer dangling.
    if (State.PreviewEditor) SetEditorHighlighter(*State.PreviewEditor, nullptr);
    delete State.PreviewEditor;
    State.PreviewEditor = nullptr;
    delete Highlighters;
    delete Editor;
    delete Completion;
    delete Help;
}

void TProgramOptionsPages::LoadOptions(IFPThreadIniFileUTF8* config) {
    // Makes OnChangeSynEditOptions ignore the signals sent while the controls are being filled.
    State.OptionsLoaded = false;
    // Editor comes before Highlighters, because the latter ends by applying the line colour and
    // falls back on EditorColors, which the Editor page has just read.
    Editor->LoadOptions(config);
    Completion->LoadOptions(config);
    Help->LoadOptions(config);
    Highlighters->LoadOptions(config);
    State.HLModified = false;
    State.EditorModified = false;
    State.OptionsLoaded = true;
}

bool TProgramOptionsPages::SaveOptions(IFPThreadIniFileUTF8* config) {
    const bool hl = State.HLModified, ed = State.EditorModified;
    // The first page that refuses ends the save. Pages before it have already written, and the
    // flags stay set, so the next attempt writes again and the message is still sent then.
    for (TProgramOptionsPage* p : Pages())
        if (!p->SaveOptions(config)) return false;
    // One message covers both kinds of change; its parameter is 1 when highlighters were changed
    // and 0 when only editor settings were.
    if (hl || ed) PostMainFormMessage(WM_USER, MainCmdEditorSettingsChanged, TMsgParam(intptr_t(hl)));
    State.HLModified = false;
    State.EditorModified = false;
    UpdateScriptHelp();
    // The reference tables are opened again for the document type in force.
    TdmHtml& html = dmHtml();
    // A negative document type means none is in force, and there is nothing to reopen.
    if (html.DocType() >= 0) html.LoadDocType(html.DocType(), true, "");
    return true;
}

void TProgramOptionsPages::PageChanged(QWidget* page) {
    if (page == Highlighters) {
        Highlighters->PageActivated();
    } else {
        // Any page other than Highlighters stops the caret from picking attributes. The preview
        // moves only when the Editor page asks for it and otherwise stays where it was.
        Highlighters->PageDeactivating();
        if (page == Editor) Editor->PageActivated();
    }
}

void TProgramOptionsPages::DialogClose(IFPThreadIniFileUTF8* config) { Highlighters->FormDestroy(config); }

// ---- the dialog ---------------------------------------------------------------------------------

TfrmOpts::TfrmOpts(QWidget* parent) : TCustomOptionsForm(parent) {
    setObjectName("frmOpts");
    // The tab bar scrolls instead of wrapping into rows.
    pc1->setUsesScrollButtons(true);
    // These four pages need the shared state in their constructor, so they go through the factory
    // form of AddOptionsFrame; the template form used further down passes a parent only. The casts
    // hold because each lambda makes exactly that type. The calls also fix the order of the tabs.
    Highlighters = static_cast<THighlightersPage*>(
        AddOptionsFrame([this](QWidget* p) -> TCustomOptionsFrame* { return new THighlightersPage(State, p); }));
    Editor = static_cast<TEditorOptionsPage*>(
        AddOptionsFrame([this](QWidget* p) -> TCustomOptionsFrame* { return new TEditorOptionsPage(State, p); }));
    Completion = static_cast<TCompletionOptionsPage*>(
        AddOptionsFrame([this](QWidget* p) -> TCustomOptionsFrame* { return new TCompletionOptionsPage(State, p); }));
    Help = static_cast<THelpOptionsPage*>(
        AddOptionsFrame([this](QWidget* p) -> TCustomOptionsFrame* { return new THelpOptionsPage(State, p); }));
    AddOptionsFrame<TfmeCodeTools>();
    AddOptionsFrame<TAppEnvFrame>();
}

TfrmOpts::~TfrmOpts() {
    // The pages and the preview go while the state they share is still there.
    if (State.PreviewEditor) SetEditorHighlighter(*State.PreviewEditor, nullptr);
    // Members are destroyed before the base class removes its child widgets. Left to the base, the
    // pages and the preview would outlive State, to which they still refer, so they are deleted
    // here by hand.
    delete State.PreviewEditor;
    State.PreviewEditor = nullptr;
    delete Highlighters;
    delete Editor;
    delete Completion;
    delete Help;
}

void TfrmOpts::DataFolderChanged(bool copyFiles) { MoveUserData(copyFiles); }

void TfrmOpts::LoadOptions(IFPThreadIniFileUTF8* config) {
    TCustomOptionsForm::LoadOptions(config);
    State.HLModified = false;
    State.EditorModified = false;
    // From here on a change in the Editor page's controls counts as an edit.
    State.OptionsLoaded = true;
    // Loading the Editor page puts the plain editor colour on the preview; this restores the
    // selected highlighter's own line colour, whichever page was loaded last.
    State.ApplyPreviewLineColor();
}

void TfrmOpts::SaveOptions(IFPThreadIniFileUTF8* config) {
    TCustomOptionsForm::SaveOptions(config);
    // The pages' save methods leave these flags set, so they still tell here what was changed.
    // They are cleared only after the message has been posted.
    const bool hl = State.HLModified, ed = State.EditorModified;
    if (hl || ed) PostMainFormMessage(WM_USER, MainCmdEditorSettingsChanged, TMsgParam(intptr_t(hl)));
    State.HLModified = false;
    State.EditorModified = false;
    UpdateScriptHelp();
    TdmHtml& html = dmHtml();
    if (html.DocType() >= 0) html.LoadDocType(html.DocType(), true, "");
}

void InstallProgramOptionsDialog() {
    // The dialog is made through Create and not with plain new, because the create step that adds
    // the key-map page runs there.
    SetProgramOptionsDialogClass([](QWidget* parent) -> QDialog* { return TCustomOptionsForm::Create<TfrmOpts>(parent); });
}

}  // namespace orvik
