// A Firefox program's version: read beside the program, or asked of it before a launch on a
// start-up thread, since the program may take its time to answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

class TDebugStartUp;

// The major version in "Version=" of the "application.ini" beside a Firefox program (or beside the
// file its link leads to); false when there is none.
bool FirefoxIniVersion(const std::string& program, int& version);
// The major version of a Firefox program: FirefoxIniVersion, else the first number of
// "<program> --version", which may take up to 3 s (never on the window's thread); 0 when neither tells.
int FirefoxProgramVersion(const std::string& program);

// The versions of the programs a launch needs, found before it.
struct TFirefoxLaunchVersions {
    std::vector<std::pair<std::string, int>> Found;
    // The version found for Program, else FirefoxProgramVersion.
    int Of(const std::string& program) const;
};
// Main thread, before a launch: finds the versions of Programs into Versions and calls Done. When
// Wait is null and each program has its "application.ini", at once (null returned); else on a
// start-up thread that first runs Wait (false: Done(false)) and asks the programs, Done then
// coming on the main thread, never once the returned start-up was cancelled.
std::shared_ptr<TDebugStartUp> FindFirefoxVersions(const std::vector<std::string>& programs,
                                                   std::function<bool(TDebugStartUp&)> wait,
                                                   TFirefoxLaunchVersions& versions,
                                                   std::function<void(bool ready)> done);

}  // namespace orvik
