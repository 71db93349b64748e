// The table of dialog hooks: every message, file, picture, font and colour dialog and the choice
// popup of the program goes through it. An unset entry shows the Qt dialog; tests (and scripted
// runs) set entries to answer without a modal loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QFont;
class QMenu;
class QPoint;
class QRect;

namespace orvik {

struct TMsgDlgRequest;

// A file dialog's settings and, after it ran, its answer (FileName).
struct TFileDialogParams {
    std::string Title;
    std::string Filter;      // "caption|masks|caption|masks"
    int FilterIndex = 1;     // 1-based
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;  // without the dot
    int Options = 0;         // QFileDialog::Options bits
    bool OverwritePrompt = false;
};

struct TDialogHooks {
    // Answers with a modal result.
    std::function<int(const TMsgDlgRequest& request)> MessageDlg;
    // Each answers True with Params.FileName set, False when cancelled.
    std::function<bool(TFileDialogParams& params)> OpenFile;
    std::function<bool(TFileDialogParams& params)> SaveFile;
    std::function<bool(TFileDialogParams& params)> PictureFile;
    // The folder choice: starts at Folder; True with Folder the chosen one.
    std::function<bool(std::string& folder)> SelectDirectory;
    std::function<bool(QFont& font)> Font;
    // Color: the colour value 0x00BBGGRR.
    std::function<bool(uint32_t& color)> Color;
    // Runs the popup at Pos (global coordinates) and answers the chosen action, null for none.
    std::function<QAction*(QMenu& menu, const QPoint& pos)> Popup;
    // The replace confirmation: the search text, the match's screen rectangle and the line height;
    // answers mrYes, mrNo, mrYesToAll or mrCancel.
    std::function<int(const std::string& searchText, const QRect& matchRect, int lineHeight)> ConfirmReplace;
};

TDialogHooks& DialogHooks();

}  // namespace orvik
