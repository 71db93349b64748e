// Versions of programs as dotted text, compared part by part as numbers.
#pragma once

#include <string>

namespace orvik {

// With Params: runs the program with Params (comma text) and takes the first space-separated word
// of its output that starts with a digit (up to the end of its line). Without Params: the version
// that the file itself records; program files here carry none, so empty. Empty when there is none.
std::string GetProgramVersion(const std::string& fileName, const std::string& params);
bool GetProgramVersion(const std::string& fileName, const std::string& params, std::string& version);
// The first four "."-separated parts as integers (0 when missing or not a number); any may be null.
void GetProgramVersionParts(const std::string& fileName, const std::string& params, int* major, int* minor,
                            int* release, int* build);
// The integer before the first "." of the version, 0 when none.
int GetProgramMajorVersion(const std::string& fileName, const std::string& params);
// CompareVersions of the two programs' versions (FileB's is read first).
int CompareProgramVersions(const std::string& fileA, const std::string& fileB, const std::string& params);
// -1, 0 or 1. An empty version is below any other; only the parts both versions have are compared
// (1.2 equals 1.2.5), and a part that is not a number ends the comparison as equal.
int CompareVersions(const std::string& a, const std::string& b);
// Splits a version into its first four parts (the rule of GetProgramVersionParts).
void SplitVersion(const std::string& version, int* major, int* minor, int* release, int* build);

}  // namespace orvik
