/*
 * Finds out a program's version by running it and scanning its output, splits dotted version texts
 * into integers, and orders two of them. The query functions end in the GetProgramVersion that
 * returns a bool; its text is empty when nothing fits, which SplitVersion turns into zeros and
 * CompareVersions ranks lowest. Splitting and comparing work on text alone and start no program.
 * No result is kept between calls, so asking about the same program again runs it again.
 */
#include "foundation/system/versions.h"

#include <cstdint>
#include <vector>

#include "foundation/system/process.h"

namespace orvik {

namespace {

// How long a version query may stay silent before it is given up.
constexpr int kVersionQueryTimeoutSec = 30;

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// A decimal integer with an optional sign and nothing else.
bool ToInt(const std::string& s, std::int64_t& value) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return false;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // Stopping once v passes 2147483648 keeps the product far from int64_t overflow on long
        // digit runs. That one value above INT32_MAX is let through because -2147483648 is valid;
        // the return line rejects it when there is no minus.
        if (v > INT32_MAX + 1LL) return false;
    }
    value = neg ? -v : v;
    return value >= INT32_MIN && value <= INT32_MAX;
}

int PartValue(const std::vector<std::string>& parts, size_t i) {
    std::int64_t v;
    return i < parts.size() && ToInt(parts[i], v) ? static_cast<int>(v) : 0;
}

}  // namespace

bool GetProgramVersion(const std::string& fileName, const std::string& params, std::string& version) {
    version.clear();
    if (params.empty()) return false;  // program files here record no version of their own
    std::string output;
    RunProgramGetOutput(fileName, params, output, kVersionQueryTimeoutSec, std::string(), false);
    size_t i = 0;
    while (i <= output.size()) {
        size_t j = output.find(' ', i);
        if (j == std::string::npos) j = output.size();
        if (j > i && output[i] >= '0' && output[i] <= '9') {
            std::string word = output.substr(i, j - i);
            // Words are cut at spaces alone, so one may contain a line break: "tool version
            // 2.39.1\nBuilt" gives the word "2.39.1\nBuilt", shortened here to "2.39.1". Without a
            // break the position is npos and the word stays whole.
            version = word.substr(0, word.find_first_of("\r\n"));
            return true;
        }
        i = j + 1;
    }
    return false;
}

std::string GetProgramVersion(const std::string& fileName, const std::string& params) {
    std::string v;
    GetProgramVersion(fileName, params, v);
    return v;
}

void SplitVersion(const std::string& version, int* major, int* minor, int* release, int* build) {
    std::vector<std::string> parts;
    if (!version.empty()) {
        size_t i = 0;
        for (;;) {
            size_t j = version.find('.', i);
            // "3.11.4rc1" ends up as 3, 11, 0, 0: its third part is not a whole number and the
            // fourth is missing, and PartValue gives 0 for both.
            parts.push_back(Trim(version.substr(i, j == std::string::npos ? std::string::npos : j - i)));
            if (j == std::string::npos) break;
            i = j + 1;
        }
    }
    if (major) *major = PartValue(parts, 0);
    if (minor) *minor = PartValue(parts, 1);
    if (release) *release = PartValue(parts, 2);
    if (build) *build = PartValue(parts, 3);
}

void GetProgramVersionParts(const std::string& fileName, const std::string& params, int* major, int* minor,
                            int* release, int* build) {
    SplitVersion(GetProgramVersion(fileName, params), major, minor, release, build);
}

int GetProgramMajorVersion(const std::string& fileName, const std::string& params) {
    int major = 0;
    SplitVersion(GetProgramVersion(fileName, params), &major, nullptr, nullptr, nullptr);
    return major;
}

int CompareProgramVersions(const std::string& fileA, const std::string& fileB, const std::string& params) {
    std::string b = GetProgramVersion(fileB, params);
    std::string a = GetProgramVersion(fileA, params);
    return CompareVersions(a, b);
}

int CompareVersions(const std::string& a, const std::string& b) {
    if (a.empty() && b.empty()) return 0;
    if (a.empty()) return -1;
    if (b.empty()) return 1;
    if (a == b) return 0;
    auto dots = [](const std::string& s) {
        size_t n = 0;
        for (char c : s) n += c == '.';
        return n;
    };
    // "1.2" and "1.2.5" have one and two dots, so two parts are compared and the result is 0. As
    // 1.2 equals 1.2.7 in the same way, two versions equal to a third may still differ.
    size_t steps = std::min(dots(a), dots(b)) + 1;
    size_t pa = 0, pb = 0;
    auto cut = [](const std::string& s, size_t& p) {
        size_t e = s.find('.', p);
        std::string part = Trim(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
        p = e == std::string::npos ? s.size() : e + 1;
        return part;
    };
    for (size_t k = 0; k < steps; ++k) {
        std::int64_t x, y;
        if (!ToInt(cut(a, pa), x) || !ToInt(cut(b, pb), y)) return 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace orvik
