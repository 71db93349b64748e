// Mapping between the URLs a debuggee names its scripts by and local files: plain file URLs, a web
// server's URLs under its folder, the session's source folders, and scripts that only the server
// has, fetched into the session's temporary folder.
#pragma once

#include <string>

namespace orvik {

class TCustomDebugger;

class TCustomPathsManager {
public:
    TCustomPathsManager() = default;
    virtual ~TCustomPathsManager() = default;
    TCustomPathsManager(const TCustomPathsManager&) = delete;
    TCustomPathsManager& operator=(const TCustomPathsManager&) = delete;

    // The local path of a file URL (escapes decoded, query cut).
    virtual void UrlToFileName(const std::string& url, std::string& fileName);
    // A "file:///" URL of the file, percent-encoded the way browsers report a page's scripts.
    virtual void FileNameToUrl(const std::string& fileName, std::string& url);
    // Through the active debugger's server mapping, else UrlToFileName.
    virtual void MapUrlToFile(const std::string& url, std::string& fileName);
    // Through the active debugger's server mapping, else FileNameToUrl.
    virtual void MapFileToUrl(const std::string& fileName, std::string& url);

    bool MapUrlOnServerRoot(const std::string& url, const std::string& base, const std::string& folder,
                            std::string& fileName);
    bool MapFileOnServerRoot(const std::string& fileName, const std::string& base, const std::string& folder,
                             std::string& url);

protected:
    // Fetches a script only the server has into the active debugger's TempFolder; Rest is the
    // decoded path after the server's base URL.
    bool DownloadScript(const std::string& url, const std::string& rest, std::string& fileName);
};

// The shared default instance (made at the framework's initialisation, or on first use).
TCustomPathsManager* DefaultPathsManager();
void FreeDefaultPathsManager();

// The "file:///" URL of a local file as browsers report it: a blank as "%20", bytes outside
// ASCII percent-encoded in UTF-8, "/" and the unreserved characters kept.
std::string FileNameToBrowserUrl(const std::string& fileName);
// A relative path as the path of a URL: UTF-8 bytes outside the characters a path may hold are
// escaped as "%XX" (upper-case hex); escapes already in it stay.
std::string EncodeUrlPath(const std::string& path);

}  // namespace orvik
