/*
 * Finds the Python interpreter, asks it for its folders and uses them to resolve imports and to
 * list modules for completion. Refresh gathers the interpreter's data and publishes it under
 * FLock; the getters trigger the first lookup through EnsureInterpreter and return copies. When an
 * import has no source in the searched folders, GetStubFile runs pydoc, turns its text into a stub
 * with TStubWriter and keeps the file in a folder per version. Modules without usable pydoc text
 * are remembered under FInvalidLock and stored on disk when the library is destroyed.
 */
#include "parsers/python/python_library.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/process.h"
#include "foundation/system/versions.h"
#include "foundation/text/strings.h"
#include "parsers/languages/run_program_hook.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace orvik {

namespace {

// Seconds GetStubFile waits for pydoc. Atomic because it is read there without a lock;
// SetPydocTimeout turns zero and negative values back into 5.
std::atomic<int> GPydocTimeout{5};
constexpr size_t MaxInvalidModules = 500;

std::string LeftTrim(const std::string& s) {
    size_t b = 0;
    while (b < s.size() && (unsigned char)s[b] <= 32) ++b;
    return s.substr(b);
}

std::string TrimText(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= 32) ++b;
    while (e > b && (unsigned char)s[e - 1] <= 32) --e;
    return s.substr(b, e - b);
}

int LeadingBlanks(const std::string& s) {
    int n = 0;
    while (size_t(n) < s.size() && s[size_t(n)] == ' ') ++n;
    return n;
}

std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return r;
}

// Ignores case for ASCII letters only. A text shorter than the prefix never matches, since the cut
// piece is then shorter than the prefix too.
bool StartsWithText(const std::string& s, const std::string& prefix) {
    return Upper(s.substr(0, prefix.size())) == Upper(prefix);
}

bool ContainsText(const std::string& s, const std::string& part) {
    return Upper(s).find(Upper(part)) != std::string::npos;
}

// The pydoc text to Python source.
class TStubWriter {
public:
    std::vector<std::string> Out;

    // Starts at index 1 because pydoc's first line is a title, not a section. The closing EndDoc
    // writes a docstring still open when the text runs out.
    void Convert(const std::vector<std::string>& lines) {
        for (size_t i = 1; i < lines.size(); ++i) Line(lines[i]);
        EndDoc();
    }

private:
    // FSection is the pydoc heading being read; lines before the first known heading, or under an
    // ignored one, are dropped. FMode tells what an open docstring belongs to, and FMembers which
    // kind of member a "|" line at the member indent declares.
    enum TSection { secNone, secDescription, secClasses, secFunctions, secData, secIgnored };
    enum TMode { mdNone, mdOpen, mdClass, mdMembers };
    enum TMembers { mbNone, mbMethods, mbData };
    TSection FSection = secNone;
    TMode FMode = mdNone;
    TMembers FMembers = mbNone;
    bool FStatic = false;
    bool FStaticMarked = false;
    bool FDocOpen = false;
    std::string FDoc;

