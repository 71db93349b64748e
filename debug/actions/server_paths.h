// The web-server mappings of the debugger's toolbar ("url=folder" items): their normal form, the
// item that serves a file of the project, and the "WebServer" member a new project file gets.
#pragma once

#include <string>
#include <vector>

namespace orvik {

// The default items text: the local development server's root mapped to "source/path/".
inline constexpr const char* DefaultServerPathItems = "http://localhost:3000/=source/path/";

// "url=folder" (or a bare URL) in normal form: the URL with "/" for "\" and a closing "/" (empty:
// "/"); the folder with "/" for "\" and a closing "/"; blanks around both removed. A bare URL stays
// bare; an item with "=" keeps it even with an empty folder.
std::string NormalizeServerPath(const std::string& item);

// FileName relative to the folder Base (with or without its closing "/"): the common leading
// folders removed and one "../" per further folder of Base, at most two; else FileName whole.
std::string RelativeToFolder(const std::string& fileName, const std::string& base);

// The index of the first item that serves FileName in the project whose root folder is
// ProjectRoot (with its closing "/"; empty without a project), or -1. Items without "=" are
// skipped; an item's folder matches when FileName or the folder of FileName relative to the root
// starts with it; an item with no folder matches a file that lies in the root folder's tree or
// whose relative folder is empty. Prefixes compare as file names (case-sensitive).
int MatchServerPath(const std::vector<std::string>& items, const std::string& fileName,
                    const std::string& projectRoot);

// "WebServer":{"ServerPath":"…", "Value" : "…"}: each member only when its value is not empty,
// both values normalized and escaped as JSON strings.
std::string GetWebServerJson(const std::string& serverPath, const std::string& value);

}  // namespace orvik
