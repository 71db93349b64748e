// The layout files: one section per component (or band) named by it; a Boolean that equals its
// default (true) is deleted rather than written.
#include "shell/layouts/layout_manager.h"

#include <algorithm>

#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Band positions are kept relative to the bar's edge and grabber.
constexpr int BandLeftOffset = 11;
// A band at Left 111 and Top 32 is stored as 100 and 30. LoadLayout gives the stored values to
// MoveBand without adding the offsets back, so MoveBand has to take relative positions.
constexpr int BandTopOffset = 2;

// LoadLayout reads a missing "Visible" as true, so deleting the key stores true and also clears a
// false left by an earlier save.
void WriteBoolDefTrue(IFPIniFileUTF8* ini, const std::string& section, const std::string& key, bool value) {
    if (value) ini->DeleteKey(section, key);
    else ini->WriteBool(section, key, false);
}

}  // namespace

TLayoutManager& GetLayoutManager() {
    static TLayoutManager manager;
    return manager;
}

TLayoutManager::TLayoutManager() = default;
TLayoutManager::~TLayoutManager() = default;

ILayoutComponent* TLayoutManager::RegisterComponent(std::unique_ptr<ILayoutComponent> component) {
    FComponents.push_back(std::move(component));
    return FComponents.back().get();
}

// Finds the entry by address and destroys the component with it, so the pointer is dead after this
// call. An unregistered pointer changes nothing.
void TLayoutManager::ComponentFreed(ILayoutComponent* component) {
    FComponents.erase(std::remove_if(FComponents.begin(), FComponents.end(),
                                     [component](const auto& c) { return c.get() == component; }),
                      FComponents.end());
}

void TLayoutManager::Reset() {
    FLayoutName.clear();
    FComponents.clear();
    LayoutFolder.clear();
}

// Leaves the path empty and returns false until a layout has a name. A missing LayoutFolder is
// replaced in the public field itself, so later calls keep using the fallback folder.
bool TLayoutManager::GetLayoutFileName(std::string& path) {
    path.clear();
    if (FLayoutName.empty()) return false;
    if (LayoutFolder.empty() || !CheckDirExists(LayoutFolder)) LayoutFolder = GetUserAppFolder(true);
    path = IncludeTrailingPathDelimiter(LayoutFolder) + FLayoutName + ".lyt";
    return true;
}

void TLayoutManager::SetLayout(const std::string& name) {
    std::string wanted = name.empty() ? std::string("default") : name;
    if (SameTextUTF8(wanted, FLayoutName)) return;
    // Before the first switch the current arrangement counts as "default". An empty name only
    // records that; "debug" goes on to save the arrangement to default.lyt and then loads
    // debug.lyt if it exists.
    if (FLayoutName.empty()) {
        FLayoutName = "default";
        if (name.empty()) return;
    }
    // Must come before the name changes, because SaveLayout takes its file from FLayoutName; the
    // other way round the old arrangement would go into the new layout's file.
    SaveLayout();
    FLayoutName = wanted;
    std::string path;
    // A layout without a file keeps the arrangement as it is, and the next save creates the file.
    if (GetLayoutFileName(path) && CheckFileExists(path)) LoadLayout(path);
}

void TLayoutManager::SaveLayout() {
    std::string path;
    if (!GetLayoutFileName(path)) return;
    IPtr<IFPIniFileUTF8> ini = NewIniFile(path);
    for (const auto& c : FComponents) {
        switch (c->Kind()) {
            case TLayoutKind::ControlBar:
                for (const TLayoutBand& band : c->Bands()) {
                    WriteBoolDefTrue(ini.get(), band.Name, "Visible", band.Visible);
                    ini->WriteInteger(band.Name, "Left", band.Left - BandLeftOffset);
                    ini->WriteInteger(band.Name, "Top", band.Top - BandTopOffset);
                }
                break;
            case TLayoutKind::Form: {
                const std::string section = c->Name();
                WriteBoolDefTrue(ini.get(), section, "Visible", c->IsShown());
                ini->WriteInteger(section, "Width", c->Width());
                ini->WriteInteger(section, "Height", c->Height());
                break;
            }
            case TLayoutKind::DockPanel: {
                const std::string section = c->Name();
                WriteBoolDefTrue(ini.get(), section, "Visible", !c->Collapsed());
                // A panel without an alignment has no meaningful size, so 0 is stored; LoadLayout
                // likewise skips the size while the panel is unaligned.
                ini->WriteInteger(section, "Size", c->Align() == TPanelAlign::None ? 0 : c->Size());
                break;
            }
            case TLayoutKind::DockSite:
                ini->WriteString(c->Name(), "State", c->State());
                break;
            default:
                break;
        }
    }
    ini->UpdateFile();
}

// Works in three passes: control bars and forms in the order they were registered, then the dock
// sites, then the dock panels. Changing this order lets a later step undo sizes already restored.
void TLayoutManager::LoadLayout(const std::string& path) {
    IPtr<IFPIniFileUTF8> ini = NewIniFile(path);
    std::vector<ILayoutComponent*> panels, sites;
    // A component applied may free another: walk a copy and check each is still registered.
    std::vector<ILayoutComponent*> order;
    for (const auto& c : FComponents) order.push_back(c.get());
    // Compares addresses only, so it can be asked about a component that has already been
    // destroyed.
    auto registered = [this](ILayoutComponent* c) {
        return std::any_of(FComponents.begin(), FComponents.end(), [c](const auto& p) { return p.get() == c; });
    };
    for (ILayoutComponent* c : order) {
        if (!registered(c)) continue;
        switch (c->Kind()) {
            case TLayoutKind::ControlBar:
                c->BeginAlign();
                // Bands returns a copy, so the fallback positions are those from before the loop,
                // even when moving one band shifts others.
                for (const TLayoutBand& band : c->Bands()) {
                    bool visible = ini->ReadBool(band.Name, "Visible", true);
                    // A disabled band is hidden whatever the file says.
                    c->SetBandVisible(band.Name, band.Enabled && visible);
                    // A band the file does not name stays where it is.
                    c->MoveBand(band.Name, ini->ReadInteger(band.Name, "Left", band.Left - BandLeftOffset),
                                ini->ReadInteger(band.Name, "Top", band.Top - BandTopOffset));
                }
                c->EndAlign();
                break;
            case TLayoutKind::Form: {
                bool visible = ini->ReadBool(c->Name(), "Visible", true);
                if (c->IsDocked()) c->ShowDockable(visible);
                else c->SetVisible(visible);
                break;
            }
            case TLayoutKind::DockPanel:
                panels.push_back(c);
                break;
            case TLayoutKind::DockSite:
                sites.push_back(c);
                break;
            default:
                break;
        }
    }
    // The sites' sizes and pages as they were left, before the panels fold or unfold.
    for (ILayoutComponent* s : sites)
        if (registered(s) && ini->ValueExists(s->Name(), "State")) s->SetState(ini->ReadString(s->Name(), "State", ""));
    for (ILayoutComponent* p : panels) {
        // Checked again because restoring a site or folding an earlier panel may have freed this
        // one.
        if (!registered(p)) continue;
        // The file stores the opposite of collapsed: "Visible" false folds the panel, and a
        // missing key unfolds it.
        p->SetCollapsed(!ini->ReadBool(p->Name(), "Visible", true));
        // Without a stored size the panel keeps its own.
        if (ini->ValueExists(p->Name(), "Size") && p->Align() != TPanelAlign::None)
            p->SetSize(ini->ReadInteger(p->Name(), "Size", p->Size()));
    }
}

}  // namespace orvik
