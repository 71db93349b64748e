// The file-type registry: every kind of file the editor handles, as a one-byte id with a name,
// extensions, a caption and a highlighter name; built in, extended by the user's "FileTypes.xml",
// which also holds the user's run commands. Answers which type a file has (by name, and on request
// by its first bytes), which highlighter kind and language id a type has.
//
// The tables are built under one reader-writer lock, so a query on another thread sees the tables
// from before or after a load, never half-filled ones. The loaded event is fired after the lock is
// released, so its handlers may query the registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codemodel/filetypes/file_type_tables.h"

namespace orvik {

struct TFileTypeInfo {
    std::string Name;
    std::string Extensions;  // each with its dot, joined by ";"
    std::string Caption;
    std::string Highlighter;  // a highlighter name from "FileTypes.xml"; empty for built-in types
    uint8_t FileType = 0;
    bool CanRunOnServer = false;
    bool IsConfig = false;
};
using TFileTypeInfoArray = std::vector<TFileTypeInfo>;

// The application event fired after "FileTypes.xml" was merged; its data is a TCommandsLoadData.
// Reserved on first call.
int FileTypesLoadedEvent();

// Loads the registry once (later calls return at once, Modified false): the built-in types, then
// "FileTypes.xml" when it exists, parses and has the root "Config". Modified: the file was written
// back. Errors are shown with ReportErrors, never raised. Every query calls it first; the program
// calls it at start-up on the main thread.
void LoadFileTypes(bool& modified, bool reportErrors);
void LoadFileTypes();
// Frees the tables and loads again.
void ReloadFileTypes(bool& modified, bool reportErrors);
void ReloadFileTypes();
// Frees the tables; the next query loads again.
void FreeFileTypes();

// The per-user application folder (made when missing) + "FileTypes.xml".
std::string GetFileTypesXmlPath();

// Copies of every entry, sorted by name; true when any.
bool GetFileTypeInfos(TFileTypeInfoArray& infos);
// A copy of the first entry (by name order) of FileType. For 69 the user-defined entry that lists
// the extension Name (with its dot; letter case ignored); false when Name is empty or none lists it.
bool FindFileTypeInfo(uint8_t fileType, TFileTypeInfo& info, std::string_view name = {});
// The entry named Name (letter case ignored).
bool FindFileTypeByName(std::string_view name, TFileTypeInfo& info);
// The FileType of the entry named Name; 0 when none.
uint8_t FileTypeIdByName(std::string_view name);
// The Name of the type's entry; "ftNone" when none.
std::string GetFileTypeName(uint8_t fileType);

// The type of a file: a registered configuration file, "CMakeLists.txt", its extension, its inner
// extension (app.ts.bak), and with Sniff its content; 0 when nothing decides. A name without an
// extension is never read.
uint8_t GetFileTypeByName(std::string_view fileName, bool sniff);
// The type judged from a text alone: "#!" lines naming a registered type, JSON brackets, XML and
// HTML starts.
uint8_t DetectFileTypeByContent(std::string_view text);

// The highlighter kind of a type; for 69 the kind of the highlighter name of the entry that lists
// the extension Name.
uint8_t GetHighlighterKind(uint8_t fileType, std::string_view name);
// The kind of a highlighter name, lower-cased first; 0 when unknown.
uint8_t HighlighterKindByName(std::string_view name);
uint8_t GetHighlighterKindForFile(std::string_view fileName);

}  // namespace orvik
