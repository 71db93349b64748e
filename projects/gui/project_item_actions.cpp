/*
 * Carries out the project tree's add and create commands, supplies the tree's images and fills its
 * popup menu. RegisterProjectItemCommands ties the handlers to action names, and
 * TQMenuProjectMenu::AddAction falls back to those names when the window has no such action. The
 * handlers take the active project and its selected item at the moment they run, and end quietly
 * without a project or when a dialog is cancelled. Folder images are drawn from the style only
 * when first needed.
 */
#include "projects/gui/project_item_actions.h"

#include <QApplication>
#include <QBuffer>
#include <QIconEngine>
#include <QPainter>
#include <QMenu>
#include <QPixmap>
#include <QStyle>

#include "documents/frames/main_form.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "projects/model/custom_project.h"
#include "projects/model/project_commands.h"
#include "widgets/actions/action_list.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/file_dialogs.h"
#include "widgets/dialogs/input_box.h"
#include "widgets/images/shell_image_list.h"

namespace orvik {

namespace {

// The folder of the selected item: a folder item's path, the project's working folder; none else.
std::string SelectedFolder(TCustomProject& project) {
    // With no selection or another kind of item the cast yields null and the result is empty,
    // which the two create commands take as nothing to do.
    TCustomProjectItem* item = project.GetSelectedItem();
    if (item == &project) return project.WorkingDir;
    if (auto* dir = dynamic_cast<TFileSysDirItem*>(item)) return dir->Path;
    return std::string();
}

void AddFiles() {
    auto project = GetActiveCustomProject();
    if (!project) return;
    TCustomProjectItem* item = project->GetSelectedItem();
    TFileDialogParams params;
    params.Title = "Add Files";
    params.Filter = "All files (*.*)|*.*";
    params.InitialDir = project->WorkingDir;
    std::vector<std::string> files;
    if (!ExecOpenFilesDialog(params, files)) return;
    for (const std::string& f : files) {
        // A file the item already has is skipped, so adding the same selection again changes
        // nothing.
        if (item->FindChildOfClass<TFileSysFileItem>(true, f)) continue;
        item->AddChild(project->CreateFileItem(item, f));
    }
}

void AddFolder() {
    auto project = GetActiveCustomProject();
    if (!project) return;
    TCustomProjectItem* item = project->GetSelectedItem();
    // The variable is both the folder the dialog starts in and the place for its answer.
    std::string folder = project->WorkingDir;
    if (!SelectDirectoryDialog(folder, "Add Folder") || folder.empty()) return;
    // The trailing delimiter goes first, so that "src/" and "src" count as one folder in the
    // duplicate check below.
    folder = ExcludeTrailingPathDelimiter(folder);
    if (item->FindChildOfClass<TFileSysDirItem>(true, folder)) return;
    std::unique_ptr<TCustomProjectItem> dir = project->CreateDirItem(item, folder);
    // Lets the user rename the entry: the project tree opens its name editor only for items whose
    // name is not fixed.
    dir->FixedName = false;
    item->AddChild(std::move(dir));
}

void AddVirtualFolder() {
    auto project = GetActiveCustomProject();
    if (!project) return;
    TCustomProjectItem* item = project->GetSelectedItem();
    std::string name;
    if (!InputQuery("Add Virtual Folder", "Name", name) || name.empty()) return;
    // A second virtual folder of the same name is dropped without a message.
    if (item->FindChildOfClass<TVirtualFolderItem>(true, name)) return;
    item->AddChild(std::make_unique<TVirtualFolderItem>(item, name));
}

// Works on the disk only: no item is added to the project here.
void CreateSysFolder() {
    auto project = GetActiveCustomProject();
    if (!project) return;
    const std::string folder = SelectedFolder(*project);
    // Checked before the name is asked for, so the user is not prompted when there is no folder to
    // create in.
    if (folder.empty()) return;
    std::string name;
    if (!InputQuery("Create Folder", "Name", name) || name.empty()) return;
    const std::string full = IncludeTrailingPathDelimiter(folder) + name;
    if (!ForceDirs(full)) ShowErrorBox("Cannot create directory \"" + full + "\"");
}

void CreateSysFile() {
    auto project = GetActiveCustomProject();
    if (!project) return;
    const std::string folder = SelectedFolder(*project);
    if (folder.empty()) return;
    IMainForm* form = MainForm();
    // The save dialog of the new document starts in that folder.
    if (form && form->NewFileFromTemplate()) SharedOpenDialog().InitialDir = folder;
}

// Renders the icon at 16 by 16 and encodes it in memory. The length is passed explicitly because
// PNG data contains zero bytes.
std::string PngOf(const QIcon& icon) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(16, 16).save(&buffer, "PNG");
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The style's folder image ("FOLDER_0" closed, "FOLDER_1" link), made when a folder item first
// asks for that one: the link image composes every size of the theme's folder (up to 512 pixels),
// a cost a tree without link or virtual folders need not pay.
void EnsureFolderImage(const std::string& name) {
    // The loaded data is not used; the load only tests whether the resource exists, so the image
    // is made once per name. Without an application object there is no style to ask, and nothing
    // is registered.
    std::string data;
    if (qApp && !LoadResourceString(name, data))
        RegisterResource(name, PngOf(qApp->style()->standardIcon(name == "FOLDER_1" ? QStyle::SP_DirLinkIcon
                                                                                    : QStyle::SP_DirIcon)));
}

// A folder image that is made when it is first drawn or measured: the project tree takes its
// icons when the default project opens at start, long before (or without) being painted.
class TFolderIconEngine : public QIconEngine {
public:
    // Holds just the name until Qt asks for pixels or sizes; each of those calls goes through
    // Real.
    explicit TFolderIconEngine(std::string name) : FName(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Real().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Real().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("orvik-folder"); }
    // The copy takes over an image already made. A copy taken earlier makes its own icon later,
    // but finds the PNG already registered.
    QIconEngine* clone() const override { return new TFolderIconEngine(*this); }

private:
    // The same image the resource gives: its PNG read into a pixmap.
    const QIcon& Real() {
        // The flag is set before the work, so the image is fetched once, even if what comes back
        // is an empty icon.
        if (!FMade) {
            FMade = true;
            EnsureFolderImage(FName);
            FReal = ResourceIcon(FName);
        }
        return FReal;
    }

