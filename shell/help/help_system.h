// The help system: the registry of help databases (a viewer and the place its pages live), the
// address rules of ShowHelpTopic for the program's own compiled help, configured references, web
// addresses and programs, keyword and error-code help, and the scripting-reference lookups of the
// start-up housekeeping. Viewers that need windows are made by factories the GUI installs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

struct TSearchRec;

// Well-known database names.
inline constexpr const char* hdbScript56 = "script56";
inline constexpr const char* hdbHtml401 = "htm4.01";
inline constexpr const char* hdbCss21 = "css2.1";
inline constexpr const char* hdbAsp = "asp";
inline constexpr const char* hdbExtJs = "extjs";
inline constexpr const char* hdbJQuery = "jquery";
inline constexpr const char* hdbJQueryUI = "jqueryui";
inline constexpr const char* hdbHtmlTidy = "HtmlTidy";
inline constexpr const char* hdbJsHint = "jsHint";
inline constexpr const char* hdbShell = "shell";
inline constexpr const char* hdbChm = "_chm";
// The folder of keyword and error pages in the program's own help file.
inline constexpr const char* HelpTopicFolder = "orvik";
// The local web server of the "asp" reference.
inline constexpr const char* AspHelpServer = "http://localhost";

class TCustomHelpDB {
public:
    explicit TCustomHelpDB(const std::string& name) : Name(name) {}
    virtual ~TCustomHelpDB() = default;
    TCustomHelpDB(const TCustomHelpDB&) = delete;
    TCustomHelpDB& operator=(const TCustomHelpDB&) = delete;
    std::string Name;
    virtual bool IsAvailable() { return true; }
    // Topic: the complete address built by ShowHelpTopic.
    virtual void ShowTopic(const std::string& topic) = 0;
};

// Runs a program with the topic. The template is split into arguments first and "%s" in them
// becomes the topic, so the topic is always exactly one argument; an empty template gives the
// topic alone.
class TCommandLineHelpDB : public TCustomHelpDB {
public:
    using TCustomHelpDB::TCustomHelpDB;
    std::string FileName;
    std::string Params;
    bool IsAvailable() override;
    void ShowTopic(const std::string& topic) override;
    // The argument vector ShowTopic starts FileName with.
    static std::vector<std::string> BuildArguments(const std::string& params, const std::string& topic);
};

// Opens the topic with the desktop's opener.
class TShellHelpDB : public TCustomHelpDB {
public:
    using TCustomHelpDB::TCustomHelpDB;
    void ShowTopic(const std::string& topic) override;
};

// A window the help system shows pages in (the GUI's help window).
class IHelpViewerWindow {
public:
    virtual ~IHelpViewerWindow() = default;
    virtual void ShowUrl(const std::string& url) = 0;
};

// Shows every compiled help file in the one shared help window, as "ms-its:" + Topic.
class TCHMHelpDB : public TCustomHelpDB {
public:
    using TCustomHelpDB::TCustomHelpDB;
    void ShowTopic(const std::string& topic) override;
};

// A help window of its own (the Internet Explorer viewer's place); the script debugger is switched
// off while a page loads. Closing the window is the quit event: the database leaves the registry
// and is deleted later on the main thread, so the next request makes a new window.
class TIEHelpDB : public TCustomHelpDB {
public:
    explicit TIEHelpDB(const std::string& name);
    ~TIEHelpDB() override;
    void ShowTopic(const std::string& topic) override;
    // The window's close.
    void Quit();
    IHelpViewerWindow* Window() const { return FWindow.get(); }

private:
    std::unique_ptr<IHelpViewerWindow> FWindow;
};

// A "class": a factory that makes a database of a kind under a name.
using THelpDBClass = std::function<std::unique_ptr<TCustomHelpDB>(const std::string& name)>;
// The classes, replaceable (tests install recording viewers).
THelpDBClass& CommandLineHelpDBClass();
THelpDBClass& ShellHelpDBClass();
THelpDBClass& CHMHelpDBClass();
THelpDBClass& IEHelpDBClass();
// Where the windows come from: the shared help window (for "_chm") and a new window per
// Internet Explorer viewer. Installed by the GUI; unset, pages are not shown.
using THelpWindowFactory = std::function<std::unique_ptr<IHelpViewerWindow>(TIEHelpDB& owner)>;
void SetHelpWindowFactory(THelpWindowFactory factory);
using TSharedHelpWindowHook = std::function<void(const std::string& url)>;
void SetSharedHelpWindowHook(TSharedHelpWindowHook hook);

// Registry. Names compare without regard to case.
TCustomHelpDB* FindHelpDatabase(const std::string& name, const THelpDBClass* dbClass = nullptr);
TCustomHelpDB* AddCommandLineHelpDatabase(const std::string& name, const std::string& fileName,
                                          const std::string& params);
TCustomHelpDB* GetHelpDatabase(const std::string& name);
using THelpResolver = std::function<bool(const std::string& name, std::string& fileName, std::string& params)>;
bool ResolveHelpDatabase(const std::string& name, std::string& fileName, std::string& params);
void RegisterHelpResolver(THelpResolver resolver);
void UnregisterHelpDatabase(TCustomHelpDB* db, bool freeIt);
void RemoveHelpDatabase(const std::string& name);
// Frees every database and resolver (program end; tests).
void FreeHelpDatabases();
int HelpDatabaseCount();

// Showing help.
void ShowHelpTopic(const std::string& name, const std::string& topic);
// "scpCode" and "taginsp" ask the active frame through this hook first (True: it showed help).
using TFrameContextHelpHook = std::function<bool(const std::string& keyword)>;
void SetFrameContextHelpHook(TFrameContextHelpHook hook);
void ShowKeywordTopic(const std::string& keyword);
void ShowHelpForErrorCode(int code);
// Installs ShowHelpTopic into the document frames' help hook (the registration stage of start-up).
void InstallFrameHelp();
// The program's own help file: program folder + "Help/orvik.chm".
std::string OwnHelpFile();

// Scripting reference lookups of the housekeeping thread.
struct TScriptHelpSearch {
    std::string Result;
};
// Per-entry callback of a folder search (data: a TScriptHelpSearch).
void IsScriptHelpFile(const TSearchRec& rec, const std::string& folder, int& stop, void* data);
bool FindMsdnScriptHelp(std::string& url);

}  // namespace orvik
