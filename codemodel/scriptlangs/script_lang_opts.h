// The options of the script languages: JavaScript, VBScript, C/C++, INI, batch files and shell
// scripts (kind, extension, letter case, call rule, help file, delimiters and quotes, keyword file,
// caret statement and fill procedure), and the registered JavaScript filler class.
#pragma once

#include "codemodel/scriptlangs/common_opts.h"

#include <functional>
#include <memory>
#include <string>

namespace orvik {

class TLangsFillFileItems;
struct TLangsFillFileItemsRec;

// In place of a filler class reference: makes a filler of that class for a request.
using TFileItemsFillerClass =
    std::function<std::unique_ptr<TLangsFillFileItems>(const TLangsFillFileItemsRec& request)>;
// The filler class of JavaScript and TypeScript that the syntax-tree reader registers; until it
// does, a plain filler. Thread-safe.
void RegisterJsFillerClass(TFileItemsFillerClass fillerClass);
TFileItemsFillerClass GetRegisteredJsFillerClass();
// The class the JavaScript options last created a filler of (empty before the first); the HTML
// model asks it to resolve script file names.
TFileItemsFillerClass GetJsFillerClass();

// The keyword file of the script languages' help: Base + "1.txt" when the script help is indexed,
// else Base + ".txt", in the program's Data folder.
std::string ScriptKeywordFileName(const std::string& base);

class TJsOpts : public TCommonOpts {
public:
    TJsOpts();
    void GetKeywordsFileName(std::string& fileName) override;
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    // GetCaretStatement: the JavaScript statement reader.
    bool PrepareLine(TLangsItemInfo& itemInfo) override;
};

class TVbsOpts : public TCommonOpts {
public:
    TVbsOpts();
    void GetKeywordsFileName(std::string& fileName) override;
    // A plain filler; its fill procedure is the VBScript filler once that is registered.
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    // GetCaretStatement: the VBScript statement reader once registered, else the base.
    bool PrepareLine(TLangsItemInfo& itemInfo) override;
};

// The VBScript fill procedure and caret statement, registered by the VBScript model.
using TVbsFillProc = std::function<bool(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler)>;
using TVbsCaretStatementProc = bool (*)(TLangsItemInfo& itemInfo);
void RegisterVbsProcs(TVbsFillProc fillProc, TVbsCaretStatementProc caretStatement);

class TCppOpts : public TCommonOpts {
public:
    TCppOpts();
    // C and C++ statements are read with the JavaScript rules.
    bool PrepareLine(TLangsItemInfo& itemInfo) override;
};

class TIniOpts : public TCustomLangOpts {
public:
    TIniOpts();
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    // The caret's line, from its start to the next line break. True.
    bool PrepareLine(TLangsItemInfo& itemInfo) override;
};

class TBatOpts : public TCommonOpts {
public:
    TBatOpts();
    // The name of the batch files' built-in command file (a global definition file).
    std::string CommandFileName;

    // Re-cases the keywords and the names of the built-in command file's items.
    void SetUppercaseKeys(bool value) override;
    // The inherited text followed by ",Label".
    void GetItemCategories(std::string& text) override;
    // After '%' only variables; then the common list; then the member-list flag.
    void FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    // The common lookup; a command's description comes from the command-help source, once.
    bool FindDeclaration(TLangsItemInfo& itemInfo) override;
    // True when the current item belongs to the built-in command file.
    bool IsKeywordAtCaret(TLangsItemInfo& itemInfo) override;
    // HelpFile "shell"; Topic a command-help script for the current item's name.
    void GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) override;

    // Whether the current item of ItemInfo belongs to the built-in command file.
    bool IsCommandItem(TLangsItemInfo& itemInfo);
};

class TUnixShellOpts : public TCommonOpts {
public:
    TUnixShellOpts();
    void GetKeywordsFileName(std::string& fileName) override;
    // Display mode 2, the common list, then the member-list flag.
    void FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
};

// The name of the batch files' built-in command file.
inline constexpr const char* BatchCommandFileName = "Windows Command Processor";

}  // namespace orvik
