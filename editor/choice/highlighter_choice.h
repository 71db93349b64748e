// Which highlighter class a file gets (by its file type, or by the highlighter name of a
// user-defined type), the shared instance of a class made ready for editors (its "hl.ini"
// attributes and its language kind, set once), the configuration name of a highlighter and the
// list of the highlighters an owner holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

class TSynCustomHighlighter;
struct TSynHighlighterClass;

// The class of a file type; Ext is the file's extension, lower-cased, with its dot (".pxd").
// Null for a type without a class of its own (the caller falls back to plain text).
const TSynHighlighterClass* GetHighlighterClassForFile(std::uint8_t fileType, const std::string& ext);
// "TSyn" + Name + "Syn" among the classes a user-defined type may name, ASCII case ignored;
// false and null when none.
bool FindHighlighterClassByName(const std::string& name, const TSynHighlighterClass*& cls);
// The plain-text class every other choice falls back to.
const TSynHighlighterClass& PlainTextHighlighterClass();

// The shared instance of Class. The request that creates it loads its attributes and line
// colours from "hl.ini" and stores Kind in its Tag (a multi highlighter: in its default
// highlighter's Tag); an instance that exists keeps what it got then. Created: whether this
// request made it.
TSynCustomHighlighter* PrepareSharedHighlighter(const TSynHighlighterClass& cls, std::uint8_t kind,
                                                bool* created = nullptr);
// Forgets which shared instances were set up (after FreeSharedHighlighters; program end, tests).
void ResetHighlighterChoice();

// "General" for null; else the class name less a leading "T", without any "syn" (ASCII case
// ignored), lower-cased: TSynJScriptSyn gives "jscript".
std::string GetHighlighterConfigName(const TSynCustomHighlighter* highlighter);
// The name of the code-template (".tm") file of a highlighter: the configuration name of its main
// language, i.e. of a multi highlighter's default highlighter ("jscript" for a JSX document), so
// that a document and the code templates dialog meet in one file per language.
std::string GetCodeTemplateConfigName(const TSynCustomHighlighter* highlighter);

struct THighlighterListItem {
    std::string Name;  // the highlighter's language name
    TSynCustomHighlighter* Highlighter = nullptr;
};
struct THighlighterList {
    std::vector<THighlighterListItem> Items;
    bool Sorted = false;  // a sorted list is sorted by name after filling
};
// Unless Append, clears List; then adds the language name of every highlighter Owner holds, from
// the last to the first, skipping names already listed (ASCII case ignored). Nothing for null.
void ListHighlighters(const std::vector<TSynCustomHighlighter*>* owner, THighlighterList* list, bool append);

}  // namespace orvik
