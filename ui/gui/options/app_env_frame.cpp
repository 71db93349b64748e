/*
 * Edits environment variables in one grid that serves several lists, next to a read-only grid of
 * the process's own variables. EntryLines runs parallel to the project type box: index 0 is the
 * active project, 1 the "Default" entry, and the project types follow from 2. ShownIndex tells
 * which list the grid holds; StoreGrid copies the grid back there and must run before the index
 * changes or the lists are saved. Saving sends index 0 to the project and the others to the
 * config, then applies the environment again.
 */
#include "ui/gui/options/app_env_frame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/system/app_environment.h"
#include "foundation/system/system_calls.h"
#include "projects/model/custom_project.h"
#include "projects/types/project_types.h"
#include "widgets/core/qt_text.h"
#include "widgets/trees/tree_routines.h"
#include "widgets/trees/value_editor.h"

extern char** environ;

namespace orvik {

namespace {

// Splits at the first "=", so "OPTS=a=b" gives the name "OPTS" and the value "a=b". A line without
// "=" is all name with an empty value.
void SplitLine(const std::string& line, std::string& name, std::string& value) {
    const size_t eq = line.find('=');
    name = eq == std::string::npos ? line : line.substr(0, eq);
    value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::vector<std::string> SectionLines(IFPThreadIniFileUTF8* ini, const std::string& section) {
    std::vector<std::string> lines;
    IPtr<IFPStringListUTF8> values = ini->ReadSectionValues(section);
    if (values)
        for (int i = 0; i < values->Count(); ++i) lines.push_back((*values)[i]);
    return lines;
}

// The lines worth keeping: a name and a value.
std::vector<std::string> NonEmpty(const std::vector<std::string>& lines) {
    std::vector<std::string> r;
    for (const auto& l : lines) {
        std::string n, v;
        SplitLine(l, n, v);
        if (!n.empty() && !v.empty()) r.push_back(l);
    }
    return r;
}

}  // namespace

TAppEnvFrame::TAppEnvFrame(QWidget* parent) : TCustomOptionsFrame(parent) {
    setObjectName("AppEnvFrame");
    SetCaption("Environment");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    outer->addWidget(split);

    auto* upper = new QWidget(split);
    auto* lu = new QVBoxLayout(upper);
    lu->setContentsMargins(4, 4, 4, 0);
    lblSysVars = new QLabel("System Variables", upper);
    lblSysVars->setObjectName("lblSysVars");
    veSysVars = new TVTValueEditor(upper);
    veSysVars->setObjectName("veSysVars");
    veSysVars->SetColumns({{"Name", 150}, {"Value", 326}});
    veSysVars->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lu->addWidget(lblSysVars);
    lu->addWidget(veSysVars);

    auto* lower = new QWidget(split);
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(4, 0, 4, 4);
    lblUserVars = new QLabel("User Variables", lower);
    lblUserVars->setObjectName("lblUserVars");
    veUserVars = new TVTValueEditor(lower);
    veUserVars->setObjectName("veUserVars");
    veUserVars->SetColumns({{"Name", 150}, {"Value", 326}});
    veUserVars->SetNameEditable(true);
    auto* row = new QHBoxLayout();
    cmbProjectType = new QComboBox(lower);
    cmbProjectType->setObjectName("cmbProjectType");
    cmbProjectType->setToolTip("Project Types");
    btnActiveType = new QPushButton(lower);
    btnActiveType->setObjectName("btnActiveType");
    btnActiveType->setToolTip("Active Project Type");
    btnAdd = new QPushButton("Add", lower);
    btnAdd->setObjectName("btnAdd");
    btnDelete = new QPushButton("Delete", lower);
    btnDelete->setObjectName("btnDelete");
    row->addWidget(cmbProjectType, 1);
    row->addWidget(btnActiveType);
    row->addWidget(btnAdd);
    row->addWidget(btnDelete);
    ll->addWidget(lblUserVars);
    ll->addWidget(veUserVars, 1);
    ll->addLayout(row);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnActiveType, &QPushButton::clicked, this, [this] { btnActiveTypeClick(); });
    // Gives the button its first text; the click handler does no more than refresh it.
    btnActiveTypeClick();
}

void TAppEnvFrame::btnActiveTypeClick() {
    std::shared_ptr<TCustomProject> project = GetActiveCustomProject();
    btnActiveType->setText(project ? ToQString(project->GetTypeName()) : QString());
    // Without an active project the button is disabled and its text is empty.
    btnActiveType->setEnabled(bool(project));
}

void TAppEnvFrame::PageActivated() {
    if (PageLoaded) return;
    PageLoaded = true;
    std::shared_ptr<TCustomProject> project = GetActiveCustomProject();
    std::vector<std::string> types;
    GetProjectTypeList(types, false);
    // "Default" is added by hand as entry 1 below, so it is taken out of the type list to avoid a
    // second entry.
    types.erase(std::remove(types.begin(), types.end(), std::string("Default")), types.end());

    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    cmbProjectType->clear();
    EntryLines.clear();
    cmbProjectType->addItem(project ? ToQString(project->Name) : QStringLiteral("(no project)"));
    // Every addItem is paired with one push_back in the same order. SaveOptions relies on that
    // when it finds a list's section by its box index.
    EntryLines.push_back(GetProjectEnvironment());
    cmbProjectType->addItem("Default");
    EntryLines.push_back(SectionLines(ini.get(), "Environment"));
    for (const auto& t : types) {
        cmbProjectType->addItem(ToQString(t));
        EntryLines.push_back(SectionLines(ini.get(), GetEnvSectionName(2, t)));
    }

    // The environment the program started with.
    RestoreProcessEnvironment();
    std::vector<std::string> system;
    {
        // The lock covers only the copying of the strings; sorting and showing them work on the
        // copies.
        std::lock_guard<std::mutex> lock(EnvironmentLock());
        for (char** e = environ; e && *e; ++e) system.emplace_back(*e);
    }
    std::sort(system.begin(), system.end());
    FillGrid(veSysVars, system);

    ShownIndex = 0;
    cmbProjectType->setCurrentIndex(0);
    FillGrid(veUserVars, EntryLines[0]);
    // Connected after the box is filled and index 0 is shown, so ProjectTypeChanged does not run
    // for a half-built list.
    connect(cmbProjectType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { ProjectTypeChanged(i); });
    SetProjectEnvironment(EntryLines[0]);
    ApplyAppEnvironment();
}

void TAppEnvFrame::FillGrid(TVTValueEditor* grid, const std::vector<std::string>& lines) {
    grid->BeginUpdate();
    grid->Clear();
    for (const auto& l : lines) {
        std::string n, v;
        SplitLine(l, n, v);
        // A line without a name, such as "=x", gets no row.
        if (!n.empty()) grid->AddItem(n, v);
    }
    grid->EndUpdate();
}

void TAppEnvFrame::StoreGrid() {
    // Does nothing while no valid entry is shown, for instance before the page is first opened.
    if (ShownIndex < 0 || ShownIndex >= int(EntryLines.size())) return;
    // Ends an open cell edit first, so text still being typed is part of what is stored.
    if (veUserVars->IsEditing()) veUserVars->EndEditNode();
    std::vector<std::string> lines;
    veUserVars->GetNameValues(lines);
    std::vector<std::string> kept;
    for (const auto& l : lines)
        if (!l.empty() && l[0] != '=') kept.push_back(l);
    EntryLines[ShownIndex] = kept;
}

void TAppEnvFrame::ProjectTypeChanged(int index) {
    // Has to run while ShownIndex still names the old entry; after the assignment the old rows
    // would land in the new entry's list.
    StoreGrid();
    ShownIndex = index;
    if (index >= 0 && index < int(EntryLines.size())) FillGrid(veUserVars, EntryLines[index]);
}

// Adds an empty row and opens its name cell at once. If the name stays empty, StoreGrid leaves the
// row out.
void TAppEnvFrame::btnAddClick() {
    TPropTreeNode* node = veUserVars->AddItem(std::string(), std::string());
    VTSelectNode(veUserVars, node, 0);
    veUserVars->setFocus();
    veUserVars->EditNode(node, 0);
}

void TAppEnvFrame::btnDeleteClick() {
    // The edit is cancelled before the node goes, so no editor stays open on a deleted row.
    if (veUserVars->IsEditing()) veUserVars->CancelEditNode();
    if (TPropTreeNode* node = veUserVars->FocusedNode()) VTDeleteNodeSelectNeighbour(veUserVars, node);
}

bool TAppEnvFrame::SaveOptions(IFPThreadIniFileUTF8* config) {
    // EntryLines is empty until the page has been opened, so the fixed index 1 below depends on
    // this return.
    if (!PageLoaded) return true;
    StoreGrid();
    auto write = [config](const std::string& section, const std::vector<std::string>& lines) {
        // Erasing first is what makes deleted variables disappear, since the loop only writes
        // those that remain.
        config->EraseSection(section);
        for (const auto& l : NonEmpty(lines)) {
            std::string n, v;
            SplitLine(l, n, v);
            config->WriteString(section, n, v);
        }
    };
    write("Environment", EntryLines[1]);
    for (int i = 2; i < int(EntryLines.size()); ++i)
        write(GetEnvSectionName(2, ToStdString(cmbProjectType->itemText(i))), EntryLines[i]);
    config->UpdateFile();
    // The project's list is not written to the config; it is handed over here and stored by saving
    // the active project, if there is one.
    SetProjectEnvironment(NonEmpty(EntryLines[0]));
    if (std::shared_ptr<TCustomProject> project = GetActiveCustomProject()) project->Save(true);
    // Comes last, after the config and the project list have been updated.
    ApplyAppEnvironment();
    return true;
}

void TAppEnvFrame::DialogClose() {}

// While a cell is being edited, Escape should not close the dialog.
bool TAppEnvFrame::CanCloseOnEscape() { return !veUserVars->IsEditing(); }

}  // namespace orvik
