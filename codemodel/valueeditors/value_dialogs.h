// The dialogs the value editors open. The code model shows no windows: the user interface installs
// these at start-up (and tests install recording ones). An absent dialog counts as cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

struct TValueDialogHooks {
    // Colour as 0x00BBGGRR, or clNone (0x20000000) for no colour; true with the chosen colour.
    std::function<bool(int32_t& color)> ExecColorDialog;
    // FileName: the file the dialog starts on; InitialDir: its folder when given. True with the choice.
    std::function<bool(std::string& fileName, const std::string& filter, const std::string& initialDir)>
        ExecOpenFileDialog;
    std::function<bool(std::string& fileName, const std::string& initialDir)> ExecOpenPictureDialog;
    std::function<bool(std::string& folder)> SelectDirectory;
    std::function<bool(std::string& value, const std::string& hint, const std::string& before,
                       const std::string& after)>
        EditValueWithTwoLists;
    std::function<bool(std::string& value)> EditTextDialog;
    std::function<bool(const std::string& fileName, const std::string& caption)> EditTextFileDialog;
    std::function<bool(std::string& value, const std::string& hint, const std::string& extra, bool objectMode)>
        ChooseStyleDialog;
};

// The installed dialogs; every member may be empty.
TValueDialogHooks& ValueDialogHooks();

}  // namespace orvik