    // Collects docstring lines in FDoc; nothing reaches Out before EndDoc. Empty lines get no
    // padding, so the stub has no trailing blanks there.
    void Doc(const std::string& text, int indent) {
        const std::string pad(text.empty() ? 0 : size_t(indent), ' ');
        if (!FDocOpen) {
            FDoc = pad + "\"\"\"" + text;
            FDocOpen = true;
        } else {
            FDoc += "\n" + pad + text;
        }
    }
    // Writes the collected docstring only when it follows a class, a declaration or the module
    // heading; in other modes the text is discarded. It resets FMode to mdNone each time, so
    // callers must set the new mode after this call, not before.
    void EndDoc() {
        if (FDocOpen && (FMode == mdClass || FMode == mdOpen)) {
            std::string text = FDoc;
            while (!text.empty() && (unsigned char)text.back() <= 32) text.pop_back();
            text += "\"\"\"";
            // Out holds one source line per entry, so the joined docstring is split at its line
            // feeds again.
            size_t start = 0;
            while (true) {
                const size_t nl = text.find('\n', start);
                Out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
        }
        FDoc.clear();
        FDocOpen = false;
        FMode = mdNone;
    }
    // Writes a name as an assignment. "x = 5" stays as it is, "x" becomes "x = None", and "x = [1,
    // 2]" becomes "x = None #[1, 2]", because a value with blanks may be a printed form that is no
    // valid Python.
    void DataDeclaration(const std::string& line, const std::string& prefix) {
        const std::string text = TrimText(line);
        const size_t eq = text.find('=');
        const std::string name = TrimText(text.substr(0, eq));
        if (eq == std::string::npos || TrimText(text.substr(eq + 1)).empty()) {
            Out.push_back(prefix + name + " = None");
            return;
        }
        const std::string value = TrimText(text.substr(eq + 1));
        if (value.find_first_of(" \t") == std::string::npos) Out.push_back(prefix + text);
        else Out.push_back(prefix + name + " = None #" + value);
    }

    // A line whose first character is not blank is a section heading; everything else is content
    // of the current section. A new heading closes the open docstring and ends any member group.
    void Line(const std::string& raw) {
        if (!raw.empty() && (unsigned char)raw[0] > 32) {
            EndDoc();
            const std::string header = TrimText(raw);
            FMembers = mbNone;
            if (header == "DESCRIPTION") {
                FSection = secDescription;
                FMode = mdOpen;
            } else if (header == "CLASSES") {
                FSection = secClasses;
            } else if (header == "FUNCTIONS") {
                FSection = secFunctions;
            } else if (header == "DATA") {
                FSection = secData;
            } else {
                FSection = secIgnored;
            }
            return;
        }
        switch (FSection) {
            case secDescription: Doc(LeftTrim(raw), 0); break;
            case secFunctions:
            case secData:
                // Exactly four blanks mark a declaration; deeper or empty lines continue the
                // docstring of the declaration above. The docstring must be closed first so that
                // it lands under its own declaration.
                if (LeadingBlanks(raw) == 4 && raw.size() > 4 && (unsigned char)raw[4] > 32) {
                    EndDoc();
                    Out.emplace_back();
                    if (FSection == secFunctions) Out.push_back("def " + TrimText(raw));
                    else DataDeclaration(raw, "");
                    FMode = mdOpen;
                } else {
                    Doc(LeftTrim(raw), 4);
                }
                break;
            case secClasses: ClassLine(raw); break;
            default: break;
        }
    }

    // Reads one line of the CLASSES section, where class bodies are drawn with a leading "|". The
    // order of the tests matters: headings are recognised before docstring text, and docstring
    // text before members.
    void ClassLine(const std::string& raw) {
        const std::string line = TrimText(raw);
        // A bare "|" is an empty line inside a docstring; with no docstring open it is mere
        // spacing and is dropped.
        if (line == "|") {
            if (FDocOpen) Doc("", FMode == mdClass ? 4 : 8);
            return;
        }
        if (LeadingBlanks(raw) == 4) {
            std::string cls = line;
            // An alias is listed as "A = class B(C)"; the part after "=" is taken, so the stub
            // declares "class B(C)". Four-blank lines without "class ", such as the inheritance
            // list at the top of the section, fall through and are dropped below.
            const size_t eq = line.find('=');
            if (eq != std::string::npos && StartsWithText(LeftTrim(line.substr(eq + 1)), "class "))
                cls = LeftTrim(line.substr(eq + 1));
            if (StartsWithText(cls, "class ")) {
                EndDoc();
                Out.emplace_back();
                Out.push_back(cls + ":");
                FMode = mdClass;
                FMembers = mbNone;
                return;
            }
        }
        // Must come before the next test: "|  Methods defined here:" also starts with "|  Methods
        // ", but it opens a group, whereas "|  Methods inherited from X:" closes one. Groups that
        // are neither methods nor data leave FMembers at mbNone, so their lines are skipped.
        if (ContainsText(line, " defined here:")) {
            EndDoc();
            FMode = mdMembers;
            FStatic = false;
            FStaticMarked = false;
            if (line.find(" Methods ") != std::string::npos || ContainsText(line, " methods ")) {
                FMembers = mbMethods;
                FStatic = ContainsText(line, "|  Static ");
            } else if (StartsWithText(line, "|  Data ")) {
                FMembers = mbData;
            } else {
                FMembers = mbNone;
                FMode = mdNone;
            }
            return;
        }
        // Inherited groups, the method resolution order and the dashed separators end the current
        // group. EndDoc also leaves the class docstring mode, so the lines that follow are not
        // taken for class documentation.
        if (StartsWithText(line, "|  Methods ") || StartsWithText(line, "|  Method ") ||
            StartsWithText(line, "|  Data ") || line.compare(0, 4, "|  -") == 0) {
            EndDoc();
            FMembers = mbNone;
            return;
        }
        if (line.empty() || line[0] != '|') return;
        const std::string rest = line.substr(1);
        // Until the first group heading or separator, each "|" line belongs to the class
        // docstring.
        if (FMode == mdClass) {
            Doc(LeftTrim(rest), 4);
            return;
        }
        if (FMembers == mbNone) return;
        // Counted after the "|": two blanks start a member, more continue its docstring. "|
        // add(self)" gives indent 2 and the line "    def add(self):".
        const int indent = LeadingBlanks(rest);
        if (indent == 2 && rest.size() > 2) {
            EndDoc();
            Out.emplace_back();
            if (FMembers == mbMethods) Out.push_back("    def " + TrimText(rest) + ":");
            else DataDeclaration(rest, "    ");
            FMode = mdOpen;
        } else if (indent > 2) {
            if (FMembers == mbMethods && FStatic && !FStaticMarked && !FDocOpen) {
                Out.push_back("@Static");
                FStaticMarked = true;
            }
            // A method's docstring sits in its body at 8 blanks; one for a data member stands
            // beside the assignment at 4.
            Doc(LeftTrim(rest), FMembers == mbMethods ? 8 : 4);
        }
    }
};

// Splits a file into lines without their CR or LF and drops empty ones: "a", an empty line and "b"
// give two entries. An unreadable file gives an empty list, the same as an empty file.
std::vector<std::string> LoadLines(const std::string& fileName) {
    std::vector<std::string> lines;
    std::string bytes;
    if (!ReadFileBytes(fileName, bytes)) return lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        std::string line = bytes.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// An empty folder stays empty, so callers can still test the result with empty().
std::string WithSlash(const std::string& folder) { return folder.empty() ? folder : IncludeTrailingPathDelimiter(folder); }

std::string ProjectRoot() {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    return project ? WithSlash(project->GetRootDir()) : std::string();
}

}  // namespace

// An empty result means pydoc had nothing to document; GetStubFile then records the module as
// invalid.
std::vector<std::string> PydocToStub(const std::vector<std::string>& lines) {
    TStubWriter writer;
    writer.Convert(lines);
    // Only empty lines: nothing was documented.
    for (const std::string& line : writer.Out)
        if (!TrimText(line).empty()) return writer.Out;
    return {};
}

// Accepts ASCII letters, digits and "_" with no leading digit. GetStubFile depends on this because
// the name becomes part of a file name and of a comma-separated argument list; dotted names are
// therefore refused.
bool IsPythonIdentifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (unsigned char c : name)
        if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// ---- TPythonLib ----

TPythonLib::TPythonLib() {
    LangKind = 9;
    RegisterAppEvent(RunChoiceChangedEvent(), AppEventMethod(this, &TPythonLib::OnChoiceChanged));
}

// The event handler is removed first, so a changed choice cannot start Refresh on an object being
// destroyed. The lambda keeps the last word of the version output, turning "Python X" into "X",
// which is the form of the cache folder names.
TPythonLib::~TPythonLib() {
    UnregisterAppEventObject(this);
    SaveInvalidModules();
    PurgeVersionCache(CacheRoot(), "-V", [](std::string& text) {
        const size_t blank = text.find_last_of(' ');
        if (blank != std::string::npos) text = text.substr(blank + 1);
    });
}

void TPythonLib::SetPydocTimeout(int seconds) { GPydocTimeout = seconds > 0 ? seconds : 5; }

std::unique_ptr<TCustomLangLibData> TPythonLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TPythonLibData>(items);
}

