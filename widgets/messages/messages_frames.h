// The frames of the messages window's groups. TCustomMessagesFrame keeps a group's files (a sorted
// combo, each file with its id), the shown file, the producer's configuration file with its menu,
// and the line handler; TSynEditMsgFrame shows the shown file's messages in a read-only editor and
// keeps the other files' texts aside.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tools/message_lines.h"

class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;

namespace orvik {

class TCustomConfigFile;
class TSourceEditor;

// Bit of TCustomMessagesFrame::Flags: the group follows the active document.
inline constexpr uint8_t mfFollowActiveDocument = 2;

// Tags of the configuration menu's items.
inline constexpr int cmtEditUser = 1;
inline constexpr int cmtEditProject = 2;
inline constexpr int cmtCreateProject = 3;
inline constexpr int cmtDocumentation = 4;
inline constexpr int cmtHide = 5;

inline constexpr const char* rs_hide = "Hide";
inline constexpr const char* rs_documentation = "Documentation";

class TCustomMessagesFrame : public QWidget {
    Q_OBJECT
public:
    explicit TCustomMessagesFrame(QWidget* parent = nullptr, const char* formName = "CustomMessagesFrame");
    ~TCustomMessagesFrame() override;

    // ---- components ----
    QWidget* pnlTop;
    QComboBox* cmbGroup;  // the files of the group that have messages
    QToolBar* ToolBar1;
    QToolButton* tbtnConfig;
    QMenu* PopupMenu1;

    // ---- fields ----
    TCustomConfigFile* ConfigFile = nullptr;  // not owned; see LiveConfigFile
    uint8_t FileType = 0;
    bool Hidden = false;
    TMessageLineHandler LineHandler;
    uint8_t Flags = 0;
    std::string CurrentFile;
    int CurrentFileId = -1;

    // What the owning window does for the configuration menu: open a file as a document, hide the
    // group's tab. Unset: nothing.
    std::function<bool(const std::string& fileName)> OnOpenFile;
    std::function<void(TCustomMessagesFrame* frame)> OnHide;

    // ---- virtual operations ----
    virtual void SetTool(TCustomConfigFile* config);
    // ConfigFile while its tool lives: the tools may be freed before the window's frames.
    TCustomConfigFile* LiveConfigFile();
    virtual void FileTypeChanged();
    virtual bool LineActivated(const std::vector<std::string>& lines, int lineIndex);
    virtual void SwitchFile(const std::string& fileName, int fileId);
    virtual int GetLineCount(const std::string& fileName);
    virtual void AddText(const std::string& text, const std::string& fileName, int fileId, int reserved);
    virtual void ClearFileText(const std::string& fileName, int fileId, bool keepEntry);
    virtual void ClearMessages();

    // ---- files ----
    // The combo index found before any addition (-1 when absent); see the frame's rules in the .cpp.
    int FindOrAddFile(const std::string& fileName, bool select, int& comboIndex, int& fileId, bool create,
                      bool selectIfAbsent);
    int FileIndex(const std::string& fileName, bool select, bool selectIfAbsent);
    int SelectFile(const std::string& fileName, bool selectIfAbsent) { return FileIndex(fileName, true, selectIfAbsent); }
    bool SelectFileIfHasMessages(const std::string& fileName, bool selectIfAbsent) {
        return SelectFile(fileName, selectIfAbsent) != -1;
    }
    void SwitchToFile(const std::string& fileName, int fileId);
    void AddFileMessages(const std::string& text, const std::string& fileName, int reserved, bool replace, bool select);
    void RemoveFile(const std::string& fileName, bool keepEntry);
    // Empties the file list (the shown file too).
    void ClearFiles();
    void SetFileType(uint8_t value);
    void SetHidden(bool value) { Hidden = value; }
    void SetFlags(uint8_t value) { Flags = value; }
    // The listed files in the combo's order.
    std::vector<std::string> Files() const;
    int FileCount() const;

    // ---- configuration menu ----
    // Rebuilds PopupMenu1 from ConfigFile (what a popup does).
    void PopupMenu1Popup();
    // Runs the configuration menu's item of Tag.
    void ConfigMenuClick(int tag);
    // Opens (or creates) the configuration file in Folder; the file opened, empty when none.
    std::string EditConfigIn(const std::string& folder);

protected:
    void cmbGroupSelect(int index);

private:
    std::string ComboFile(int index) const;
    int ComboId(int index) const;

    std::weak_ptr<const void> FConfigLifetime;
};

class TSynEditMsgFrame : public TCustomMessagesFrame {
    Q_OBJECT
public:
    explicit TSynEditMsgFrame(QWidget* parent = nullptr, const char* formName = "SynEditMsgFrame");
    ~TSynEditMsgFrame() override;

    QMenu* EditorMenu;
    // Texts of the files that are not shown, by file id; lines joined with LF.
    std::map<int, std::string> Store;
    int SniffCount = 10;
    TSourceEditor* Editor;

    void SwitchFile(const std::string& fileName, int fileId) override;
    int GetLineCount(const std::string& fileName) override;
    void AddText(const std::string& text, const std::string& fileName, int fileId, int reserved) override;
    void ClearFileText(const std::string& fileName, int fileId, bool keepEntry) override;
    void ClearMessages() override;

    // The text of FileName: the editor's for the shown file, else the stored one.
    std::string FileText(const std::string& fileName);
    // What a double-click on line Line (0-based) of the editor does.
    bool EditorDblClick(int line);

private:
    void SetEditorText(const std::string& text);
    void AppendEditorText(const std::string& text);
};

}  // namespace orvik
