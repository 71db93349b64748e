/*
 * Turns the main window's docking into an ini file and back. Saving first numbers the tab groups
 * over all docks, then writes one section per named window and Qt's state last. Loading takes the
 * sections first, setting shown flags and floating geometry, then rebuilds sites and tabs from the
 * sorted places, then lets Qt's state override that result. The shown flags are applied at the
 * very end, because restoring the state changes visibility by itself.
 */
#include "shell/gui/docking/dock_arrangement.h"

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>

#include <algorithm>
#include <map>
#include <vector>

#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "shell/gui/docking/dock_manager.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

const char* const StateSection = "DockState";

const char* SiteName(Qt::DockWidgetArea area) {
    switch (area) {
        case Qt::LeftDockWidgetArea: return "left";
        case Qt::RightDockWidgetArea: return "right";
        default: return "bottom";
    }
}

// Leaves area untouched when it returns false. "floating" is no site here, so callers test for it
// first.
bool AreaOfSite(const std::string& site, Qt::DockWidgetArea& area) {
    if (site == "left") area = Qt::LeftDockWidgetArea;
    else if (site == "right") area = Qt::RightDockWidgetArea;
    else if (site == "bottom") area = Qt::BottomDockWidgetArea;
    else return false;
    return true;
}

// A window's spot as read from its section. The places are collected before any docking, since
// tabbing needs them sorted across all sections.
struct TPlace {
    QDockWidget* Dock = nullptr;
    std::string Site;
    int Book = 0;
    int Order = 0;
};

}  // namespace

std::string GetDefaultDockLayoutFileName() {
    return GetProgramFolder() + "DefaultFiles/orvik/" + AppShortName + "DI.ini";
}

void SaveDockTreeToFile(TDockMaster& master, const std::string& fileName) {
    QMainWindow& window = master.Window();
    IPtr<IFPIniFileUTF8> ini = NewIniFile(fileName);
    // Otherwise sections of windows that are no longer docked would stay in the file and be read
    // back.
    ini->EraseAllSections();
    // Books: the windows tabbed together, numbered in the order they are met.
    std::map<QDockWidget*, std::pair<int, int>> books;
    int nextBook = 0;
    for (const QPointer<QDockWidget>& d : master.Docks()) {
        // A dock already numbered as a tab of an earlier one is skipped. With docks A, B, C where
        // A and C are tabbed, A gets {0, 0}, C gets {0, 1} and B gets {1, 0}.
        if (!d || books.count(d)) continue;
        std::vector<QDockWidget*> group{d};
        if (!d->isFloating())
            for (QDockWidget* t : window.tabifiedDockWidgets(d)) group.push_back(t);
        for (size_t i = 0; i < group.size(); ++i) books[group[i]] = {nextBook, int(i)};
        ++nextBook;
    }
    for (const QPointer<QDockWidget>& d : master.Docks()) {
        if (!d) continue;
        std::string name;
        QWidget* form = d->widget();
        if (!form || !master.GetDockWindowName || !master.GetDockWindowName(form, name) || name.empty()) continue;
        const std::string site = d->isFloating() ? "floating" : SiteName(window.dockWidgetArea(d));
        ini->WriteString(name, "Site", site);
        ini->WriteInteger(name, "Book", books[d].first);
        ini->WriteInteger(name, "Order", books[d].second);
        // The flag is stored and not the actual visibility, so windows folded away with a
        // collapsed panel are still saved as shown.
        ini->WriteBool(name, "Visible", DockShownFlag(d));
        if (d->isFloating()) {
            ini->WriteInteger(name, "Left", d->x());
            ini->WriteInteger(name, "Top", d->y());
            ini->WriteInteger(name, "Width", d->width());
            ini->WriteInteger(name, "Height", d->height());
        }
    }
    ini->WriteString(StateSection, "Qt", window.saveState().toBase64().toStdString());
    ini->UpdateFile();
}

void LoadDockTreeFromFile(TDockMaster& master, const std::string& fileName) {
    QMainWindow& window = master.Window();
    IPtr<IFPIniFileUTF8> ini;
    try {
        ini = NewIniFile(fileName);
    } catch (const std::exception& e) {
        // Callers get a file that cannot be opened as the same exception type as a bad value.
        throw EDockTreeError(e.what());
    }
    const std::string state = ini->ReadString(StateSection, "Qt", "");
    std::vector<TPlace> places;
    bool anySection = false;
    IPtr<IFPStringListUTF8> sections = ini->ReadSections();
    for (int i = 0; i < sections->GetCount(); ++i) {
        const std::string name = sections->Get(i);
        if (name == StateSection) continue;
        // Counted before the window is looked up, so a file whose windows are all unknown still
        // passes as an arrangement.
        anySection = anySection || ini->ValueExists(name, "Site");
        QWidget* form = master.GetDockWindowByName ? master.GetDockWindowByName(name) : nullptr;
        if (!form) continue;
        QDockWidget* dock = master.DockOf(form);
        // Wrap leaves a new dock hidden with its flag off; the Visible value read below then
        // decides the flag.
        if (!dock) dock = master.Wrap(form);
        TPlace p;
        p.Dock = dock;
        p.Site = ini->ReadString(name, "Site", "");
        Qt::DockWidgetArea area;
        if (p.Site != "floating" && !AreaOfSite(p.Site, area))
            throw EDockTreeError("unknown site \"" + p.Site + "\" of " + name);
        p.Book = ini->ReadInteger(name, "Book", 0);
        p.Order = ini->ReadInteger(name, "Order", 0);
        places.push_back(p);
        SetDockShownFlag(dock, ini->ReadBool(name, "Visible", true));
        if (p.Site == "floating") {
            dock->setFloating(true);
            // Each missing value falls back to the dock's present geometry.
            dock->setGeometry(ini->ReadInteger(name, "Left", dock->x()), ini->ReadInteger(name, "Top", dock->y()),
                              ini->ReadInteger(name, "Width", dock->width()),
                              ini->ReadInteger(name, "Height", dock->height()));
        }
    }
    // Sorting by book and then order puts the head of each tab group first: (1,0), (0,1), (0,0)
    // becomes (0,0), (0,1), (1,0).
    std::sort(places.begin(), places.end(),
              [](const TPlace& a, const TPlace& b) { return a.Book != b.Book ? a.Book < b.Book : a.Order < b.Order; });
    std::map<int, QDockWidget*> firstOfBook;
    for (const TPlace& p : places) {
        if (p.Site == "floating") continue;
        Qt::DockWidgetArea area = Qt::BottomDockWidgetArea;
        AreaOfSite(p.Site, area);
        p.Dock->setFloating(false);
        auto first = firstOfBook.find(p.Book);
        // The first window of a book is docked at its site and the others are tabbed onto it, so
        // their own Site value no longer matters.
        if (first == firstOfBook.end()) {
            window.addDockWidget(area, p.Dock);
            firstOfBook[p.Book] = p.Dock;
        } else {
            window.tabifyDockWidget(first->second, p.Dock);
        }
    }
    // A file that names no window and holds no state is not an arrangement.
    if (!anySection && state.empty()) throw EDockTreeError("no arrangement in " + fileName);
    // Applied after the docks exist, as Qt matches its state to them by object name.
    if (!state.empty() && !window.restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state))))
        throw EDockTreeError("the window state cannot be applied");
    // Qt's state shows and hides the windows as they were; the panels keep their own collapsing.
    master.ApplyShownFlags();
}

}  // namespace orvik
