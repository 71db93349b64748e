// The global definition files and the JScript built-in class test.
#include "codemodel/objectdb/global_definitions.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/objectdb/object_database.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/scriptlangs/command_help.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/strings.h"

#include <string_view>

namespace orvik {

namespace {

// Fills the stores of global definitions that completion and lookup draw on: the script languages'
// built-ins, the script host's objects and the batch commands. The script fills load tables from
// the object database and then adjust the file or its items. The batch fill takes the text of the
// "help" command, cuts it into lines and turns the command entries into items. Each fill returns
// false for a null store.
constexpr uint32_t ifHasHelp = 0x100;
constexpr uint32_t ifJsObjectMember = 0x10000000;
constexpr uint32_t ifGlobalVariable = 0x200000;
constexpr uint8_t hkWsh = 3;
constexpr int32_t JScriptDefinitionPriority = 90;

// The file settings of the host's global files: host kind 3 and the definition mark (with the
// given priority for JScript's).
void MarkHostGlobal(const IPtr<ILangsFile>& file, int32_t priority) {
    // A negative priority means "keep the one the file has"; it is read back and passed on
    // unchanged.
    if (!file) return;
    MarkDefinitionFileWithHost(file, hkWsh, priority < 0 ? file->GetDefinitionPriority() : priority);
}

// The library name is set whether or not the tables loaded; callers must pass a store that is not
// null.
bool FillFromDatabase(const IPtr<ILangsFileItems>& items, const char* prefix, uint8_t langKind) {
    bool result = LoadObjectDatabase(items, prefix, langKind, false, 1);
    if (IPtr<ILangsFile> file = items->GetFile()) file->SetLibName(ScriptHelpName);
    return result;
}

// The root item of that name: a class or another top-level item, compared case-sensitively.
TLangsVarInfRec* FindRootItem(const IPtr<ILangsFileItems>& items, const std::string& name) {
    for (int32_t i = 0, n = items->Count(); i < n; ++i) {
        // Children have a ParentIndex of 0 or more, so a member that happens to be called "Object"
        // is not taken for the class.
        TLangsVarInfRec* rec = items->GetItem(i);
        if (rec && rec->ParentIndex < 0 && rec->Name == name) return rec;
    }
    return nullptr;
}

}  // namespace

// Both the list and the name are wrapped in commas, so only whole names match: "Date" is searched
// as ",Date,", while "Dat" finds nothing. The match is case-sensitive. "Object" is not in the list
// because its answer depends on notObject.
bool IsJsBuiltInClass(const std::string& name, bool notObject) {
    static constexpr std::string_view Names =
        ",Array,Boolean,Date,Error,Math,Number,String,Enumerator,Function,RegExp,";
    // Without the comma test, a text such as "Array,Boolean" would match across two entries.
    if (name.empty() || name.find(',') != std::string::npos) return false;
    if (name == "Object") return !notObject;
    return Names.find("," + name + ",") != std::string_view::npos;
}

bool FillVbsGlobal(const IPtr<ILangsFileItems>& items) {
    if (!items) return false;
    return FillFromDatabase(items, "Vbs", 5);
}

bool FillJScriptGlobal(const IPtr<ILangsFileItems>& items) {
    if (!items) return false;
    bool result = FillFromDatabase(items, "Js", 6);
    // Runs even when the load failed, so the file is marked either way; the result still reports
    // the load.
    MarkHostGlobal(items->GetFile(), JScriptDefinitionPriority);
    // The members of "Object" belong to every object; they are not listed as its own.
    if (TLangsVarInfRec* object = FindRootItem(items, "Object")) {
        bool caseSensitive;
        // Works on a separate list of the child indexes, which must exist before the members can
        // be flagged, so this step follows the load.
        const TIntArray members = GetChildIndexes(object->Members, caseSensitive);
        for (int32_t m : members)
            if (TLangsVarInfRec* rec = items->GetItem(m)) rec->Flags |= ifJsObjectMember;
    }
    return result;
}

bool FillWshGlobal(const IPtr<ILangsFileItems>& items) {
    if (!items) return false;
    MarkHostGlobal(items->GetFile(), -1);
    bool result = FillFromDatabase(items, "WS", 24);
    // without the host's tables the file stays empty
    if (!result) return false;
    // The host's "this" is added with the options of kind 6, although the tables were loaded for
    // kind 24.
    int32_t index = items->AddItem("this", -3, GetLangsOptsList()->GetOpts(6), ikVar, ifGlobalVariable);
    items->GetItem(index)->ValueType = vtObject;
    return true;
}

// Reads help text in which a command starts in the first column and its description may go on in
// indented lines. Collecting starts at ASSOC and ends with XCOPY, both included, whatever their
// case; text before ASSOC is ignored. Returns whether at least one command was added.
bool AddBatchCommandsFromHelp(const IPtr<ILangsFileItems>& items, const std::vector<std::string>& lines) {
    if (!items) return false;
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(12);
    const bool upper = opts->UppercaseKeys;
    bool collecting = false, done = false;
    int32_t last = -1;
    bool added = false;
    for (const std::string& line : lines) {
        // The unsigned cast keeps bytes above 127 from counting as negative, and so as blanks,
        // when a localized line begins with one.
        if (line.empty() || static_cast<unsigned char>(line[0]) > ' ') {
            std::string trimmed = Trim(line);
            size_t blank = trimmed.find_first_of(" \t");
            std::string name = trimmed.substr(0, blank);
            // The line that switches collecting on is not tested for the end and is itself added
            // below.
            if (!collecting) collecting = SameText(name, "ASSOC");
            else done = SameText(name, "XCOPY");
            // an empty line ends the last command's description (it names no command of its own)
            if (collecting && name.empty()) last = -1;
            if (collecting && !name.empty()) {
                std::string rest = blank == std::string::npos ? std::string() : Trim(trimmed.substr(blank + 1));
                last = items->AddItem(upper ? UpperCaseUTF8(name) : LowerCaseUTF8(name), -1, opts, ikSub, ifHasHelp);
                TLangsVarInfRec* rec = items->GetItem(last);
                // For "ASSOC   Shows links" the name is "ASSOC" and Params is five blanks plus
                // "Shows links". Params keeps this first line only, while DefText grows with the
                // continuation lines.
                rec->Params = "     " + rest;
                rec->EditRare().DefText = rec->Params;
                added = true;
            }
            // Stands after the add, so XCOPY becomes an item before the loop stops; lines after it
            // are not read.
            if (done) break;
        } else if (last >= 0) {
            size_t start = line.find_first_not_of(" \t");
            if (start != std::string::npos) {
                TLangsVarInfRec* rec = items->GetItem(last);
                rec->EditRare().DefText += ' ';
                rec->EditRare().DefText += TrimRight(line.substr(start));
            }
        }
    }
    return added;
}

bool FillBatchCommands(const IPtr<ILangsFileItems>& items) {
    if (!items) return false;
    // The kind is set before the help text is asked for, so it stays set even if no text comes and
    // the result is false.
    if (IPtr<ILangsFile> file = items->GetFile()) file->SetHighlighterKind(12);
    // What the command processor's "help" prints: the command-help source knows it, or nothing.
    std::string text;
    IPtr<ICommandHelpSource> source = GetCommandHelpSource();
    if (!source || !source->GetCommandHelp("help", text) || text.empty()) return false;
    std::vector<std::string> lines;
    size_t i = 0;
    // Testing with <= keeps the last line even when it is empty. "a\r\nb" gives "a" and "b",
    // because the CR and LF pair is stepped over as one break; "a\r\n" gives "a" and an empty
    // line.
    while (i <= text.size()) {
        size_t eol = text.find_first_of("\r\n", i);
        if (eol == std::string::npos) eol = text.size();
        lines.push_back(text.substr(i, eol - i));
        if (eol + 1 < text.size() && text[eol] == '\r' && text[eol + 1] == '\n') ++eol;
        i = eol + 1;
    }
    return AddBatchCommandsFromHelp(items, lines);
}

}  // namespace orvik
