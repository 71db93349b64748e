// The tool windows that have no contents yet: the debugger's locals and watches and the projects
// window are empty panes with their names and captions, so the window can dock and arrange them.
#pragma once

#include <QWidget>

namespace orvik {

// An empty tool window with a component name and a caption.
class TToolPane : public QWidget {
    Q_OBJECT
public:
    TToolPane(const char* name, const char* caption, QWidget* parent = nullptr);
};

class TfrmLocals : public TToolPane {
    Q_OBJECT
public:
    explicit TfrmLocals(QWidget* parent = nullptr) : TToolPane("frmLocals", "Locals", parent) {}
};

class TfrmWatch : public TToolPane {
    Q_OBJECT
public:
    explicit TfrmWatch(QWidget* parent = nullptr) : TToolPane("frmWatch", "Watch List", parent) {}
};

class TfrmProjects : public TToolPane {
    Q_OBJECT
public:
    explicit TfrmProjects(QWidget* parent = nullptr) : TToolPane("frmProjects", "Projects", parent) {}
};

}  // namespace orvik
