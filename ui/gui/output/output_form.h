// The output window in its least form: a read-only source editor that collects the output of
// the programs the debugger runs, and hands a double-clicked line to a jump handler.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace orvik {

class TSourceEditor;

class TfrmOutput : public QWidget {
    Q_OBJECT
public:
    explicit TfrmOutput(QWidget* parent = nullptr);

    // The handler gets the double-clicked line and answers true when it jumped.
    using TJumpHandler = std::function<bool(const std::string& line)>;
    void SetJumpHandler(TJumpHandler handler) { FJumpHandler = std::move(handler); }
    void AddLine(const std::string& line);
    void Clear();
    std::string Text() const;
    // A double click on Line (0-based); true when the handler jumped.
    bool LineDoubleClicked(int line);
    TSourceEditor* Editor() const { return FEditor; }

private:
    TSourceEditor* FEditor = nullptr;
    TJumpHandler FJumpHandler;
};

}  // namespace orvik
