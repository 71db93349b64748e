/*
 * Hosts a property tree whose manager is supplied from outside, and ties it to the HTML documents
 * through hooks. The first inspector built becomes the shared one and installs the hooks; its
 * destructor takes them out again. Showing the window asks the active document for a parse, and
 * the refresh hook lets the manager update the tree. Column widths are read from the user settings
 * in the constructor and written back in the destructor.
 */
#include "ui/gui/tool_windows/object_inspector.h"

#include <QComboBox>
#include <QHeaderView>
#include <QShowEvent>
#include <QVBoxLayout>

#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/html/htm_child_frame.h"
#include "documents/gui/html/htm_prop_manager.h"
#include "documents/gui/proptree/tv_prop.h"
#include "documents/gui/proptree/tv_prop_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {
TfrmObjInsp* GInspector = nullptr;

constexpr char kSection[] = "frmObjInsp";
constexpr int kNameWidth = 130;
constexpr int kValueWidth = 153;

IPtr<IFPThreadIniFileUTF8> UserIni() { return GetCachedIniFile(GetUserIniFileName(), 300); }
}  // namespace

TfrmObjInsp* GetObjectInspector() { return GInspector; }

TfrmObjInsp::TfrmObjInsp(QWidget* parent) : QWidget(parent) {
    setObjectName("taginsp");
    setProperty("HelpKeyword", QStringLiteral("taginsp"));
    setWindowTitle("Object Inspector");
    resize(287, 448);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fmeProp = new TTVPropFrame(this);
    fmeProp->setObjectName("fmeProp");
    layout->addWidget(fmeProp);
    // Set before the settings are read, so these widths stand when no settings object is returned
    // or reading throws.
    fmeProp->tv1->header()->resizeSection(0, kNameWidth);
    fmeProp->tv1->header()->resizeSection(1, kValueWidth);
    RegisterAppEvent(AppEventTerminating, AppEventProc(this, "objinsp-end", [this](void*, bool&, int&) { ProgramEnding(); }));
    try {
        if (IPtr<IFPThreadIniFileUTF8> ini = UserIni()) {
            fmeProp->tv1->header()->resizeSection(0, ini->ReadInteger(kSection, "col0w", kNameWidth));
            fmeProp->tv1->header()->resizeSection(1, ini->ReadInteger(kSection, "col1w", kValueWidth));
        }
    } catch (const std::exception&) {
        // Unreadable settings leave the designed widths.
    }
    // A second inspector gets its own tree and widths but leaves the hooks with the first.
    if (!GInspector) {
        GInspector = this;
        // The HTML frames put their managers into this tree; a press in a page or an undo there
        // ends the tree's edit first; a parse of the active document refreshes what is shown.
        SetHtmTagInspectorFrame(fmeProp);
        SetEndPropertyEditHook([this] { EndEdits(); });
        // A hidden inspector skips the refresh and catches up through the parse that FormShow
        // requests.
        TextFrameHooks().RefreshTagInspector = [this] {
            if (isVisible() && fmeProp->Manager) fmeProp->Manager->Update();
        };
    }
}

TfrmObjInsp::~TfrmObjInsp() {
    UnregisterAppEventObject(this);
    // The hooks capture this, so the inspector that installed them must remove them before it
    // goes; another instance must leave them alone.
    if (GInspector == this) {
        GInspector = nullptr;
        TextFrameHooks().RefreshTagInspector = nullptr;
        SetEndPropertyEditHook(nullptr);
        SetHtmTagInspectorFrame(nullptr);
    }
    fmeProp->SetManager(nullptr);
    try {
        if (IPtr<IFPThreadIniFileUTF8> ini = UserIni()) {
            ini->WriteInteger(kSection, "col0w", fmeProp->tv1->header()->sectionSize(0));
            ini->WriteInteger(kSection, "col1w", fmeProp->tv1->header()->sectionSize(1));
        }
    } catch (const std::exception&) {
        // A settings file that cannot be written keeps the widths it has.
    }
}

void TfrmObjInsp::Clear() {
    fmeProp->tv1->Clear();
    fmeProp->cmb1->clear();
}

std::string TfrmObjInsp::GetExpandedIds() const {
    std::string ids;
    fmeProp->GetExpandedIds(ids);
    return ids;
}

void TfrmObjInsp::SetExpandedIds(const std::string& ids) { fmeProp->SetExpandedIds(ids); }

// The edit ends while the manager is still attached, and the tree is emptied once the manager is
// detached. Without a manager there is just the frame pointer to drop.
void TfrmObjInsp::ReleaseFrame() {
    FFrame = nullptr;
    // The manager works on the frame's editor and page: it must not outlive them.
    if (fmeProp->Manager) {
        fmeProp->tv1->EndEditNode();
        fmeProp->SetManager(nullptr);
        Clear();
    }
}

void TfrmObjInsp::EndEdits() { fmeProp->tv1->EndEditNode(); }

std::string TfrmObjInsp::CurrentText() const { return fmeProp->cmb1->currentText().toStdString(); }

void TfrmObjInsp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimized window, and
    // triggers no new parse.
    if (!event->spontaneous()) FormShow();
}

void TfrmObjInsp::FormShow() {
    // A parse of the active document fills the tree.
    IMainForm* form = MainForm();
    if (!form) return;
    IPtr<ICustomChildForm> doc = form->GetActiveDocument();
    // No active document, or a child frame that is not a TfmeChild, leaves the tree as it is.
    if (auto* text = doc ? dynamic_cast<TfmeChild*>(doc->GetChildFrame()) : nullptr) text->RequestParse();
}

void TfrmObjInsp::ShowElement() {
    if (fmeProp->Manager) fmeProp->Manager->Update();
}

// With a manager attached, clearing goes through it before it is detached; otherwise the tree is
// cleared directly. The main form may be absent, hence the test before the status text is reset.
void TfrmObjInsp::ProgramEnding() {
    fmeProp->tv1->EndEditNode();
    if (fmeProp->Manager) {
        fmeProp->Manager->Clear();
        fmeProp->SetManager(nullptr);
    } else {
        fmeProp->tv1->Clear();
    }
    if (IMainForm* form = MainForm()) form->SetStatusText(std::string());
    fmeProp->cmb1->clear();
}

}  // namespace orvik
