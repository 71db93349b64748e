// Seeding the user's data folders from the program's "DefaultFiles": files the user lacks are
// copied in, files the user has are never touched, and the Node.js "modules" folder is unpacked
// from "app.zip" when it is missing or unusable.
#pragma once

#include <string>

namespace orvik {

// The program folder + "DefaultFiles/".
std::string GetDefaultFilesFolder();

// Runs before any settings file is read. Never raises; every failure is silent. Drops the ini
// cache at the end, so a file read before is read afresh.
void SeedDefaultFiles();

}  // namespace orvik
