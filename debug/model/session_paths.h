// What the URL/file mapping needs of the session it maps for: where its web server serves files
// from, the extra source folders, and the folder for scripts downloaded from the server. The
// debugger framework answers for the active debugger; unanswered, a path manager maps without a
// server.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

struct TSessionPaths {
    std::string ServerUrl;
    std::string ServerRoot;                // with a trailing "/"
    std::vector<std::string> SourcePaths;  // "url=folder"
    std::string TempFolder;                // the session's temporary folder
};

struct TSessionPathsSource {
    // The active session's paths; false without a session.
    std::function<bool(TSessionPaths& paths)> Read;
    // Adds "url=folder" to the active session's source folders.
    std::function<void(const std::string& url, const std::string& folder)> AddSourcePath;
};
TSessionPathsSource& SessionPathsSource();

// The active session's paths; false (and empty paths) without one.
bool ActiveSessionPaths(TSessionPaths& paths);

}  // namespace orvik
