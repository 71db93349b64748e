/*
 * Runs the file, folder, font and colour choices, each through its entry in the hook table or,
 * when that is unset, through a Qt dialog. File choices travel in a TFileDialogParams that carries
 * the settings in and the chosen name and filter out; filters and start paths are converted on the
 * way. The shared open dialog and the picture dialog keep their parameters in statics, so one
 * call's folder, title or filter can carry over to the next. On cancel most functions leave the
 * caller's value alone, while the save dialog empties it.
 */
#include "widgets/dialogs/file_dialogs.h"

#include "editor/gui/source_editor/source_editor.h"
#include "foundation/system/urls_and_programs.h"
#include "widgets/colors/color_texts.h"
#include "widgets/core/qt_text.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>

namespace orvik {

namespace {

// "*.js" as "*.[jJ][sS]": the file dialog compares names case-sensitively on this platform.
QString CaseInsensitiveMask(const QString& mask) {
    // As a wildcard "*.*" asks for a dot, so it becomes "*" to show names without an extension
    // too.
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*")) return QStringLiteral("*");
    QString out;
    bool inClass = false;
    for (QChar c : mask) {
        if (c == QLatin1Char('[')) inClass = true;
        else if (c == QLatin1Char(']')) inClass = false;
        // Letters inside an existing [..] class are copied as they stand, since brackets cannot
        // nest, and so are characters without two cases: "*.c1" gives "*.[cC]1".
        if (!inClass && c.isLetter() && c.toLower() != c.toUpper()) {
            out += QLatin1Char('[');
            out += c.toLower();
            out += c.toUpper();
            out += QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as one; a path that cannot be read
    // counts as no folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    // "/a/b.txt" gives "/a", and "/b.txt" gives "/" rather than an empty text; a bare name has no
    // folder.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Reads the settings from p and writes FileName and FilterIndex back only when a file was
// accepted, so a cancelled run leaves p as it was.
bool RunQtFileDialog(TFileDialogParams& p, bool save, bool applyOptions) {
    QFileDialog dlg(QApplication::activeWindow());
    if (!p.Title.empty()) dlg.setWindowTitle(ToQString(p.Title));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // setOptions replaces the whole set, so it has to come before the overwrite option is added,
    // or that option would be lost.
    if (applyOptions && p.Options) dlg.setOptions(QFileDialog::Options(p.Options));
    if (save && !p.OverwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = DialogFilterToQt(p.Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // FilterIndex counts from 1: of three filters, 2 picks filters[1], while 0 or 4 falls back
        // to the first.
        const int index = p.FilterIndex >= 1 && p.FilterIndex <= filters.size() ? p.FilterIndex - 1 : 0;
        dlg.selectNameFilter(filters[index]);
    }
    if (!p.DefaultExt.empty()) dlg.setDefaultSuffix(ToQString(p.DefaultExt));
    if (!p.InitialDir.empty()) dlg.setDirectory(ToQString(p.InitialDir));
    if (!p.FileName.empty()) dlg.selectFile(ToQString(p.FileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    p.FileName = ToStdString(dlg.selectedFiles().first());
    // A filter that is not in the list gives -1 + 1 = 0, which the next run treats as the first
    // filter.
    p.FilterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return true;
}

constexpr char kPictureFilter[] = "All pictures|*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.ico;*.svg;*.webp|All files|*.*";

// Lives as long as the program, so a later picture choice without an initial path starts from the
// last one.
TFileDialogParams& PictureDialog() {
    static TFileDialogParams params = [] {
        TFileDialogParams p;
        p.Filter = kPictureFilter;
        return p;
    }();
    return params;
}

QFont& SharedFont() {
    static QFont font;
    return font;
}

}  // namespace

TDialogHooks& DialogHooks() {
    // Built on first use and returned by reference; callers set entries directly on this one
    // table.
    static TDialogHooks hooks;
    return hooks;
}

QStringList DialogFilterToQt(const std::string& filter) {
    QStringList out;
    if (filter.empty()) return out;
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    // Captions and masks come in pairs; a last caption without masks is dropped, so a text without
    // "|" gives no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i].trimmed();
        // Qt reads the masks from the parentheses, so those already in the caption are cut before
        // the converted ones are added: "Scripts (*.js)" with "*.js;*.ts" becomes "Scripts
        // (*.[jJ][sS] *.[tT][sS])".
        static const QRegularExpression trailingMasks(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        caption.remove(trailingMasks);
        QStringList masks;
        for (const QString& m : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString mask = CaseInsensitiveMask(m.trimmed());
            // Compared after conversion, so "*.js;*.JS" yields a single mask.
            if (!mask.isEmpty() && !masks.contains(mask)) masks << mask;
        }
        if (masks.isEmpty()) masks << QStringLiteral("*");
        out << caption + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

void SetDialogInitialPath(TFileDialogParams& dialog, const std::string& path) {
    // An empty path changes nothing, which lets a shared dialog keep its remembered folder and
    // file.
    if (path.empty()) return;
    dialog.FileName.clear();
    if (IsFolder(path)) {
        dialog.InitialDir = path;
        return;
    }
    const std::size_t slash = path.rfind('/');
    // The file need not exist: "/home/u/a.txt" gives the name "a.txt" and the folder "/home/u". A
    // bare name leaves the folder empty.
    dialog.FileName = slash == std::string::npos ? path : path.substr(slash + 1);
    dialog.InitialDir = FolderOf(path);
}

TFileDialogParams& SharedOpenDialog() {
    static TFileDialogParams params;
    return params;
}

bool ExecOpenFileDialog(std::string& fileName, bool useShared, const std::string& initialPath,
                        const std::string& title, int options, const std::string& baseDir,
                        const std::string& filter) {
    TFileDialogParams fresh;
    // With useShared, a title or filter given here stays for later shared calls that pass none,
    // and the options argument is ignored.
    TFileDialogParams& p = useShared ? SharedOpenDialog() : fresh;
    SetDialogInitialPath(p, initialPath);
    if (!title.empty()) p.Title = title;
    if (!filter.empty()) p.Filter = filter;
    if (!useShared && options) p.Options = options;
    const auto& hook = DialogHooks().OpenFile;
    const bool ok = hook ? hook(p) : RunQtFileDialog(p, false, !useShared);
    if (!ok) return false;
    fileName = p.FileName;
    // Taken from the full name in p, not from fileName, which the next step may make relative to
    // baseDir.
    if (useShared) p.InitialDir = FolderOf(p.FileName);
    if (!baseDir.empty()) fileName = MakeRelativeFileName(fileName, baseDir);
    return true;
}

bool ExecOpenFilesDialog(TFileDialogParams& params, std::vector<std::string>& files) {
    files.clear();
    if (const auto& hook = DialogHooks().OpenFile) {
        if (!hook(params)) return false;
        size_t start = 0;
        // A hook returns several files in FileName, one per line, and empty lines are skipped:
        // "a\n\nb" gives a and b. At the last piece end is the size, so start passes it and the
        // loop stops.
        while (start <= params.FileName.size()) {
            size_t end = params.FileName.find('\n', start);
            if (end == std::string::npos) end = params.FileName.size();
            if (end > start) files.push_back(params.FileName.substr(start, end - start));
            start = end + 1;
        }
        return !files.empty();
    }
    QFileDialog dlg(QApplication::activeWindow());
    if (!params.Title.empty()) dlg.setWindowTitle(ToQString(params.Title));
    dlg.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters = DialogFilterToQt(params.Filter);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (!params.InitialDir.empty()) dlg.setDirectory(ToQString(params.InitialDir));
    if (dlg.exec() != QDialog::Accepted) return false;
    for (const QString& f : dlg.selectedFiles()) files.push_back(ToStdString(f));
    return !files.empty();
}

bool ExecSaveFileDialog(const std::string& defaultExt, std::string& fileName, const std::string& filter,
                        const std::string& title) {
    TFileDialogParams p;
    p.Title = title;
    p.DefaultExt = defaultExt;
    p.Filter = filter;
    p.FilterIndex = 1;
    p.OverwritePrompt = true;
    const auto& hook = DialogHooks().SaveFile;
    const bool ok = hook ? hook(p) : RunQtFileDialog(p, true, false);
    // Unlike the open dialogs, a cancelled save clears the caller's name, so the old value must
    // not be relied on after false.
    fileName = ok ? p.FileName : std::string();
    return ok && !fileName.empty();
}

bool PickPictureFile(std::string& fileName, const std::string& initialPath, const std::string& baseDir) {
    TFileDialogParams& p = PictureDialog();
    SetDialogInitialPath(p, initialPath);
    const auto& hook = DialogHooks().PictureFile;
    const bool ok = hook ? hook(p) : RunQtFileDialog(p, false, false);
    if (!ok) return false;
    fileName = p.FileName;
    if (!baseDir.empty()) fileName = MakeRelativeFileName(fileName, baseDir);
    return true;
}

bool ExecOpenDialogParams(TFileDialogParams& params) {
    const auto& hook = DialogHooks().OpenFile;
    // Works on the caller's own params, so the chosen file and filter index stay there, and the
    // Options bits are applied.
    return hook ? hook(params) : RunQtFileDialog(params, false, true);
}

bool ExecPictureDialogParams(TFileDialogParams& params) {
    const auto& hook = DialogHooks().PictureFile;
    return hook ? hook(params) : RunQtFileDialog(params, false, true);
}

std::string PictureDialogFilter() { return kPictureFilter; }

bool SelectDirectoryDialog(std::string& directory, const std::string& title) {
    // The hook gets the caller's folder itself, not a copy, and is not given the title.
    if (const auto& hook = DialogHooks().SelectDirectory) return hook(directory);
    QFileDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(title.empty() ? QStringLiteral("Select Folder") : ToQString(title));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (!directory.empty()) dlg.setDirectory(ToQString(directory));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    directory = ToStdString(dlg.selectedFiles().first());
    return true;
}

bool PickFont(QFont& font) {
    // The hook edits a copy, so a cancelled choice leaves the caller's font unchanged.
    QFont chosen = font;
    bool ok;
    if (const auto& hook = DialogHooks().Font) {
        ok = hook(chosen);
    } else {
        chosen = QFontDialog::getFont(&ok, font, QApplication::activeWindow());
    }
    if (!ok) return false;
    SharedFont() = chosen;
    font = chosen;
    return true;
}

bool PickColor(TColor& color) {
    uint32_t value = uint32_t(color);
    bool ok;
    if (const auto& hook = DialogHooks().Color) {
        ok = hook(value);
    } else {
        static QColor last;
        QColor start = ColorToQColor(color);
        // A colour with no valid Qt equivalent starts the dialog at the last colour picked in it,
        // or at white the first time.
        if (!start.isValid()) start = last.isValid() ? last : QColor(Qt::white);
        const QColor c = QColorDialog::getColor(start, QApplication::activeWindow());
        ok = c.isValid();
        if (ok) {
            last = c;
            // Red goes in the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x00563412.
            value = uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
        }
    }
    if (!ok) return false;
    color = TColor(value);
    return true;
}

// The colour comes by value, so the pick reaches the caller only as text, and a cancel leaves that
// text untouched.
bool PickColorText(TColor color, std::string& text, int mode) {
    if (!PickColor(color)) return false;
    text = ColorToHtmlText(color, mode);
    return true;
}

}  // namespace orvik