// Prefers the folder shared by all users and falls back to the user's own when the shared one is
// unknown or not writable. Stubs and the invalid list lie below the folder chosen.
std::string TPythonLib::CacheRoot() {
    const std::string common = GetAllUsersAppFolder(false);
    if (!common.empty() && TestFolderWriteAccess(common + "python/", false, true)) return common + "python/";
    return GetUserAppFolder(true) + "python/";
}

// Runs the lookup on first use instead of in the constructor. The lock is released before Refresh,
// which takes FLock itself.
void TPythonLib::EnsureInterpreter() {
    {
        std::lock_guard lock(FLock);
        if (FLookedUp) return;
    }
    Refresh();
}

std::string TPythonLib::PythonExe() {
    EnsureInterpreter();
    std::lock_guard lock(FLock);
    return FExe;
}
std::string TPythonLib::PythonVersion() {
    EnsureInterpreter();
    std::lock_guard lock(FLock);
    return FVersion;
}
std::string TPythonLib::PythonLibDir() {
    EnsureInterpreter();
    std::lock_guard lock(FLock);
    return FLibDir;
}
std::vector<std::string> TPythonLib::SiteDirs() {
    EnsureInterpreter();
    std::lock_guard lock(FLock);
    return FSiteDirs;
}
std::string TPythonLib::StubDir() {
    EnsureInterpreter();
    std::lock_guard lock(FLock);
    return FStubDir;
}

