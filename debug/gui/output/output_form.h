// The "Output" window: what the debugged program or a started tool writes, and the debugger's own
// lines, each line with the tag its writer gave (0, or the debugger that reported it). A double
// click hands the line to the handler its tag names (handler 0: the main window's file-position
// jump). Lines are appended, never the whole text set again; the view follows new lines (painted
// at most every 50 ms while they keep coming) unless the wheel turned down holds it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QElapsedTimer;
class QMenu;
class QTimer;

namespace orvik {

class TSourceEditor;

class TfrmOutput : public QWidget {
    Q_OBJECT
public:
    explicit TfrmOutput(QWidget* parent = nullptr);
    ~TfrmOutput() override;

    // A handler gets a double-clicked line and answers true when it handled it.
    using TLineHandler = std::function<bool(const std::string& line)>;

    // Appends Line with Tag (Continue: to the last line, which keeps its tag); a trailing CR goes,
    // inner line breaks give one line per piece. The 0-based index of the line that got the last
    // piece.
    int AddLine(const std::string& line, intptr_t tag = 0, bool continued = false);
    // Empties the window; the handlers stay.
    void Clear();
    void SetDefaultLineHandler(TLineHandler handler);
    int AddLineHandler(TLineHandler handler);
    // New lines do not move the view (the wheel turned down sets it, turned up clears it).
    bool HoldScroll = false;

    // The text byte for byte, lines joined by "\n".
    std::string Text() const;
    int LineCount() const { return static_cast<int>(FTags.size()); }
    intptr_t LineTag(int line) const;
    std::string LineText(int line) const;
    // A double click on Line (0-based): the handler its tag names; true when it handled it.
    bool LineDoubleClicked(int line);
    // Paints now what is waiting for the next paint.
    void FlushPaint();

    TSourceEditor* Editor() const { return FEditor; }
    QMenu* popup1 = nullptr;
    QAction* mnuClear = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Append(const std::string& bytes);
    void SchedulePaint(int line);

    TSourceEditor* FEditor = nullptr;
    std::vector<intptr_t> FTags;
    std::vector<TLineHandler> FHandlers;
    QTimer* FPaintTimer = nullptr;
    QElapsedTimer* FSincePaint = nullptr;
    int FPendingTop = -1;
    long FCharCount = 0;  // characters of the text, for assistive tools (-1: not counted)
};

// The window of the main window (none before it makes it).
extern TfrmOutput* frmOutput;

}  // namespace orvik
