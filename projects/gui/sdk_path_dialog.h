// The kit location dialog: a folder box with its history and browse button, the kit's download
// page, and a search of the usual places that fills an empty box by itself every five seconds.
#pragma once

#include <string>

#include "projects/sdk/sdk_paths.h"
#include "widgets/dialogs/confirm_form.h"

class QComboBox;
class QLabel;
class QTimer;

namespace orvik {

class TqxComboBox;
class TqxChooseDirButton;
class TqxCustomFileBitBtn;

// getlibpathf.s_system_requirements and the refusal of a folder without the program.
inline constexpr const char* rsSystemRequirements = "%s System Requirements";
inline constexpr const char* rsFileNotFound = "File \"%s\" not found";

class TGetLibPathForm : public TCustomConfirmForm {
    Q_OBJECT
public:
    explicit TGetLibPathForm(QWidget* owner = nullptr);

    // A caption with "|": the part before it and a blank go before the prompt, the part after it
    // names the window ("... System Requirements").
    void SetCaption(const std::string& caption);
    void SetRequest(const TSdkPathRequest& request);
    // Stores the box's folder when it holds the program; otherwise (unless Silent) says so.
    bool ApplyPath(bool silent);

    void btnDirAfterDialogExec(TqxCustomFileBitBtn* sender);
    void btnDirBeforeDialogExec(TqxCustomFileBitBtn* sender);
    void lblUrlClick();
    void Timer1Timer();

    std::string KitDir;
    std::string SubDirs;
    std::string RelProgram;
    std::string EnvVar;
    std::string SearchMask;
    std::string DownloadUrl;
    bool NoPath = false;
    int Flag = 0;

    QLabel* lblPrompt;
    TqxComboBox* cmbDir;
    TqxChooseDirButton* btnDir;
    QLabel* lblDownload;
    QLabel* lblUrl;
    QComboBox* cmbSaveTo;
    QLabel* lblSaveTo;
    QTimer* Timer1;

    void done(int result) override;

protected:
    void DoShow() override;
    void LoadPlacement(IFPIniFileUTF8* ini) override;
    void SavePlacement(IFPIniFileUTF8* ini) override;
};

// Runs the dialog for the request; True with KitDir stored. Installed as the kit checks' dialog.
bool ExecuteSdkPathDialog(const TSdkPathRequest& request, std::string& kitDir);
void InstallSdkPathDialog();

}  // namespace orvik