// Python 2 calls the module "__builtin__", Python 3 "builtins". An unknown version counts as 3.
std::string TPythonLib::BuiltinModuleName() {
    const std::string version = PythonVersion();
    return !version.empty() && version[0] == '2' ? "__builtin__" : "builtins";
}

// The event covers all file types; only a change for Python files matters here. Refresh returns
// early when the chosen program is still the same.
void TPythonLib::OnChoiceChanged(void* data, bool&, int&) {
    auto* change = static_cast<TRunChoiceChange*>(data);
    if (change && change->FileType == ftPythonFiles) Refresh();
}

// Reads FStubDir directly instead of through StubDir(), so that saving in the destructor never
// starts an interpreter lookup. With no names, a list already on disk stays as it is.
void TPythonLib::SaveInvalidModules() {
    std::vector<std::string> names = InvalidModuleNames();
    std::string stubDir;
    {
        std::lock_guard lock(FLock);
        stubDir = FStubDir;
    }
    if (names.empty() || stubDir.empty()) return;
    if (names.size() > MaxInvalidModules) names.resize(MaxInvalidModules);
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    ForceDirs(stubDir);
    WriteFileAtomic(stubDir + "_invalid_.txt", text);
}

// Looks up the interpreter and replaces everything derived from it: folders, host entries, the
// invalid list and cached files. The program runs happen between the two FLock sections, so
// getters are not blocked while Python is starting.
void TPythonLib::Refresh() {
    const std::string path = FindDefaultRunProgram(ftPythonFiles);
    {
        std::lock_guard lock(FLock);
        const bool first = !FLookedUp;
        FLookedUp = true;
        // An unchanged path needs no work. When no program is found on a later call, the former
        // interpreter is kept as long as its file still exists.
        if (!path.empty() && IsSameFileName(path, FExe)) return;
        if (path.empty() && !first && !FExe.empty() && CheckFileExists(FExe)) return;
    }
    const std::string root = CacheRoot();
    std::string version, libDir, stubDir;
    std::vector<std::string> siteDirs;
    if (!path.empty()) {
        version = GetProgramVersion(path, "-V");
        // The interpreter's own answer: its standard library, then its site folders in order.
        std::vector<std::string> lines;
        // The folder must exist before the call, which uses it as the working folder.
        ForceDirs(root);
        const int code = RunProgramCaptureOutput(
            path,
            "-c,\"import sysconfig, site; print(sysconfig.get_paths()['stdlib']); "
            "[print(p) for p in site.getsitepackages()]\"",
            &lines, 10, root, true);
        if (code == 0 && !lines.empty()) {
            libDir = WithSlash(TrimText(lines[0]));
            for (size_t i = 1; i < lines.size(); ++i)
                if (!TrimText(lines[i]).empty()) siteDirs.push_back(WithSlash(TrimText(lines[i])));
        }
        // An empty library folder is the sign for ResolveImportName to leave the whole search to
        // the base class.
        if (!CheckDirExists(libDir)) libDir.clear();
        // One folder per version keeps stubs of different interpreters apart; "none" takes those
        // without a known version.
        stubDir = root + (version.empty() ? std::string("none") : version) + "/";
    } else {
        stubDir = root + "none/";
    }
    {
        std::lock_guard lock(FLock);
        FExe = path;
        FVersion = version;
        FLibDir = libDir;
        FSiteDirs = siteDirs;
        FStubDir = stubDir;
    }
    THostInfo* host = GetHostInfo();
    // Removed before the new folders are added, so none of the former interpreter remain. Without
    // an interpreter nothing is added again.
    host->RemoveHost(5);
    std::set<std::string> invalid;
    if (!path.empty()) {
        ForceDirs(stubDir);
        host->SetHostValue(5, stubDir);
        for (const std::string& dir : siteDirs) host->AddHostLibFolder(dir, 5);
        if (!libDir.empty()) host->AddHostLibFolder(libDir, 5);
        host->AddHostLibFolder(WithSlash(GetUserProfileFolder()) + ".kivy/garden/", 5);
        for (const std::string& name : LoadLines(stubDir + "_invalid_.txt")) invalid.insert(TrimText(name));
        WriteFileAtomic(stubDir + "exe.txt", path + "\n");
    }
    {
        // Replaced, not merged: a module one interpreter cannot document may well exist in
        // another.
        std::lock_guard lock(FInvalidLock);
        FInvalidModules = std::move(invalid);
    }
    // Comes last, when the new folders are in place, because files parsed earlier had their
    // imports resolved against the old ones.
    if (TLangsFilesList* cache = GetLangsFilesList()) cache->InvalidateFilesOfType(ftPythonFiles, 5, true, false);
}

