// The image list of the desktop's file icons: one index per distinct file type, kept for the run.
#pragma once

#include <QIcon>

#include <map>
#include <string>
#include <vector>

class QPainter;
class QPoint;

namespace orvik {

class TImageListShell {
public:
    static constexpr int IconSize = 16;

    // The index of the file's icon (by its type; a folder has the folder icon); -1 when there is
    // none.
    int GetFileIconIndex(const std::string& fileName);
    int Count() const { return int(FIcons.size()); }
    QIcon Icon(int index) const;
    // Draws the icon at Index; disabled in the style's disabled look.
    void Draw(QPainter& painter, int index, const QPoint& topLeft, bool enabled = true) const;

private:
    std::map<std::string, int> FIndexByType;
    std::vector<QIcon> FIcons;
};

// The one shell image list, made on first use.
TImageListShell& GetShellImageList();

}  // namespace orvik
