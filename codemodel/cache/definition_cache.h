// Parsed definition files kept between runs: the definition files beside the program (the DOM,
// HTML, ECMAScript and Node.js declarations) do not change from one start to the next, so what
// their parse gave is written once to the user's cache folder and read back instead of parsing
// again. An entry is keyed by the file's path, a hash of its bytes, the program's version, the
// parser's identity and the entry format; it carries its own length and checksum, so a damaged,
// truncated or foreign entry is found, logged and replaced, never trusted. Entries are written
// through a new file renamed over the old one: two programs filling the same entry at once each
// leave a whole entry. The folder may be deleted at any time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

// The entries' format; entries of another format are rebuilt.
inline constexpr uint32_t DefinitionCacheFormat = 1;

// $XDG_CACHE_HOME/orvik/ (an absolute XDG_CACHE_HOME only), else ~/.cache/orvik/.
std::string DefinitionCacheFolder();

// Whether FileName is a definition file the cache keeps: a file of the program's folder or of
// its data folder.
bool IsCachedDefinitionFile(const std::string& fileName);

// The entry's file for FileName of Kind (one per file and kind).
std::string DefinitionCacheEntryFile(const std::string& kind, const std::string& fileName);

// What the last parse of FileName (whose bytes are Source) gave, when a valid entry of Kind made by
// this program with the parser Tool holds it. An entry for other bytes is stale (not logged); an
// unreadable one (damaged, truncated, another format or program) is logged and removed.
bool ReadDefinitionCache(const std::string& kind, const std::string& fileName, std::string_view source,
                         const std::string& tool, std::string& payload);

// Writes the entry; false (nothing left behind) when the folder or the file cannot be written.
bool WriteDefinitionCache(const std::string& kind, const std::string& fileName, std::string_view source,
                          const std::string& tool, std::string_view payload);

// What the cache did since the counts were reset (read by tests and benches).
struct TDefinitionCacheCounts {
    int Hits = 0;     // entries read instead of a parse
    int Stale = 0;    // entries of other bytes (the file changed)
    int Rebuilt = 0;  // unreadable entries, logged and removed
    int Written = 0;
};
TDefinitionCacheCounts DefinitionCacheCounts();
void ResetDefinitionCacheCounts();

// A 64-bit hash of Bytes (for damage and change detection, not for security).
uint64_t DefinitionCacheHash(std::string_view bytes);

}  // namespace orvik