bool TPythonLib::IsInvalidModule(const std::string& name) {
    EnsureInterpreter();
    std::lock_guard lock(FInvalidLock);
    return FInvalidModules.count(name) > 0;
}

std::vector<std::string> TPythonLib::InvalidModuleNames() {
    std::lock_guard lock(FInvalidLock);
    return std::vector<std::string>(FInvalidModules.begin(), FInvalidModules.end());
}

// Returns the stub of a top-level module, creating it on first request. A stub on disk is used
// even without an interpreter; otherwise pydoc runs, which can block for the timeout. FileName is
// empty whenever the result is false.
bool TPythonLib::GetStubFile(const std::string& moduleName, std::string& fileName) {
    fileName.clear();
    const std::string stubDir = StubDir();
    const std::string exe = PythonExe();
    if (stubDir.empty() || !IsPythonIdentifier(moduleName)) return false;
    const std::string name = stubDir + moduleName + ".d.py";
    if (CheckFileExists(name)) {
        fileName = name;
        return true;
    }
    if (exe.empty() || !CheckFileExists(exe) || IsInvalidModule(moduleName)) return false;
    // pydoc runs in the stub folder: "-m" puts the current folder first on the module path.
    if (!ForceDirs(stubDir)) return false;
    std::vector<std::string> lines;
    const int code = RunProgramCaptureOutput(exe, "-m,pydoc," + moduleName, &lines, GPydocTimeout.load(), stubDir, true);
    // These outcomes say nothing about the module, so it is not marked invalid and a later request
    // tries again. Any other exit code is accepted, and the converted text alone decides.
    if (code == -1 || code == -2 || code == ProcessStillRunning) return false;  // no complete run
    const std::vector<std::string> stub = PydocToStub(lines);
    if (stub.empty()) {
        std::lock_guard lock(FInvalidLock);
        // Spares later requests another pydoc run for the same name, also in later sessions once
        // the list is saved.
        FInvalidModules.insert(moduleName);
        return false;
    }
    std::string text;
    for (const std::string& line : stub) text += line + "\n";
    // The name is handed out only after the file is written, so a caller never gets a path that
    // failed to be stored.
    if (!WriteFileAtomic(name, text)) return false;
    fileName = name;
    return true;
}

