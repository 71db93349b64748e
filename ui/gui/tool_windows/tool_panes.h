// An empty tool window with a name and a caption, for a pane whose contents are not there, so the
// window can still dock and arrange it.
#pragma once

#include <QWidget>

namespace orvik {

// An empty tool window with a component name and a caption.
class TToolPane : public QWidget {
    Q_OBJECT
public:
    TToolPane(const char* name, const char* caption, QWidget* parent = nullptr);
};

}  // namespace orvik