    std::string FName;
    bool FMade = false;
    QIcon FReal;
};

}  // namespace

void RegisterProjectItemCommands() {
    TProjectCommand existing;
    // The first command stands for all five: if it is known, none is registered again.
    if (FindProjectCommand("actAddProjectFileItem", existing)) return;
    RegisterProjectCommand("actAddProjectFileItem", "Add Files...", AddFiles);
    RegisterProjectCommand("actAddProjectDirItem", "Add Folder...", AddFolder);
    RegisterProjectCommand("actAddProjectVirtualFolderItem", "Add Virtual Folder...", AddVirtualFolder);
    RegisterProjectCommand("actCreateSysFolder", "Create Folder...", CreateSysFolder);
    RegisterProjectCommand("actCreateSysFile", "Create File...", CreateSysFile);
}

void InstallProjectItemImages() {
    // Gives the image's index in the window's list, or -1 when there is no main form.
    ProjectItemImageHooks().Bitmap = [](const std::string& name) {
        IMainForm* form = MainForm();
        if (name == "FOLDER_0" || name == "FOLDER_1") {
            // With an image list the folder icon goes in unmade and the QIcon owns its engine.
            // Without one the PNG is made at once and the name takes the same way as other
            // bitmaps.
            if (TImageList* list = form && qApp ? form->GetImageList() : nullptr)
                return list->Add(QIcon(new TFolderIconEngine(name)));
            EnsureFolderImage(name);
        }
        return form ? form->AddBitmapResource(name, nullptr) : -1;
    };
    ProjectItemImageHooks().FileIcon = [](const std::string& path) { return GetShellImageList().GetFileIconIndex(path); };
}

// ---- the menu adapter ----

TQMenuProjectMenu::TQMenuProjectMenu(QMenu* menu, std::function<QAction*(const std::string&)> findAction)
    : FMenu(menu), FFindAction(std::move(findAction)) {}

// The window's own action wins, and is shared with the menu, so its state and shortcut stay the
// same. Otherwise a new action is made from the registered command; a name known to neither adds
// nothing.
void TQMenuProjectMenu::AddAction(const std::string& actionName, bool checked) {
    QAction* action = FFindAction ? FFindAction(actionName) : nullptr;
    if (action) {
        FMenu->addAction(action);
    } else {
        TProjectCommand command;
        if (!FindProjectCommand(actionName, command)) return;
        action = FMenu->addAction(ToQString(command.Caption));
        action->setObjectName(ToQString(actionName));
        // The name is captured by value, because the click comes after this call has returned.
        QObject::connect(action, &QAction::triggered, [actionName] { ExecuteProjectCommand(actionName); });
    }
    // The checked argument counts for this one action only. setChecked does not emit triggered, so
    // setting the mark does not run the command.
    if (actionName == "actShowProjectParentDir") {
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void TQMenuProjectMenu::AddSeparator() { FMenu->addSeparator(); }

void TQMenuProjectMenu::AddItem(const std::string& caption, std::function<void()> onClick) {
    QAction* action = FMenu->addAction(ToQString(caption));
    QObject::connect(action, &QAction::triggered, std::move(onClick));
}

// Separators are actions too, so a menu holding only separators is not empty.
bool TQMenuProjectMenu::IsEmpty() { return FMenu->actions().isEmpty(); }

}  // namespace orvik