TPythonLib* GetPythonLib() { return GetLangsLibList()->GetLib<TPythonLib>(); }

// ---- TPythonLibData ----

TPythonLibData::TPythonLibData(ILangsFileItems* items) : TCustomLangLibData(items) {
    DefaultExt = ".py";
    ExtraExts.push_back(".pxd");
}

// The built-in module's file is recognised by its path, ignoring case: "/x/builtins.d.py" contains
// "/BUILTINS.". The leading "/" and the final "." keep names such as "mybuiltins.py" from
// matching.
void TPythonLibData::BeginFill() {
    TCustomLangLibData::BeginFill();
    IPtr<ILangsFile> file = GetFile();
    const std::string name = file ? file->GetFileName() : std::string();
    // The built-in module's stub is read without the library.
    const std::string builtin = "/" + Upper(GetPythonLib()->BuiltinModuleName()) + ".";
    SetEnabled(Upper(name).find(builtin) == std::string::npos);
    // Set once per fill; ItemAdded consults it for each item.
    DocTypesWanted = file && file->HasFlag(6);
}

bool TPythonLibData::FindPackageFile(const std::string& path, std::string& fileName) {
    fileName = WithSlash(path) + "__init__.py";
    if (CheckFileExists(fileName)) return true;
    fileName.clear();
    return false;
}

void TPythonLibData::ItemAdded(int32_t index, TLangsVarInfRec& item) {
    TCustomLangLibData::ItemAdded(index, item);
    if (DocTypesWanted && GetItems()) GetItems()->SetItemDocTypeText(item.Name, item);
}

// Looks for a dotted module below one folder. For "a.b" it tries "a/b/__init__.py", then "a/b.py",
// then "a/b.pxd", so a package wins over a file of the same name, as in Python's own import.
bool TPythonLibData::FindModuleIn(const std::string& folder, const std::string& dottedName, std::string& fileName) {
    fileName.clear();
    if (dottedName.empty()) return false;
    std::string rel = dottedName;
    std::replace(rel.begin(), rel.end(), '.', '/');
    const std::string path = WithSlash(folder) + rel;
    if (CheckDirExists(path) && CheckFileExists(path + "/__init__.py")) {
        fileName = path + "/__init__.py";
        return true;
    }
    for (const char* ext : {".py", ".pxd"}) {
        if (CheckFileExists(path + ext)) {
            fileName = path + ext;
            return true;
        }
    }
    return false;
}

