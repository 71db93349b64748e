// The per-file state of a text document in "FilesInfo.ini" (section: the file name): caret,
// first visible line and column (1-based; the column in bytes), collapsed folds, run arguments,
// the object inspector's layout, the time of the last close; and the encoding chosen for the file.
#pragma once

#include <string>
#include <vector>

namespace orvik {

class IFPIniFileUTF8;

struct TTextFileState {
    std::string Args;
    std::string ObjInspLayout;
    int TopLine = 1;
    int X = 1;
    int Y = 1;
    int L = 1;
};

// "FilesInfo.ini" of the user (the parsed-file cache keeps its explorer layout there too).
std::string GetFilesInfoFileName();

// Reads the keys of the file's section; "Y" missing falls back to "TopLine".
TTextFileState ReadTextFileState(const std::string& fileName);
// "FoldInfo" of the file's section: the 1-based lines of collapsed fold headers.
std::vector<int> ReadFoldInfo(const std::string& fileName);
// "Encoding" of the file's section; empty when absent.
std::string ReadFileEncoding(const std::string& fileName);

// Writes the state: empty "Args" and "FoldInfo" delete their keys; "DT" is the current time as a
// day count; "ObjInspLayout" only when LayoutChanged (deleted when empty).
void WriteTextFileState(const std::string& fileName, const TTextFileState& state, const std::vector<int>& folds,
                        bool layoutChanged);

// "FoldInfo" text: comma-separated 1-based lines. Parsing skips what is no positive number.
std::string FormatFoldInfo(const std::vector<int>& lines);
std::vector<int> ParseFoldInfo(const std::string& text);

// The current local time as days since 1899-12-30 with the fraction of the day.
double NowAsDayCount();
// A day count in the general format with up to 15 significant digits.
std::string FormatDayCount(double days);

}  // namespace orvik
