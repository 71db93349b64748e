/*
 * Keeps the editing state of each file in a section of a shared ini file, named after the file.
 * Reads and writes go through the cached ini object, and the functions that handle several keys
 * hold its lock for the whole group. Folds are stored as a comma-separated list and the write time
 * as a day count, each with its own formatter here. An empty file name reads as defaults and
 * writes nothing.
 */
#include "documents/text/file_state.h"

#include "codemodel/registries/file_hosts.h"
#include "foundation/settings/ini_files.h"
#include "foundation/core/scope_guard.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace orvik {

std::string GetFilesInfoFileName() { return GetFilesInfoIniName(); }

TTextFileState ReadTextFileState(const std::string& fileName) {
    TTextFileState s;
    if (fileName.empty()) return s;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetFilesInfoFileName());
    // One lock spans all the reads, so a WriteTextFileState on another thread cannot mix old and
    // new values.
    IPtr<IFPIniFileUTF8> locked = ini->LockIni();
    s.Args = locked->ReadString(fileName, "Args", "");
    s.ObjInspLayout = locked->ReadString(fileName, "ObjInspLayout", "");
    s.TopLine = locked->ReadInteger(fileName, "TopLine", 1);
    s.X = locked->ReadInteger(fileName, "X", 1);
    // TopLine must be read before this, as it is the default.
    s.Y = locked->ReadInteger(fileName, "Y", s.TopLine);
    s.L = locked->ReadInteger(fileName, "L", 1);
    ini->UnlockIni();
    return s;
}

std::vector<int> ReadFoldInfo(const std::string& fileName) {
    if (fileName.empty()) return {};
    return ParseFoldInfo(GetCachedIniFile(GetFilesInfoFileName())->ReadString(fileName, "FoldInfo", ""));
}

std::string ReadFileEncoding(const std::string& fileName) {
    if (fileName.empty()) return std::string();
    return GetCachedIniFile(GetFilesInfoFileName())->ReadString(fileName, "Encoding", "");
}

void WriteTextFileState(const std::string& fileName, const TTextFileState& state, const std::vector<int>& folds,
                        bool layoutChanged) {
    if (fileName.empty()) return;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetFilesInfoFileName());
    IPtr<IFPIniFileUTF8> f = ini->LockIni();
    // Declared after f, so it is destroyed first: the unlock runs while f still holds its
    // reference, also when a write throws.
    TScopeGuard unlock([&ini] { ini->UnlockIni(); });
    {
        if (state.Args.empty()) f->DeleteKey(fileName, "Args");
        else f->WriteString(fileName, "Args", state.Args);
        f->WriteInteger(fileName, "TopLine", state.TopLine);
        f->WriteInteger(fileName, "X", state.X);
        f->WriteInteger(fileName, "Y", state.Y);
        f->WriteInteger(fileName, "L", state.L);
        const std::string foldText = FormatFoldInfo(folds);
        if (foldText.empty()) f->DeleteKey(fileName, "FoldInfo");
        else f->WriteString(fileName, "FoldInfo", '"' + foldText + '"');
        f->WriteString(fileName, "DT", FormatDayCount(NowAsDayCount()));
        // Without the flag the stored layout stays as it is, whatever state.ObjInspLayout holds.
        if (layoutChanged) {
            if (state.ObjInspLayout.empty()) f->DeleteKey(fileName, "ObjInspLayout");
            else f->WriteString(fileName, "ObjInspLayout", state.ObjInspLayout);
        }
    }
}

std::string FormatFoldInfo(const std::vector<int>& lines) {
    std::string out;
    for (int l : lines) {
        if (!out.empty()) out += ',';
        out += std::to_string(l);
    }
    return out;
}

std::vector<int> ParseFoldInfo(const std::string& text) {
    std::vector<int> out;
    size_t i = 0;
    // The equal case gives empty text or a trailing comma one last empty part, which is skipped; i
    // then passes the size and the loop ends.
    while (i <= text.size()) {
        size_t e = text.find(',', i);
        if (e == std::string::npos) e = text.size();
        std::string part = text.substr(i, e - i);
        const size_t b = part.find_first_not_of(" \t");
        const size_t t = part.find_last_not_of(" \t");
        part = b == std::string::npos ? std::string() : part.substr(b, t - b + 1);
        // Nine digits at most, so 999999999 is the largest value and stoi cannot overflow an int.
        // "12, x,0,7" gives 12 and 7.
        if (!part.empty() && part.size() <= 9 && part.find_first_not_of("0123456789") == std::string::npos) {
            const int v = std::stoi(part);
            if (v > 0) out.push_back(v);
        }
        i = e + 1;
    }
    return out;
}

double NowAsDayCount() {
    timeval tv {};
    ::gettimeofday(&tv, nullptr);
    tm local {};
    const time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &local);
    const double localSecs = double(secs) + double(local.tm_gmtoff) + double(tv.tv_usec) / 1e6;
    // 25569 is the number of days from 1899-12-30 to 1970-01-01. Noon on 1970-01-02 local time is
    // 129600 seconds, or 1.5 days, and gives 25570.5.
    return localSecs / 86400.0 + 25569.0;
}

std::string FormatDayCount(double days) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", days);
    return buf;
}

}  // namespace orvik
