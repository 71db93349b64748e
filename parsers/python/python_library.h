// The Python library model: where Python modules live (the interpreter's standard-library and site
// folders, the project, its app folders, a Kivy garden, the importing package), import names
// resolved to files, the modules offered for import completion, and stubs for compiled and
// built-in modules written from the interpreter's own pydoc text and cached per interpreter version.
#pragma once

#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvik {

struct TCodeCompletionRec;

// The stub of a module from its pydoc text (one line per entry, the title first). An empty result
// means pydoc documented nothing.
std::vector<std::string> PydocToStub(const std::vector<std::string>& lines);

// Whether Name is one Python identifier (letters, digits and "_", not starting with a digit).
bool IsPythonIdentifier(const std::string& name);

class TPythonLib : public TCustomLangLib {
public:
    TPythonLib();
    ~TPythonLib() override;

    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;

    // The interpreter's full path, its version, its standard-library folder (with "/"), its site
    // folders in search order (each with "/") and the stub folder of this interpreter. The first
    // read looks the interpreter up.
    std::string PythonExe();
    std::string PythonVersion();
    std::string PythonLibDir();
    std::vector<std::string> SiteDirs();
    std::string StubDir();
    // The name of the built-in module: "__builtin__" for a Python 2 interpreter, else "builtins".
    std::string BuiltinModuleName();

    // The stub of a module: the cached file, else one written from pydoc. False for a dotted or
    // otherwise not plain name, for a module pydoc could not document, and when pydoc did not run
    // or the stub could not be saved.
    bool GetStubFile(const std::string& moduleName, std::string& fileName);
    // The interpreter refresh: looks the default Python program up again and, when it changed,
    // takes its version and folders, and marks the cached Python models for a full parse.
    void Refresh();

    bool IsInvalidModule(const std::string& name);
    std::vector<std::string> InvalidModuleNames();
    // The folder of all stub folders: the all-users app folder + "python/" when it can be
    // written, else the user's app folder + "python/".
    static std::string CacheRoot();
    // Tests shorten pydoc's time limit (seconds; 0 puts back the 5 seconds).
    static void SetPydocTimeout(int seconds);

private:
    void EnsureInterpreter();
    void OnChoiceChanged(void* data, bool& stop, int& result);
    void SaveInvalidModules();

    std::mutex FLock;  // the fields below
    bool FLookedUp = false;
    std::string FExe, FVersion, FLibDir, FStubDir;
    std::vector<std::string> FSiteDirs;
    std::mutex FInvalidLock;
    std::set<std::string> FInvalidModules;
};

// The registry's shared Python library.
TPythonLib* GetPythonLib();

class TPythonLibData : public TCustomLangLibData {
public:
    explicit TPythonLibData(ILangsFileItems* items);
    bool DocTypesWanted = false;

    void BeginFill() override;
    bool FillModuleNames(TCodeCompletionRec& request, const std::string& folder) override;
    bool ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) override;
    bool FindPackageFile(const std::string& path, std::string& fileName) override;
    void ItemAdded(int32_t index, TLangsVarInfRec& item) override;

    // The import-completion list for the text typed before the caret (Folder: the file's folder).
    bool FillModuleNamesFor(TCodeCompletionRec& request, const std::string& typed, const std::string& folder);
    // Folder + DottedName as a path: a package's "__init__.py", else ".py", else ".pxd".
    static bool FindModuleIn(const std::string& folder, const std::string& dottedName, std::string& fileName);
};

}  // namespace orvik