// Resolves an import name to a file. Relative names are settled next to the importing file and
// never reach the library. For absolute names the first hit wins, so the order of the searches
// below decides which of several modules with one name is used.
bool TPythonLibData::ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) {
    fileName.clear();
    if (name.empty()) return false;
    const std::string fileFolder = !folder.empty() ? folder : GetFileDir(GetFile() ? GetFile()->GetFileName() : "");
    if (name[0] == '.') {
        std::string base = ExcludeTrailingPathDelimiter(fileFolder);
        std::string rest;
        // One dot means the importing file's folder, two its parent: from "/p/pkg/a.py", ".util"
        // gives "/p/pkg/util.py" and "..util" gives "/p/util.py". Dots with no name after them
        // resolve to nothing.
        if (name.size() > 1 && name[1] == '.') {
            base = ExcludeTrailingPathDelimiter(GetFileDir(base));
            rest = name.substr(2);
        } else {
            rest = name.substr(1);
        }
        if (rest.empty()) return false;
        fileName = WithSlash(base) + rest + (HasFileExt(rest, ".py") ? "" : ".py");
        if (CheckFileExists(fileName)) return true;
        return FindModuleIn(base, rest, fileName);
    }
    TPythonLib* lib = GetPythonLib();
    const std::string libDir = lib->PythonLibDir();
    if (libDir.empty()) return TCustomLangLibData::ResolveImportName(name, fileName, folder);
    // No file is called "os.path"; Python binds that name to a platform module, for which
    // posixpath stands in here.
    const std::string module = name == "os.path" ? "posixpath" : name;
    // Single-file standard modules come before the project, so a project's "string.py" does not
    // hide the standard one. Standard packages are searched after it, so a project's "json.py" is
    // found before the library's "json" folder.
    fileName = libDir + module + ".py";
    if (CheckFileExists(fileName)) return true;
    const std::string project = ProjectRoot();
    if (!project.empty() && FindModuleIn(project, module, fileName)) return true;
    if (FindModuleIn(libDir, module, fileName)) return true;
    for (const std::string& site : lib->SiteDirs())
        if (FindModuleIn(site, module, fileName)) return true;
    // The folders of an app: the project's "libs/applibs" and "libs", a Kivy garden.
    if (!project.empty() &&
        (FindModuleIn(project + "libs/applibs/", module, fileName) || FindModuleIn(project + "libs/", module, fileName)))
        return true;
    const size_t dot = module.find('.');
    if (dot != std::string::npos && module.substr(0, dot) == "kivy") {
        // Garden packages have a folder name with a dot in it. For "kivy.garden.graph.axis" the
        // rest is "garden.graph.axis" with dots at 6 and 12, which gives the folder
        // "garden.graph/" and the module "axis". Without a second dot there is no module part and
        // the step is skipped.
        const std::string rest = module.substr(dot + 1);
        const size_t first = rest.find('.');
        const size_t second = first == std::string::npos ? first : rest.find('.', first + 1);
        if (second != std::string::npos) {
            const std::string garden = WithSlash(GetUserProfileFolder()) + ".kivy/garden/" + rest.substr(0, second) + "/";
            if (FindModuleIn(garden, rest.substr(second + 1), fileName)) return true;
        }
    }
    // The importing package's own folder.
    {
        std::string first = dot == std::string::npos ? module : module.substr(0, dot);
        std::string rest = dot == std::string::npos ? std::string() : module.substr(dot + 1);
        std::string dir = ExcludeTrailingPathDelimiter(fileFolder);
        // Applies when the import starts with the name of the importer's folder. In "/p/pkg/a.py",
        // "pkg.util" is looked up as "util" in "/p/pkg"; plain "pkg" moves up one level and is
        // looked up as "pkg" in "/p".
        if (!dir.empty() && IsSameFileName(GetFileName(dir), first)) {
            if (rest.empty()) {
                rest = first;
                dir = ExcludeTrailingPathDelimiter(GetFileDir(dir));
            }
            if (FindModuleIn(dir, rest, fileName)) return true;
        }
    }
    // Late in the order because it may run pydoc; it serves modules with no source file, such as
    // those compiled into the interpreter.
    if (lib->GetStubFile(name, fileName)) return true;
    return TCustomLangLibData::ResolveImportName(name, fileName, folder);
}

