/*
 * Runs the save, open and folder dialogs for the main window. Save and open ask the dialog hook
 * when one is set and otherwise share one routine over Qt's file dialog; both write the choice
 * back into the caller's parameters, so the next call can start from it.
 */
#include "shell/gui/main_window/window_dialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/file_dialogs.h"

namespace orvik {

namespace {

bool RunQt(TFileDialogParams& p, bool save, std::vector<std::string>* files) {
    QFileDialog dlg(QApplication::activeWindow());
    if (!p.Title.empty()) dlg.setWindowTitle(ToQString(p.Title));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFiles);
    if (save && !p.OverwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = DialogFilterToQt(p.Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // FilterIndex counts from 1: 2 of 3 filters picks filters[1], while 0 or 7 falls back to
        // the first.
        int index = p.FilterIndex >= 1 && p.FilterIndex <= filters.size() ? p.FilterIndex - 1 : 0;
        dlg.selectNameFilter(filters[index]);
    }
    if (!p.DefaultExt.empty()) dlg.setDefaultSuffix(ToQString(p.DefaultExt));
    if (!p.InitialDir.empty()) dlg.setDirectory(ToQString(p.InitialDir));
    if (!p.FileName.empty()) dlg.selectFile(ToQString(p.FileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    p.FileName = ToStdString(dlg.selectedFiles().first());
    // Back to counting from 1; a filter that is not in the list gives -1 + 1 = 0.
    p.FilterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (files)
        for (const QString& f : dlg.selectedFiles()) files->push_back(ToStdString(f));
    return true;
}

}  // namespace

bool RunSaveFileDialog(TFileDialogParams& params) {
    const auto& hook = DialogHooks().SaveFile;
    bool ok = hook ? hook(params) : RunQt(params, true, nullptr);
    return ok && !params.FileName.empty();
}

bool RunOpenFilesDialog(TFileDialogParams& params, std::vector<std::string>& files) {
    files.clear();
    const auto& hook = DialogHooks().OpenFile;
    if (hook) {
        if (!hook(params)) return false;
        size_t start = 0;
        // For a, two line feeds and b (size 4) the starts are 0, 2, 3 and 5: a and b are taken,
        // the empty piece between them is skipped, and 5 ends the loop.
        while (start <= params.FileName.size()) {
            size_t end = params.FileName.find('\n', start);
            if (end == std::string::npos) end = params.FileName.size();
            if (end > start) files.push_back(params.FileName.substr(start, end - start));
            start = end + 1;
        }
        if (!files.empty()) params.FileName = files.front();
    } else if (!RunQt(params, false, &files)) {
        return false;
    }
    if (!files.empty()) params.InitialDir = GetFileDir(files.front());
    return !files.empty();
}

bool RunFolderDialog(const std::string& title, const std::string& initialDir, std::string& folder) {
    // The dialog works on a copy, so a cancelled choice leaves the caller's folder as it was.
    std::string chosen = initialDir;
    if (!SelectDirectoryDialog(chosen, title) || chosen.empty()) return false;
    folder = chosen;
    return true;
}

}  // namespace orvik
