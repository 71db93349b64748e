// The tool windows that have no contents yet: the projects window is an empty pane with its name
// and caption, so the window can dock and arrange it.
#pragma once

#include <QWidget>

namespace orvik {

// An empty tool window with a component name and a caption.
class TToolPane : public QWidget {
    Q_OBJECT
public:
    TToolPane(const char* name, const char* caption, QWidget* parent = nullptr);
};

class TfrmProjects : public TToolPane {
    Q_OBJECT
public:
    explicit TfrmProjects(QWidget* parent = nullptr) : TToolPane("frmProjects", "Projects", parent) {}
};

}  // namespace orvik
