// Hints that follow the mouse: a mouse move marks the hint pending and takes the current one
// down; the next idle moment shows the hint for the point under the mouse, so a hint over the
// editor follows the word instead of staying for the whole control.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

namespace orvik {

class THintRefresher : public QObject {
    Q_OBJECT
public:
    explicit THintRefresher(QObject* parent = nullptr);
    ~THintRefresher() override;
    bool Pending() const { return FPending; }
    // Shows the hint at a screen point; by default a tool-tip request to the widget there.
    std::function<void(const QPoint& globalPos)> ShowHintAt;
    void Idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FPending = false;
    QPoint FLastPos;
    int FIdleId = 0;
};

}  // namespace orvik
