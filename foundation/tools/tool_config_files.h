// The configuration file of a tool the program drives (a linter, a formatter, HTML Tidy): the file
// that applies to an edited file (the nearest "package.json" holding the tool's member, a dedicated
// file in the file's folder or a parent, or the user-level file in the profile folder), its text,
// and the watch over the files seen, which tells listeners on the timer thread and on the main
// thread which file changed.
#pragma once

#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/app_events.h"
#include "foundation/core/time_compare.h"

namespace orvik {

class TThread;

// Menu texts of a tool's configuration files; each takes a file name.
inline constexpr const char* rs_config_user_edit = "Edit user %s";
inline constexpr const char* rs_config_project_edit = "Edit project %s";
inline constexpr const char* rs_config_project_create = "Create project %s";

class TCustomConfigFile {
public:
    // With a FileName (masks allowed) the user-level file is looked up in the profile folder and the
    // object starts watching.
    TCustomConfigFile(const std::string& toolName, const std::string& fileName);
    virtual ~TCustomConfigFile();
    TCustomConfigFile(const TCustomConfigFile&) = delete;
    TCustomConfigFile& operator=(const TCustomConfigFile&) = delete;

    // Registers (or unregisters) the handlers of the project-opened event and the timer tick.
    virtual void SetWatching(bool value);
    bool Watching();

    // The configuration file that applies to the edited file; the user-level file when none does.
    std::string GetConfigFileFor(const std::string& fileName);
    // Its text (for a "package.json" the tool's member, formatted); empty for a missing file.
    std::string GetConfigTextFor(const std::string& fileName);
    // True when a file in Folder gets another configuration than the user-level file.
    bool HasProjectConfig(const std::string& folder);

    // Listeners get this object as data and read ChangedFile.
    void AddThreadListener(const TAppEventHandler& handler, bool asLast = true);
    void RemoveThreadListener(const TAppEventHandler& handler);
    void AddListener(const TAppEventHandler& handler, bool asLast = true);
    void RemoveListener(const TAppEventHandler& handler);

    // The menu texts: "Edit user <name>"; "Edit project <name>" when the active project's folder
    // holds the file, else "Create project <name>" (FileName less trailing '*' and '?').
    std::string UserEditText();
    std::string ProjectMenuText();

    std::string ToolName() const { return FToolName; }
    // Expires when this object goes, for holders that may outlive it (a messages frame).
    std::weak_ptr<const void> Lifetime() const { return FLifetime; }
    // The user-level file, for a tool whose settings name one of their own.
    void SetUserLevelFile(const std::string& path) { SetUserFile(path); }
    std::string FileName() const { return FFileName; }
    std::string UserFile();
    std::string ProjectFile();
    // The file being reported while listeners run, else empty.
    std::string ChangedFile();
    // The "package.json" member path that holds the tool's settings; empty: not looked at.
    std::string PackageKey();
    void SetPackageKey(const std::string& key);
    std::string DocFile();
    void SetDocFile(const std::string& fileName);
    // The files watched, in order.
    std::vector<std::string> WatchedFiles();

protected:
    // On the timer thread before each check.
    virtual void BeforeCheck(TThread* thread);
    // For each changed file: on the timer thread, and on the main thread.
    virtual void FileChanged(const std::string& fileName);
    virtual void FileChangedSync(const std::string& fileName);

private:
    struct TWatchedFile {
        std::string Name;
        TDateTime Time = 0;
    };

    void SetUserFile(const std::string& path);
    void ResolveConfig(const std::string& editedFile, std::string& configFile, std::string& text);
    void OnProjectOpened();
    void OnTimerTick(void* data);
    // Under Lock.
    void AddFile(const std::string& name, TDateTime time);
    void RemoveFile(const std::string& name);
    int IndexOfFile(const std::string& name, bool& found) const;

    const std::string FFileName;
    const std::string FToolName;
    const std::shared_ptr<const void> FLifetime = std::make_shared<char>();
    std::string FCachedFile;
    std::string FCachedText;
    std::string FUserFile;
    std::string FChangedFile;
    std::vector<TWatchedFile> FFiles;  // sorted by the file-name comparison
    std::string FProjectFile;
    std::recursive_mutex FLock;
    bool FWatching = false;
    std::string FDocFile;
    std::string FPackageKey;
    int FThreadEventId = 0;
    int FMainEventId = 0;
};

// The base of the HTML Tidy settings file; no behaviour of its own.
class TNameValueConfigFile : public TCustomConfigFile {
public:
    using TCustomConfigFile::TCustomConfigFile;
};

}  // namespace orvik
