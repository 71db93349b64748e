// Breakpoints kept with a project: its file's "debug/breakPoints" key (names relative to the
// project folder) and the persistent store beside it, saved from and loaded into the session store.
#pragma once

#include <string>

namespace orvik {

class TJSONConfig;

// The project folder (with its closing "/"): the active project's root, else the project file's folder.
std::string ProjectBreakpointsFolder(TJSONConfig& project);

// Rewrites "debug/breakPoints" from the session store and the persistent store's sections of the
// files it names; the persistent store also loses the sections of the folder's files the session
// store no longer holds.
void SaveProjectBreakpoints(TJSONConfig& project, const std::string& projectFolder);
void SaveProjectBreakpoints(TJSONConfig& project);
// Empties the session store and fills it from "debug/breakPoints" (files that no longer exist are
// skipped; "\" in names is read as "/"), or, without the key, from the persistent store's sections
// of files under the folder.
void LoadProjectBreakpoints(TJSONConfig& project, const std::string& projectFolder);
void LoadProjectBreakpoints(TJSONConfig& project);
// The debugger manager saves and loads them with its choices (project events 16 and 19).
void InstallProjectBreakpoints();

}  // namespace orvik
