// The fixed tables of the file types: the built-in types, the highlighter kind of each file type,
// the highlighter names, the language-server language ids and the file-type families.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

// File-type ids with a meaning of their own.
inline constexpr uint8_t ftUnknown = 0;
inline constexpr uint8_t ftXml = 1;
inline constexpr uint8_t ftHtml = 3;
inline constexpr uint8_t ftAsp = 4;
inline constexpr uint8_t ftPhp = 5;
inline constexpr uint8_t ftJs = 11;
inline constexpr uint8_t ftTs = 13;
inline constexpr uint8_t ftJson = 29;
inline constexpr uint8_t ftUnixShell = 36;
inline constexpr uint8_t ftCMakeLists = 39;
inline constexpr uint8_t ftConfig = 67;    // the program's own configuration files
inline constexpr uint8_t ftTidyConfig = 68;
inline constexpr uint8_t ftUserDefined = 69;  // a type that "FileTypes.xml" adds

// One built-in type: registry name, id, extensions (";"-separated, with dots) and caption.
struct TBuiltinFileType {
    const char* Name;
    uint8_t FileType;
    const char* Extensions;
    const char* Caption;
};
// The built-in types in the order they are registered (the first owner keeps an extension).
const TBuiltinFileType* BuiltinFileTypes(size_t& count);
// Names that carry a copy of the "unixshell" record.
inline constexpr const char* UnixShellAliases[] = {"sh", "bash"};

// The highlighter kind of every type but 69 (whose kind comes from its highlighter name); 0 for
// types without one.
uint8_t BuiltinHighlighterKind(uint8_t fileType);
// The kind named by a highlighter name ("jscript" 6, ...), the name compared as written; 0 when none.
uint8_t HighlighterKindOfName(std::string_view name);

// The language-server language id of a file type; "unknown" when the table has none.
std::string FileTypeLanguageId(uint8_t fileType);
// The file type of a language id; 0 when the table has none.
uint8_t FileTypeOfLanguageId(std::string_view id);

// The types whose commands serve a type: 4 takes {3, 4}, 5 takes {3, 5}, 67 takes {1, 67}, any
// other type only itself.
using TFileTypeFamily = std::bitset<256>;
void GetFileTypeFamily(uint8_t fileType, TFileTypeFamily& family);
// A command of type CommandType serves a document of type FileType.
bool FileTypeServes(uint8_t commandType, uint8_t fileType);

}  // namespace orvik