namespace {

// The modules of Folder: ".py" and ".pxd" files without their extension, folders holding
// "__init__.py"; "__init__.py" itself left out. Sorted by name.
void ListModules(const std::string& folder, const std::string& package, TCodeCompletionRec& request) {
    std::vector<std::string> names;
    // With error codes instead of exceptions, a missing folder simply lists nothing. Each entry
    // has its own typeError, so one unreadable entry does not end the walk.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (CheckFileExists(WithSlash(folder) + name + "/__init__.py")) names.push_back(name);
        } else if (name != "__init__.py" && MatchesMaskList(name, "*.py;*.pxd")) {
            names.push_back(StripFileExt(name));
        }
    }
    std::sort(names.begin(), names.end());
    // Inside a package the text carries the package after a #5: "dom" in "xml" becomes "dom", #5,
    // "xml.". Sorting covers one call only, so lists from several folders follow one another.
    for (const std::string& name : names)
        request.List().AddObject(package.empty() ? name : name + '\x05' + package + ".", IntToObj(5));
}

}  // namespace

// Fills the list by what is typed: a leading dot lists the given folder, a name without dots the
// top-level modules of interpreter and project, a dotted name the contents of its package. False
// means there is nothing to offer.
bool TPythonLibData::FillModuleNamesFor(TCodeCompletionRec& request, const std::string& typed,
                                        const std::string& folder) {
    request.List().Clear();
    const std::string project = ProjectRoot();
    if (!typed.empty() && typed[0] == '.') {
        ListModules(folder, "", request);
    } else if (typed.find('.') == std::string::npos) {
        TPythonLib* lib = GetPythonLib();
        const std::string libDir = lib->PythonLibDir();
        if (CheckDirExists(libDir)) {
            for (const std::string& site : lib->SiteDirs()) ListModules(site, "", request);
            ListModules(libDir, "", request);
        }
        if (std::shared_ptr<TProjectBase> p = GetActiveProject()) {
            std::vector<std::string> folders = p->GetFolders();
            // A project whose single folder is its root is also searched in "libs" and
            // "libs/applibs", matching the places ResolveImportName looks in; otherwise just the
            // project's own folders are listed.
            const bool own = folders.size() == 1 && IsSameFileName(WithSlash(folders[0]), project);
            if (!own) {
                for (const std::string& f : folders) ListModules(f, "", request);
            } else {
                ListModules(project, "", request);
                ListModules(project + "libs/", "", request);
                ListModules(project + "libs/applibs/", "", request);
            }
        }
    } else {
        // "xml.dom.mi" asks for the package "xml.dom". It must resolve to an "__init__.py", since
        // a plain module file contains no further modules; otherwise the list stays empty.
        const std::string package = typed.substr(0, typed.rfind('.'));
        std::string init;
        if (!ResolveModuleFile(package, init, folder) || GetFileName(init) != "__init__.py") return false;
        ListModules(GetFileDir(init), package, request);
    }
    // A project root that is itself a package is offered under its folder name, because the
    // listings above show only what lies inside it.
    if (!project.empty() && CheckFileExists(project + "__init__.py"))
        request.List().AddObject(GetFileName(ExcludeTrailingPathDelimiter(project)), IntToObj(5));
    request.FileEntries = request.List().Count() > 0;
    return request.List().Count() > 0;
}

bool TPythonLibData::FillModuleNames(TCodeCompletionRec& request, const std::string& folder) {
    // The module path typed before the caret in the shared lookup context.
    std::string typed;
    if (TLangsItemInfo* info = GetSharedItemInfo(0)) {
        const std::string& line = info->LineText;
        // The caret may lie beyond the end of the line or be negative, so it is clamped to the
        // text first.
        size_t end = std::min(line.size(), size_t(std::max(0, info->CaretCol)));
        size_t start = end;
        // Walks back over name characters and dots: in "import xml.dom" with the caret at 13 it
        // stops at 7 and yields "xml.do". Bytes from 128 up count as name characters, so UTF-8
        // letters are not cut apart.
        while (start > 0) {
            const unsigned char c = (unsigned char)line[start - 1];
            if (!(c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  c >= 128))
                break;
            --start;
        }
        typed = line.substr(start, end - start);
    }
    return FillModuleNamesFor(request, typed, folder);
}

}  // namespace orvik
