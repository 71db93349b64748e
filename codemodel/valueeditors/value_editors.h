// Value editors: the chooser that opens for a value completion cannot list (a colour, a file, a
// folder, a picture, a style, a ProgID...), picked by the value kind; and the path rules they share.
#pragma once

#include <string>

namespace orvik {

// Opens the chooser of Kind and leaves the result in Value; true when Value is not empty.
// Kinds: 1 CSS colour, 2 file (web form), 4 two-list value, 5 file as "url(...)", 6 colour named by
// a component-library colour name, 7 text, 8 picture (web form), 9 style, 10 picture as "url(...)",
// 11 the ProgID list (Value unchanged), 12 file, 14 style as an object literal, 15 file without
// its extension, 16 program, 17 folder. Other kinds: empty and false.
bool EditValueByKind(int kind, std::string& value, const std::string& hint, const std::string& extra);

// The open-file dialog on Path (resolved against the active file's folder when relative and that
// file exists); with UseFileFolder it opens in that folder. Result: the choice in web form, or "".
void ChooseFile(const std::string& path, const std::string& filter, bool useFileFolder, std::string& result);
// The picture dialog on Path resolved against the active file's folder; the full name in web form.
void ChooseImageFile(const std::string& path, std::string& result);
// A bare program name is first looked up on PATH; then ChooseFile with the executable filter.
void ChooseExecutable(const std::string& path, std::string& result);
// The filter ChooseExecutable uses: programs have no extension here.
inline constexpr const char* ExecutableFilesFilter = "Executable Files|*";

// The folder of the active file of the file cache (with its trailing "/"), or "" when none.
void GetActiveFileFolder(std::string& folder);
// Path with "\" turned into "/" when the active file is a style sheet or hosted by HTML, ASP or
// Node.js; unchanged otherwise.
void ToWebPath(const std::string& path, std::string& result);

}  // namespace orvik
