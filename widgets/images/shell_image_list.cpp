/*
 * Maps file names to icon indexes by MIME type and draws icons by index. GetFileIconIndex appends
 * to FIcons and records the place in FIndexByType; nothing here removes an icon, so an index stays
 * valid once handed out.
 */
#include "widgets/images/shell_image_list.h"
#include "foundation/core/caught.h"

#include "widgets/core/qt_text.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>

namespace orvik {

int TImageListShell::GetFileIconIndex(const std::string& fileName) {
    try {
        if (fileName.empty()) return -1;
        const QString name = ToQString(fileName);
        const QFileInfo info(name);
        static const QMimeDatabase mimes;
        // A missing file is typed by its name alone, so "notes.txt" gets an index before it
        // exists.
        const QMimeType mime = info.exists() ? mimes.mimeTypeForFile(info) : mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        const std::string key = ToStdString(mime.name());
        if (auto it = FIndexByType.find(key); it != FIndexByType.end()) return it->second;
        // Falls back from the type's own theme icon to its generic one, then to the platform's
        // provider.
        QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
        if (icon.isNull()) {
            static const QFileIconProvider provider;
            icon = info.exists() ? provider.icon(info)
                                 : provider.icon(mime.inherits(QStringLiteral("inode/directory"))
                                                     ? QAbstractFileIconProvider::Folder
                                                     : QAbstractFileIconProvider::File);
        }
        // Nothing is recorded on failure, so the next request for this type tries again.
        if (icon.isNull()) return -1;
        FIcons.push_back(icon);
        const int index = int(FIcons.size()) - 1;
        FIndexByType.emplace(key, index);
        return index;
    } catch (...) {
        LogCaught("Finding the icon of a file type");
        return -1;
    }
}

QIcon TImageListShell::Icon(int index) const {
    // Accepts the -1 of GetFileIconIndex and answers an empty icon.
    return index >= 0 && index < Count() ? FIcons[std::size_t(index)] : QIcon();
}

void TImageListShell::Draw(QPainter& painter, int index, const QPoint& topLeft, bool enabled) const {
    if (index < 0 || index >= Count()) return;
    FIcons[std::size_t(index)].paint(&painter, QRect(topLeft, QSize(IconSize, IconSize)), Qt::AlignCenter,
                                     enabled ? QIcon::Normal : QIcon::Disabled);
}

TImageListShell& GetShellImageList() {
    static TImageListShell list;
    return list;
}

}  // namespace orvik
