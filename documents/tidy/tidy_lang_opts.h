// Completion, hints and help inside ".htmltidyrc": tidy's options with their types, defaults and
// descriptions from "tidy_config.xml" of the data folder, and the values of an option's type.
#pragma once

#include "codemodel/languages/lang_options.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

// The language kind of the tidy configuration file (file type 68).
inline constexpr uint8_t HtmlTidyLangKind = 22;
// The width of the option-name column of the completion list, in pixels.
inline constexpr int HtmlTidyNameColumnWidth = 120;

struct THtmlTidyOption {
    std::string Name;
    std::string Type;
    std::string Description;
    std::string Default;
};

class THtmlTidyOpts : public TCustomLangOpts {
public:
    THtmlTidyOpts();

    // On the option name: every option (one column of HtmlTidyNameColumnWidth); in the value: the
    // values of the option's type ("Boolean", "AutoBool", "DocType", "Encoding"), else nothing.
    void FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    // The hint is the description of the option named before ":" on the line. True.
    bool FindDeclaration(TLangsItemInfo& itemInfo) override;
    // The whole caret line. True.
    bool PrepareLine(TLangsItemInfo& itemInfo) override;
    bool IsKeywordAtCaret(TLangsItemInfo& itemInfo) override { return true; }
    // Topic "#" + the option name, help name "HtmlTidy" (its "Help" setting written once a run).
    void GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) override;

    // The options of "tidy_config.xml" (loaded on first use; none when the file is missing).
    const std::vector<THtmlTidyOption>& Options();
    const THtmlTidyOption* FindOption(const std::string& name);
    // The value list of an option type; empty for types without one.
    static std::vector<std::string> ValuesOfType(const std::string& type);
    // The option name before ":" on a line, trimmed.
    static std::string OptionNameOfLine(const std::string& line);
    // The column width the last name list asked for (0 for a value list).
    int ListColumnWidth = 0;

private:
    std::once_flag FLoaded;
    std::vector<THtmlTidyOption> FOptions;
    std::map<std::string, std::size_t> FIndex;
};

// Registers THtmlTidyOpts for language kind 22 (module start).
void RegisterTidyLangOpts();
// The help page and its "Help" setting ("file://" + the help folder's page); written once a run.
void EnsureTidyHelpSetting();
void ResetTidyHelpSetting();

}  // namespace orvik
