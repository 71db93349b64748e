// The options of Python (keywords, the filler of a file, the module description on import lines,
// the interpreter's help file) and of the Kivy language (".kv" files, an indentation outline), and
// the start-up step that registers both with the Python library.
#pragma once

#include "codemodel/scriptlangs/common_opts.h"
#include "parsers/lsp/lsp_options.h"

#include <string>

namespace orvik {

class TLangsFillFileItems;
struct TLangsFillFileItemsRec;

class TPythonOpts : public TLangServerOpts {
public:
    TPythonOpts();
    void ExtendKeywords(std::vector<std::string>& lines) override;
    void GetKeywordsFileName(std::string& fileName) override;
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    // The inherited lookup's answer; on an import line the module's description as well.
    bool FindDeclaration(TLangsItemInfo& itemInfo) override;
    // The logical line: a line ending in "\" goes on in the next.
    bool PrepareLine(TLangsItemInfo& itemInfo) override;
    void GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) override;
    void AddBuiltinItems(TLangsVarInfArray& items, int32_t parentIndex) override;
    // "pylsp", else "pyls", found on PATH, with the parameters of a TCP server on Host and Port.
    bool GetServerCommandLine(std::string& exe, std::string& params, std::string& host, uint16_t& port) override;

    // The module description of an import line at the caret: the located name and its text.
    bool DescribeImportLine(TLangsItemInfo& itemInfo);
};

class TKiviOpts : public TCommonOpts {
public:
    TKiviOpts();
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override;
    bool PrepareLine(TLangsItemInfo& itemInfo) override;
};

// The indentation outline of a Kivy text: one item per line that is neither blank nor a comment,
// under the item of the nearest less indented line.
bool FillKivyOutline(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler);

// Registers the Python library class and the Python and Kivy options (the Python options are kept
// as the global Python options). Safe to call more than once.
void RegisterPythonLanguage();
// The registered Python options; nil before RegisterPythonLanguage.
TPythonOpts* GetPythonOpts();

}  // namespace orvik
