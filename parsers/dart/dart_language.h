// Dart in the code model: the filler of Dart files, the Dart library model that knows the SDK (found
// through the program of the default Dart command) and resolves and lists "dart:" libraries, the
// Dart options, and their registration.
#pragma once

#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/scriptlangs/common_opts.h"
#include "parsers/tokenparser/hl_filler.h"

#include <mutex>
#include <string>

namespace orvik {

class TDartFillFileItems : public THLFillFileItems {
public:
    using THLFillFileItems::THLFillFileItems;
    std::unique_ptr<THLParser> CreateParser() override;
    void ItemAdded(TLangsVarInfRec& item) override;
};

class TDartLib : public TCustomLangLib {
public:
    TDartLib();
    ~TDartLib() override;
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;

    // The Dart program's full path, its version and the SDK's "lib/" folder; the first read looks
    // the program up.
    std::string DartExe();
    std::string DartVersion();
    std::string DartLibDir();
    // Looks the default Dart program up again; when it changed (or is gone), takes its version and
    // SDK folder and marks the cached Dart models for a full parse.
    void Refresh();

private:
    void EnsureProgram();
    void OnChoiceChanged(void* data, bool& stop, int& result);
    std::mutex FLock;
    bool FLookedUp = false;
    std::string FExe, FVersion, FLibDir;
};

TDartLib* GetDartLib();

class TDartLibData : public TCustomLangLibData {
public:
    explicit TDartLibData(ILangsFileItems* items);
    bool FillModuleNames(TCodeCompletionRec& request, const std::string& folder) override;
    bool ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) override;
    bool FindPackageFile(const std::string& path, std::string& fileName) override;
};

class TDartOpts : public TCommonOpts {
public:
    TDartOpts();
    void GetKeywordsFileName(std::string& fileName) override;
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    // The inherited lookup; on a part line with the caret in the string, the part file's name.
    bool FindDeclaration(TLangsItemInfo& itemInfo) override;
    // The expression before the caret, read as the JavaScript options read it.
    bool PrepareLine(TLangsItemInfo& itemInfo) override;
};

// Registers the Dart library class and the Dart options. Safe to call more than once.
void RegisterDartLanguage();

}  // namespace orvik
