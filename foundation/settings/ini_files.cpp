/*
 * Reads, edits and writes settings text made of [section] headers and ident=value lines, and keeps
 * opened files in a shared cache. Parse turns the text into ordered sections with lookup tables
 * beside them, and GetText turns these back into text, so comments and unknown lines survive an
 * edit. Typed reads go through ReadString; writes pass StorableValue, which throws before anything
 * changes when the file could not hold the text. A wrapper class puts a recursive lock around the
 * operations, and the cache manager hands out wrapped files by name and writes changed ones on a
 * timer sweep.
 */
#include "foundation/settings/ini_files.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "foundation/core/shared_lock.h"
#include "foundation/files/atomic_file.h"
#include "foundation/lists/string_lists.h"
#include "foundation/lists/containers.h"
#include "foundation/core/types.h"
#include "foundation/files/files.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "foundation/core/scope_guard.h"
#include "foundation/files/atomic_file_testing.h"

namespace orvik {

// ---------------------------------------------------------------------------------------------
// The text form

namespace {

// One stored line of a section or of the prelude. Only Key lines use Value, which holds the text
// as it stands in the file, quotes included.
struct TIniLine {
    enum TKind : uint8_t { Key, Comment, Other };
    TKind Kind = Key;
    std::string Ident;  // the raw line for comments and other lines
    std::string Value;
};

// Lines keeps the file order and is what gets written; Keys is only a lookup into it. Keys holds
// positions, so whatever removes or inserts a line before others must call Reindex, or lookups
// land on the wrong line.
struct TIniSection {
    std::string Name;
    std::vector<TIniLine> Lines;
    std::unordered_map<std::string, size_t> Keys;  // folded ident -> first key line

    void Reindex() {
        Keys.clear();
        // emplace leaves an existing entry alone, so of two lines with the same ident the first
        // one is found. The second stays in Lines and is written back.
        for (size_t i = 0; i < Lines.size(); ++i)
            if (Lines[i].Kind == TIniLine::Key) Keys.emplace(LowerCaseUTF8(Lines[i].Ident), i);
    }
    // The pointer leads into Lines and is good only until a line is added or removed.
    const TIniLine* FindKey(const std::string& ident) const {
        auto it = Keys.find(LowerCaseUTF8(ident));
        return it == Keys.end() ? nullptr : &Lines[it->second];
    }
};

// Takes off one matching pair of single or double quotes. Two quotes with nothing between give an
// empty string, while a lone quote character is too short to be a pair and stays as it is.
std::string StripQuotes(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// One logical line of the text form (escaped line breaks already joined), classified the way the
// reader sees it. Writers run what they are about to store through this too, so that what is
// written reads back as it was written.
struct TParsedLine {
    enum TKind : uint8_t { Empty, Comment, Section, Key, Other };
    TKind Kind = Empty;
    std::string Name;  // section name, ident, or the whole trimmed line
    std::string Value;
};

// The order of the tests decides mixed cases. ";a=1" is a comment although it has an equals sign,
// and "[a=b]" is a section, because the section test comes before the search for '='. "[a]=b" does
// not end in a bracket and so becomes a key line.
TParsedLine ClassifyLine(std::string_view line) {
    TParsedLine r;
    std::string t = Trim(line);
    if (t.empty()) return r;
    if (t[0] == ';') {
        r.Kind = TParsedLine::Comment;
        r.Name = std::move(t);
    } else if (t[0] == '[' && t.back() == ']') {
        r.Kind = TParsedLine::Section;
        // The first and last characters are known to be different brackets here, so t has at least
        // two characters and "[]" gives an empty name.
        r.Name = Trim(std::string_view(t).substr(1, t.size() - 2));
    } else if (t.find('=') != std::string::npos) {
        r.Kind = TParsedLine::Key;
        SplitAtChar(t, r.Name, r.Value, '=', false, true);
    } else {
        r.Kind = TParsedLine::Other;
        r.Name = std::move(t);
    }
    return r;
}

// A logical line as the file holds it, without its final line break. With escaping, a line
// break becomes a backslash at the end of the line; a line that would end in a backslash of its
// own gets one more, which continues it onto an empty line, so it cannot swallow the next line.
std::string EncodeLine(const std::string& line, bool escape, const std::string& br) {
    if (!escape) return line;
    std::string out;
    out.reserve(line.size() + 2);
    for (char c : line) {
        if (c == '\n') {
            out += '\\';
            out += br;
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == '\\') {
        out += '\\';
        out += br;
    }
    return out;
}

// Without escaping a line break has no stored form.
bool FitsOneLine(const std::string& s, bool escape) { return escape || s.find('\n') == std::string::npos; }

// Tests by reading back: the name is put in brackets, classified, and must come out unchanged. " a
// " fails, because the reader trims it to "a" and a later lookup after a reload would miss it.
bool SectionNameStorable(const std::string& name, bool escape) {
    if (!FitsOneLine(name, escape)) return false;
    TParsedLine p = ClassifyLine('[' + name + ']');
    return p.Kind == TParsedLine::Section && p.Name == name;
}

// The same round trip for a key line. An ident that begins with ';' fails because the line would
// be read as a comment, and "[x" with the value "y]" fails because "[x=y]" would be read as a
// section header.
bool KeyLineStorable(const std::string& ident, const std::string& stored, bool escape) {
    if (!FitsOneLine(ident, escape) || !FitsOneLine(stored, escape)) return false;
    TParsedLine p = ClassifyLine(ident + '=' + stored);
    return p.Kind == TParsedLine::Key && p.Name == ident && p.Value == stored;
}

// ---- date-time values (days since 1899-12-30) ----

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division in C++ rounds toward zero, so a negative year is shifted by 399 first to round
    // down. That keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year. For day 0 it finds era 4, yoe 369,
// doy 306 and mp 10, which is January; the last line then moves 1969 on to 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    // January and February belong to the March-based year before, so the calendar year is one
    // higher.
    y += m <= 2;
}

const int64_t DeltaUnixToIniDays = 25569;  // 1970-01-01 as a day number

// The floor picks the day for values before day 0 as well: -1.25 belongs to day -2, 1899-12-28,
// and its remaining 0.75 is 18:00. FormatTime takes its fraction by the same floor, so the two
// halves agree.
std::string FormatDate(TIniDateTime v) {
    int64_t y;
    unsigned m, d;
    CivilFromDays(static_cast<int64_t>(std::floor(v)) - DeltaUnixToIniDays, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buf;
}

std::string FormatTime(TIniDateTime v) {
    double frac = v - std::floor(v);
    int64_t secs = std::llround(frac * 86400.0);
    // Rounding can reach a full day: 0.999999 * 86400 is 86399.9 and rounds to 86400. It is held
    // at 23:59:59, since 24:00:00 would be refused by ParseTimePart and the date beside it is not
    // moved on.
    if (secs >= 86400) secs = 86399;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    return buf;
}

// Reads exactly the given number of digits. On failure neither pos nor out changes; a longer
// number leaves its further digits for the caller, who then finds no separator there.
bool ParseUInt(std::string_view s, size_t& pos, size_t digits, unsigned& out) {
    if (pos + digits > s.size()) return false;
    unsigned v = 0;
    for (size_t i = 0; i < digits; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    pos += digits;
    out = v;
    return true;
}

// Reads YYYY-MM-DD from pos. Each size test stands before the character it protects, so a text
// that ends early is refused without reading past it. On failure pos may already have moved, and a
// caller that tries something else must reset it.
bool ParseDatePart(std::string_view s, size_t& pos, double& days) {
    unsigned y, m, d;
    if (!ParseUInt(s, pos, 4, y) || pos >= s.size() || s[pos++] != '-' || !ParseUInt(s, pos, 2, m) ||
        pos >= s.size() || s[pos++] != '-' || !ParseUInt(s, pos, 2, d))
        return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    days = double(DaysFromCivil(y, m, d) + DeltaUnixToIniDays);
    return true;
}

// Reads HH:MM with optional :SS. "07:30" gives 27000 / 86400, which is 0.3125 of a day. Hour 24
// and second 60 are refused, so the fraction stays below 1.
bool ParseTimePart(std::string_view s, size_t& pos, double& frac) {
    unsigned h, n, sec = 0;
    if (!ParseUInt(s, pos, 2, h) || pos >= s.size() || s[pos++] != ':' || !ParseUInt(s, pos, 2, n)) return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!ParseUInt(s, pos, 2, sec)) return false;
    }
    if (h > 23 || n > 59 || sec > 59) return false;
    frac = (h * 3600.0 + n * 60.0 + sec) / 86400.0;
    return true;
}

// Integer text: decimal with a sign, or hexadecimal after "$" or "0x".
template <class T>
bool ParseInt(std::string_view s, T& out) {
    const std::string trimmed = Trim(s);
    if (trimmed.empty()) return false;
    bool neg = false;
    std::string_view body = trimmed;
    // The sign is taken off by hand because the digits are parsed into an unsigned type, for which
    // from_chars accepts no sign.
    if (body[0] == '-' || body[0] == '+') {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    int base = 10;
    if (!body.empty() && body[0] == '$') {
        base = 16;
        body.remove_prefix(1);
    } else if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        base = 16;
        body.remove_prefix(2);
    }
    if (body.empty()) return false;
    using U = std::make_unsigned_t<T>;
    U mag{};
    auto r = std::from_chars(body.data(), body.data() + body.size(), mag, base);
    // Both a value too large for the type and trailing text such as "12px" are refused, so the
    // caller's default applies instead of a partly read number.
    if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
    if (base == 16 && !neg) {
        // For a 32-bit int "0xFFFFFFFF" thus gives -1, while the same number in decimal is refused
        // by the limit below. A hexadecimal text with a minus sign goes through the limit too.
        out = static_cast<T>(mag);  // hexadecimal may give the full bit pattern
        return true;
    }
    // The negative side reaches one further: for a 32-bit int the magnitude may be 2147483648
    // after a minus sign, but only 2147483647 without one.
    const U limit = neg ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
    if (mag > limit) return false;
    // The negation is done in the unsigned type, where it wraps. Negating the lowest value as a
    // signed number would overflow.
    out = neg ? static_cast<T>(U(0) - mag) : static_cast<T>(mag);
    return true;
}

}  // namespace

// Sections owns the sections in file order, and Index points to them. The unique_ptr keeps each
// section at its address while the vector grows, so adding one needs no rebuild; removing one
// does, or Index would keep pointers to freed sections.
struct TIniFileUTF8::TData {
    std::vector<TIniLine> Prelude;  // lines before the first section, kept as they are
    std::vector<std::unique_ptr<TIniSection>> Sections;
    std::unordered_map<std::string, TIniSection*> Index;  // folded name -> first section of the name
    std::string LineBreak = "\n";

    void Reindex() {
        Index.clear();
        for (auto& s : Sections) Index.emplace(LowerCaseUTF8(s->Name), s.get());
    }
    TIniSection* Find(const std::string& name) const {
        auto it = Index.find(LowerCaseUTF8(name));
        return it == Index.end() ? nullptr : it->second;
    }
    // Returns the section, appending an empty one at the end under this spelling when no section
    // of the name exists. It does not test the name, so callers run StorableValue first.
    TIniSection& Ensure(const std::string& name) {
        if (TIniSection* s = Find(name)) return *s;
        Sections.push_back(std::make_unique<TIniSection>());
        Sections.back()->Name = name;
        Index.emplace(LowerCaseUTF8(name), Sections.back().get());
        return *Sections.back();
    }
};

TIniFileUTF8::TIniFileUTF8(const std::string& fileName, bool escapeLineFeeds, bool reportLoadError)
    : FFileName(fileName), FEscapeLineFeeds(escapeLineFeeds), FData(std::make_unique<TData>()) {
    std::string text;
    if (!ReadFileBytes(fileName, text)) {
        // errno is copied at once, before another call can change it.
        int err = errno;
        text.clear();
        // A file or folder that does not exist is the normal first start and counts as empty
        // settings.
        if (err != ENOENT && err != ENOTDIR) {
            // The file is there but cannot be read: say so, and keep it from being written over.
            FReadFailed = true;
            FLoadError = FormatText(rs_errfileread, {fileName}) + ": " + std::strerror(err);
            if (reportLoadError) ShowErrorBox(FLoadError);
        }
    }
    // Runs after a failed read as well, with empty text, so the object can still be read and
    // edited in memory. UpdateFile holds back the write in that case.
    Parse(text);
}

TIniFileUTF8::~TIniFileUTF8() {
    if (!FDirty) return;
    // An exception that left a destructor would end the program, so it is logged here.
    try {
        UpdateFile();
    } catch (const std::exception& e) {
        LogError("Settings not written to " + FileName() + ": " + e.what());
    }
}

void TIniFileUTF8::Parse(const std::string& text) {
    TData& d = *FData;
    size_t firstBreak = text.find('\n');
    // The first line break decides for the whole file. A file with mixed breaks is written back
    // with this one throughout, since the loop below drops the carriage return of each line.
    if (firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') d.LineBreak = "\r\n";

    std::vector<std::string> lines;
    size_t pos = 0;
    // A break at the very end of the text starts no further line: "a\nb\n" gives two lines, not
    // three.
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        size_t end = eol;
        if (end > pos && text[end - 1] == '\r') --end;
        lines.emplace_back(text, pos, end - pos);
        pos = eol + 1;
    }

    TIniSection* cur = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (FEscapeLineFeeds) {
            // A line that ends with a backslash goes on in the next line.
            while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
                // The backslash gives way to a real line break, so the value in memory holds the
                // text as the program sees it. The loop goes on while the joined line ends in
                // another backslash, and i moves past the lines used up.
                line.pop_back();
                line += '\n';
                line += lines[++i];
            }
        }
        TParsedLine p = ClassifyLine(line);
        // Blank lines are not kept. GetText sets its own, one before each section except the
        // first.
        if (p.Kind == TParsedLine::Empty) continue;
        // Until the first header there is no current section, and lines go to the prelude.
        std::vector<TIniLine>& target = cur ? cur->Lines : d.Prelude;
        switch (p.Kind) {
            case TParsedLine::Comment: target.push_back({TIniLine::Comment, std::move(p.Name), {}}); break;
            case TParsedLine::Section:
                // A repeated header opens a section of its own instead of joining the earlier one,
                // so the file keeps its layout when written. Only the first is reachable by name.
                d.Sections.push_back(std::make_unique<TIniSection>());
                cur = d.Sections.back().get();
                cur->Name = std::move(p.Name);
                break;
            case TParsedLine::Key: target.push_back({TIniLine::Key, std::move(p.Name), std::move(p.Value)}); break;
            default: target.push_back({TIniLine::Other, std::move(p.Name), {}}); break;
        }
    }
    // The tables are built once all lines are in place, so nothing has to be kept up to date while
    // reading.
    for (auto& s : d.Sections) s->Reindex();
    // The first section of a name is the one that reads and writes see.
    d.Index.clear();
    for (auto& s : d.Sections) d.Index.emplace(LowerCaseUTF8(s->Name), s.get());
}

std::string TIniFileUTF8::GetText() const {
    const TData& d = *FData;
    const std::string& br = d.LineBreak;
    std::string out;
    // Each logical line is encoded as a whole, header and ident included, so line breaks in names
    // survive too when escaping is on.
    auto put = [&](const std::string& line) {
        out += EncodeLine(line, FEscapeLineFeeds, br);
        out += br;
    };
    auto putLines = [&](const std::vector<TIniLine>& lines) {
        for (const TIniLine& l : lines) put(l.Kind == TIniLine::Key ? l.Ident + '=' + l.Value : l.Ident);
    };
    putLines(d.Prelude);
    bool first = true;  // the lines before the first section stay attached to it
    for (const auto& s : d.Sections) {
        if (!first) out += br;
        first = false;
        put('[' + s->Name + ']');
        putLines(s->Lines);
    }
    return out;
}

// Writes the whole text, whether or not anything changed; callers that want to spare the write
// test Dirty first. It reports a failed write through FWriteError and not through an exception of
// its own.
void TIniFileUTF8::UpdateFile() {
    // Inside BeginUpdate the write is put off; the EndUpdate that brings the count to zero calls
    // this method again.
    if (FUpdateCount > 0) return;
    if (FReadFailed) return;  // never replace a file whose content we do not know
    std::string text = GetText();
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(FFileName).parent_path();
    // An error here is not looked at, because the write that follows decides whether the file
    // could be stored.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::string error;
    if (WriteFileAtomic(FFileName, text, &error)) {
        FDirty = false;
        FWriteError.clear();
    } else {
        // The changes stay dirty and go out with the next sweep or write.
        FWriteError = error;
    }
}

bool TIniFileUTF8::SectionExists(const std::string& section) { return FData->Find(section) != nullptr; }

// The default is for a missing section or key only. A key that is present with nothing after '='
// gives an empty string.
std::string TIniFileUTF8::ReadString(const std::string& section, const std::string& ident, const std::string& def) {
    const TIniSection* s = FData->Find(section);
    const TIniLine* k = s ? s->FindKey(ident) : nullptr;
    return k ? StripQuotes(k->Value) : def;
}

namespace {
const char rs_ini_cannotstore[] = "Cannot write \"%s\" in section \"%s\" of the settings file \"%s\": %s";
const char rs_ini_cannotstoresection[] = "Cannot write section \"%s\" in the settings file \"%s\": %s";
const char rs_ini_linebreak[] = "this file cannot hold a line break";
const char rs_ini_badsection[] = "the file cannot hold this section name";
const char rs_ini_badident[] = "the file cannot hold this name";
}  // namespace

// Gives the text to store after '=' or throws EIniFileError, and changes nothing. Callers with
// several values can therefore check them all before the first write. With newSection an existing
// section is ignored, so its name and key spellings are checked as if it had to be made again.
std::string TIniFileUTF8::StorableValue(const std::string& section, const std::string& ident,
                                        const std::string& value, bool newSection) const {
    auto refuse = [&](const char* reason) {
        throw EIniFileError(FormatText(rs_ini_cannotstore, {ident, section, FFileName, reason}));
    };
    const TIniSection* s = newSection ? nullptr : FData->Find(section);
    // Only a section that has yet to be made needs its name checked; an existing one already has a
    // name that came from the file or passed this test.
    if (!s && !SectionNameStorable(section, FEscapeLineFeeds))
        throw EIniFileError(FormatText(rs_ini_cannotstoresection,
                                       {section, FFileName,
                                        FitsOneLine(section, FEscapeLineFeeds) ? rs_ini_badsection : rs_ini_linebreak}));
    // An existing key keeps the ident it has in the file.
    const TIniLine* k = s ? s->FindKey(ident) : nullptr;
    const std::string& stored = k ? k->Ident : ident;
    if (!FitsOneLine(stored, FEscapeLineFeeds) || !FitsOneLine(value, FEscapeLineFeeds)) refuse(rs_ini_linebreak);
    // The text form trims values and would let a value that ends in a backslash continue onto the
    // next line; quotes keep such a value as it is (reading takes them off again).
    const bool endsInEscape = FEscapeLineFeeds && !value.empty() && value.back() == '\\';
    if (!endsInEscape && value == Trim(value) && KeyLineStorable(stored, value, FEscapeLineFeeds)) return value;
    // Quotes also rescue values that would change the kind of line. For the ident "[x" and the
    // value "y]" the plain line is a section header, but the quoted one ends in a quote and is
    // read as a key.
    std::string quoted = '"' + value + '"';
    if (KeyLineStorable(stored, quoted, FEscapeLineFeeds)) return quoted;
    refuse(rs_ini_badident);
    // Never reached, since refuse throws.
    return {};
}

void TIniFileUTF8::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    // This comes first because it may throw: a refused value must not leave a new empty section
    // behind.
    std::string stored = StorableValue(section, ident, value);
    TIniSection& s = FData->Ensure(section);
    auto it = s.Keys.find(LowerCaseUTF8(ident));
    if (it != s.Keys.end()) {
        // An existing key keeps its place and its spelling in the file, and only the value is
        // replaced.
        s.Lines[it->second].Value = std::move(stored);
    } else {
        s.Lines.push_back({TIniLine::Key, ident, std::move(stored)});
        // A line added at the end moves no other line, so one new entry is enough and no Reindex
        // is needed.
        s.Keys.emplace(LowerCaseUTF8(ident), s.Lines.size() - 1);
    }
    SetDirty();
}

int TIniFileUTF8::ReadInteger(const std::string& section, const std::string& ident, int def) {
    int v;
    // The empty default makes ParseInt fail, so a missing key, an empty value and a malformed or
    // too large number all give def. v is read only after a successful parse.
    return ParseInt(ReadString(section, ident, ""), v) ? v : def;
}

void TIniFileUTF8::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

int64_t TIniFileUTF8::ReadInt64(const std::string& section, const std::string& ident, int64_t def) {
    int64_t v;
    return ParseInt(ReadString(section, ident, ""), v) ? v : def;
}

void TIniFileUTF8::WriteInt64(const std::string& section, const std::string& ident, int64_t value) {
    WriteString(section, ident, std::to_string(value));
}

// A number decides first, with any value but zero as true, so "2" is true. Then "true" and "false"
// count in any letter case. Other text, such as "yes", gives def.
bool TIniFileUTF8::ReadBool(const std::string& section, const std::string& ident, bool def) {
    std::string s = Trim(ReadString(section, ident, ""));
    int64_t v;
    if (ParseInt(s, v)) return v != 0;
    if (CompareTextUTF8(s, "true") == 0) return true;
    if (CompareTextUTF8(s, "false") == 0) return false;
    return def;
}

void TIniFileUTF8::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

TIniDateTime TIniFileUTF8::ReadDate(const std::string& section, const std::string& ident, TIniDateTime def) {
    std::string s = Trim(ReadString(section, ident, ""));
    size_t pos = 0;
    double days;
    // The whole text must be a date. One stored by WriteDateTime has a time after it and gives def
    // here.
    return ParseDatePart(s, pos, days) && pos == s.size() ? days : def;
}

// Accepts a date, a date and time joined by a space or 'T', or a time alone. "1970-01-02 06:00"
// gives day 25570 plus 0.25, so 25570.25; "06:00" alone gives 0.25.
TIniDateTime TIniFileUTF8::ReadDateTime(const std::string& section, const std::string& ident, TIniDateTime def) {
    std::string s = Trim(ReadString(section, ident, ""));
    size_t pos = 0;
    double days = 0, frac = 0;
    if (!ParseDatePart(s, pos, days)) {
        // The failed attempt at a date may have moved pos past some digits, so the time is read
        // from the start again.
        pos = 0;
        return ParseTimePart(s, pos, frac) && pos == s.size() ? frac : def;
    }
    if (pos == s.size()) return days;
    if (s[pos] != ' ' && s[pos] != 'T') return def;
    ++pos;
    if (!ParseTimePart(s, pos, frac) || pos != s.size()) return def;
    return days + frac;
}

double TIniFileUTF8::ReadFloat(const std::string& section, const std::string& ident, double def) {
    std::string s = Trim(ReadString(section, ident, ""));
    if (s.empty()) return def;
    double v;
    const char* b = s.data();
    // from_chars does not accept a leading plus sign, so it is skipped.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : def;
}

TIniDateTime TIniFileUTF8::ReadTime(const std::string& section, const std::string& ident, TIniDateTime def) {
    std::string s = Trim(ReadString(section, ident, ""));
    size_t pos = 0;
    double frac;
    return ParseTimePart(s, pos, frac) && pos == s.size() ? frac : def;
}

void TIniFileUTF8::WriteDate(const std::string& section, const std::string& ident, TIniDateTime value) {
    WriteString(section, ident, FormatDate(value));
}

// The value 25570.25 becomes "1970-01-02 06:00:00", the form that ReadDateTime takes. Fractions of
// a second are rounded away.
void TIniFileUTF8::WriteDateTime(const std::string& section, const std::string& ident, TIniDateTime value) {
    WriteString(section, ident, FormatDate(value) + ' ' + FormatTime(value));
}

void TIniFileUTF8::WriteFloat(const std::string& section, const std::string& ident, double value) {
    char buf[40];
    // Fifteen significant digits keep the text short: 0.1 is stored as 0.1 and not with the digits
    // of its binary form.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    WriteString(section, ident, buf);
}

void TIniFileUTF8::WriteTime(const std::string& section, const std::string& ident, TIniDateTime value) {
    WriteString(section, ident, FormatTime(value));
}

// Removes every section of the name, not just the one that lookups find; otherwise a second one
// further down would take its place. Comments inside go with it.
void TIniFileUTF8::EraseSection(const std::string& section) {
    TData& d = *FData;
    std::string folded = LowerCaseUTF8(section);
    size_t before = d.Sections.size();
    std::erase_if(d.Sections, [&](const auto& s) { return LowerCaseUTF8(s->Name) == folded; });
    if (d.Sections.size() == before) return;
    // Index still points to the sections just freed, so it must be rebuilt before the next lookup.
    d.Reindex();
    SetDirty();
}

// Removes the first line with this ident. The section stays, even when it becomes empty, and a
// missing section or key changes nothing.
void TIniFileUTF8::DeleteKey(const std::string& section, const std::string& ident) {
    TIniSection* s = FData->Find(section);
    if (!s) return;
    auto it = s->Keys.find(LowerCaseUTF8(ident));
    if (it == s->Keys.end()) return;
    s->Lines.erase(s->Lines.begin() + static_cast<std::ptrdiff_t>(it->second));
    // The lines after the removed one moved up: with a at 0 and b at 2, deleting a leaves b at 1
    // while Keys still says 2.
    s->Reindex();
    SetDirty();
}

bool TIniFileUTF8::ValueExists(const std::string& section, const std::string& ident) {
    const TIniSection* s = FData->Find(section);
    return s && s->FindKey(ident);
}

// Names come in file order, and a name that heads two sections is listed twice.
std::vector<std::string> TIniFileUTF8::SectionNames() const {
    std::vector<std::string> r;
    for (const auto& s : FData->Sections) r.push_back(s->Name);
    return r;
}

// Idents come in file order with repeats kept, which ClearSection relies on.
std::vector<std::string> TIniFileUTF8::SectionIdents(const std::string& section) const {
    std::vector<std::string> r;
    if (const TIniSection* s = FData->Find(section))
        for (const TIniLine& l : s->Lines)
            if (l.Kind == TIniLine::Key) r.push_back(l.Ident);
    return r;
}

// Comments are left out, and values keep the quotes they have in the file. CopySection uses this
// to carry values over in their stored form.
std::vector<std::string> TIniFileUTF8::SectionRawLines(const std::string& section) const {
    std::vector<std::string> r;
    if (const TIniSection* s = FData->Find(section)) {
        for (const TIniLine& l : s->Lines) {
            if (l.Kind == TIniLine::Key)
                r.push_back(l.Ident + '=' + l.Value);
            else if (l.Kind == TIniLine::Other)
                r.push_back(l.Ident);
        }
    }
    return r;
}

namespace {

// The caller's list is emptied first, so it holds just these items afterwards. A null list is
// ignored.
void FillList(IFPStringListUTF8* list, const std::vector<std::string>& items) {
    if (!list) return;
    list->Clear();
    for (const std::string& s : items) list->Add(s);
}

IPtr<IFPStringListUTF8> NewFilledList(const std::vector<std::string>& items) {
    IPtr<IFPStringListUTF8> list = NewStringListUTF8(false, false, "");
    for (const std::string& s : items) list->Add(s);
    return list;
}

// Values come through ReadString and so without their quotes. An ident that appears twice gives
// the first value both times, since the lookup finds the first line.
std::vector<std::string> SectionValueLines(TIniFileUTF8& ini, const std::string& section) {
    std::vector<std::string> r;
    for (const std::string& ident : ini.SectionIdents(section))
        r.push_back(ident + '=' + ini.ReadString(section, ident, ""));
    return r;
}

}  // namespace

void TIniFileUTF8::ReadSections(IFPStringListUTF8* list) { FillList(list, SectionNames()); }
void TIniFileUTF8::ReadSection(const std::string& section, IFPStringListUTF8* list) {
    FillList(list, SectionIdents(section));
}
void TIniFileUTF8::ReadSectionRaw(const std::string& section, IFPStringListUTF8* list) {
    FillList(list, SectionRawLines(section));
}
void TIniFileUTF8::ReadSectionValues(const std::string& section, IFPStringListUTF8* list) {
    FillList(list, SectionValueLines(*this, section));
}
IPtr<IFPStringListUTF8> TIniFileUTF8::ReadSection(const std::string& section) {
    return NewFilledList(SectionIdents(section));
}
IPtr<IFPStringListUTF8> TIniFileUTF8::ReadSections() { return NewFilledList(SectionNames()); }
IPtr<IFPStringListUTF8> TIniFileUTF8::ReadSectionValues(const std::string& section) {
    return NewFilledList(SectionValueLines(*this, section));
}
IPtr<IFPStringListUTF8> TIniFileUTF8::ReadSectionRaw(const std::string& section) {
    return NewFilledList(SectionRawLines(section));
}

void TIniFileUTF8::WriteStringDef(const std::string& section, const std::string& ident, const std::string& value,
                                  const std::string& def, bool quote, bool caseSensitive) {
    // A value equal to the default is stored as no key at all, and reading then falls back on the
    // caller's default. Without caseSensitive, "Red" with the default "red" counts as equal, so
    // the key goes and a read gives "red".
    bool equal = caseSensitive ? CompareStrUTF8(value, def) == 0 : CompareTextUTF8(value, def) == 0;
    if (equal)
        DeleteKey(section, ident);
    else
        WriteString(section, ident, quote ? '"' + value + '"' : value);
}

void TIniFileUTF8::WriteBoolDef(const std::string& section, const std::string& ident, bool value, bool def) {
    // Deleting the key lets the file hold departures from the default only; a false value with the
    // default true is still written as 0.
    if (value == def)
        DeleteKey(section, ident);
    else
        WriteBool(section, ident, value);
}

void TIniFileUTF8::WriteIntegerDef(const std::string& section, const std::string& ident, int value, int def) {
    if (value == def)
        DeleteKey(section, ident);
    else
        WriteInteger(section, ident, value);
}

// Takes name=value items from the list. Without clearFirst they are merged into the section, and
// keys that the list does not mention stay. A null list counts as empty, so with clearFirst it
// just erases the section.
void TIniFileUTF8::WriteSectionValues(const std::string& section, IFPStringListUTF8* list, bool clearFirst) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0, n = list ? list->GetCount() : 0; i < n; ++i) {
        std::string name, value;
        SplitAtChar(list->Get(i), name, value, '=', false, true);
        // Items without a value are passed over: an existing key of that name is not emptied,
        // though clearFirst still removes it.
        if (value.empty()) continue;
        pairs.emplace_back(std::move(name), std::move(value));
    }
    // A line the file cannot hold refuses the whole list before anything changes.
    // (after ClearFirst the section is made anew under this spelling)
    for (const auto& [name, value] : pairs) StorableValue(section, name, value, clearFirst);
    // The erase comes only after all pairs passed the check, so a refusal leaves the old section
    // whole.
    if (clearFirst) EraseSection(section);
    for (const auto& [name, value] : pairs) WriteString(section, name, value);
}

// Removes the key lines but keeps the header, comments and other lines. SectionIdents returns its
// own list, so deleting does not disturb the loop, and an ident listed twice is deleted twice.
void TIniFileUTF8::ClearSection(const std::string& section) {
    for (const std::string& ident : SectionIdents(section)) DeleteKey(section, ident);
}

void TIniFileUTF8::EnsureSection(const std::string& section) {
    if (SectionExists(section)) return;
    StorableValue(section, "", "");  // refuses a name the file cannot hold
    FData->Ensure(section);
    SetDirty();
}

// Merges the source into dest: keys of the same name are overwritten and the others in dest stay.
// Comments of the source are not carried over.
bool TIniFileUTF8::CopySection(const std::string& source, const std::string& dest) {
    if (!SectionExists(source)) {
        // A missing source still leaves dest in place, but the result is false.
        EnsureSection(dest);
        return false;
    }
    // The lines are collected and split before any write, so copying a section onto itself does
    // not read what it is changing.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& line : SectionRawLines(source)) {
        std::string name, value;
        SplitAtChar(line, name, value, '=', false, true);
        pairs.emplace_back(std::move(name), std::move(value));
    }
    if (!SectionExists(dest)) StorableValue(dest, "", "");
    // As in WriteSectionValues, every pair is checked before the first is written, so a refusal
    // cannot leave dest half copied.
    for (const auto& [name, value] : pairs) StorableValue(dest, name, value);
    for (const auto& [name, value] : pairs) WriteString(dest, name, value);
    return true;
}

// Names that differ only in letter case mean the same section, so moving "Main" to "main" erases
// nothing and the header keeps its old spelling.
bool TIniFileUTF8::MoveSection(const std::string& source, const std::string& dest) {
    bool copied = CopySection(source, dest);
    // Moving a section onto itself must not erase it.
    if (CompareTextUTF8(source, dest) != 0) EraseSection(source);
    return copied;
}

// Calls may be nested; only the outermost EndUpdate writes.
void TIniFileUTF8::BeginUpdate() { ++FUpdateCount; }

void TIniFileUTF8::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored, so the count cannot drop below zero and
    // block or trigger later writes.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) UpdateFile();
}

void TIniFileUTF8::EraseAllSections() {
    // SectionNames returns a copy, so erasing does not disturb the loop. A repeated name finds
    // nothing the second time, because EraseSection took all of its sections at once.
    for (const std::string& name : SectionNames()) EraseSection(name);
}

IPtr<IFPIniFileUTF8> NewIniFile(const std::string& fileName) {
    return IPtr<IFPIniFileUTF8>(new TIniFileUTF8(fileName, false));
}

// ---------------------------------------------------------------------------------------------
// The locked wrapper

namespace {
// Runs f under the lock and returns its result by value, so the caller gets a copy made before the
// lock is released. An exception, such as one from StorableValue, releases the lock too.
template <class F>
auto Locked(std::recursive_mutex& m, F&& f) {
    std::lock_guard lock(m);
    return f();
}
}  // namespace

TThreadIniFileUTF8::TThreadIniFileUTF8(const std::string& fileName, bool escapeLineFeeds, bool reportLoadError)
    : FIni(new TIniFileUTF8(fileName, escapeLineFeeds, reportLoadError)) {}

TThreadIniFileUTF8::~TThreadIniFileUTF8() {
    // The last reference is gone, so no thread holds or waits for the lock: the final write takes
    // none. Taking it here would order it after the cache's lock, under which cached files end.
    FIni.reset();
}

// The lambda captures by reference, which is enough because it runs to its end before the method
// returns.
#define ORVIK_LOCKED(expr) return Locked(FLock, [&] { return FIni->expr; })

// Hands out the bare file without locking. Calls through it are kept apart from other threads only
// while the caller holds LockIni.
TIniFileUTF8* TThreadIniFileUTF8::GetInstance() { return FIni.get(); }
bool TThreadIniFileUTF8::SectionExists(const std::string& section) { ORVIK_LOCKED(SectionExists(section)); }
std::string TThreadIniFileUTF8::ReadString(const std::string& section, const std::string& ident,
                                           const std::string& def) {
    ORVIK_LOCKED(ReadString(section, ident, def));
}
// One call is one locked step. A read followed by a write that depends on it takes the lock twice,
// and another thread may come between; LockIni closes that gap.
void TThreadIniFileUTF8::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    ORVIK_LOCKED(WriteString(section, ident, value));
}
int TThreadIniFileUTF8::ReadInteger(const std::string& section, const std::string& ident, int def) {
    ORVIK_LOCKED(ReadInteger(section, ident, def));
}
void TThreadIniFileUTF8::WriteInteger(const std::string& section, const std::string& ident, int value) {
    ORVIK_LOCKED(WriteInteger(section, ident, value));
}
int64_t TThreadIniFileUTF8::ReadInt64(const std::string& section, const std::string& ident, int64_t def) {
    ORVIK_LOCKED(ReadInt64(section, ident, def));
}
void TThreadIniFileUTF8::WriteInt64(const std::string& section, const std::string& ident, int64_t value) {
    ORVIK_LOCKED(WriteInt64(section, ident, value));
}
bool TThreadIniFileUTF8::ReadBool(const std::string& section, const std::string& ident, bool def) {
    ORVIK_LOCKED(ReadBool(section, ident, def));
}
void TThreadIniFileUTF8::WriteBool(const std::string& section, const std::string& ident, bool value) {
    ORVIK_LOCKED(WriteBool(section, ident, value));
}
TIniDateTime TThreadIniFileUTF8::ReadDateTime(const std::string& section, const std::string& ident,
                                              TIniDateTime def) {
    ORVIK_LOCKED(ReadDateTime(section, ident, def));
}
double TThreadIniFileUTF8::ReadFloat(const std::string& section, const std::string& ident, double def) {
    ORVIK_LOCKED(ReadFloat(section, ident, def));
}
void TThreadIniFileUTF8::WriteDate(const std::string& section, const std::string& ident, TIniDateTime value) {
    ORVIK_LOCKED(WriteDate(section, ident, value));
}
void TThreadIniFileUTF8::WriteDateTime(const std::string& section, const std::string& ident, TIniDateTime value) {
    ORVIK_LOCKED(WriteDateTime(section, ident, value));
}
void TThreadIniFileUTF8::WriteFloat(const std::string& section, const std::string& ident, double value) {
    ORVIK_LOCKED(WriteFloat(section, ident, value));
}
void TThreadIniFileUTF8::WriteTime(const std::string& section, const std::string& ident, TIniDateTime value) {
    ORVIK_LOCKED(WriteTime(section, ident, value));
}
void TThreadIniFileUTF8::EraseSection(const std::string& section) { ORVIK_LOCKED(EraseSection(section)); }
void TThreadIniFileUTF8::DeleteKey(const std::string& section, const std::string& ident) {
    ORVIK_LOCKED(DeleteKey(section, ident));
}
// The lock is held during the disk write, so other threads wait and the text written is one
// consistent state.
void TThreadIniFileUTF8::UpdateFile() { ORVIK_LOCKED(UpdateFile()); }
bool TThreadIniFileUTF8::ValueExists(const std::string& section, const std::string& ident) {
    ORVIK_LOCKED(ValueExists(section, ident));
}
void TThreadIniFileUTF8::ReadSections(IFPStringListUTF8* list) { ORVIK_LOCKED(ReadSections(list)); }
void TThreadIniFileUTF8::ReadSection(const std::string& section, IFPStringListUTF8* list) {
    ORVIK_LOCKED(ReadSection(section, list));
}
void TThreadIniFileUTF8::ReadSectionRaw(const std::string& section, IFPStringListUTF8* list) {
    ORVIK_LOCKED(ReadSectionRaw(section, list));
}
void TThreadIniFileUTF8::ReadSectionValues(const std::string& section, IFPStringListUTF8* list) {
    ORVIK_LOCKED(ReadSectionValues(section, list));
}
IPtr<IFPStringListUTF8> TThreadIniFileUTF8::ReadSection(const std::string& section) {
    ORVIK_LOCKED(ReadSection(section));
}
IPtr<IFPStringListUTF8> TThreadIniFileUTF8::ReadSections() { ORVIK_LOCKED(ReadSections()); }
IPtr<IFPStringListUTF8> TThreadIniFileUTF8::ReadSectionValues(const std::string& section) {
    ORVIK_LOCKED(ReadSectionValues(section));
}
IPtr<IFPStringListUTF8> TThreadIniFileUTF8::ReadSectionRaw(const std::string& section) {
    ORVIK_LOCKED(ReadSectionRaw(section));
}
void TThreadIniFileUTF8::WriteStringDef(const std::string& section, const std::string& ident,
                                        const std::string& value, const std::string& def, bool quote,
                                        bool caseSensitive) {
    ORVIK_LOCKED(WriteStringDef(section, ident, value, def, quote, caseSensitive));
}
void TThreadIniFileUTF8::WriteBoolDef(const std::string& section, const std::string& ident, bool value, bool def) {
    ORVIK_LOCKED(WriteBoolDef(section, ident, value, def));
}
void TThreadIniFileUTF8::WriteIntegerDef(const std::string& section, const std::string& ident, int value, int def) {
    ORVIK_LOCKED(WriteIntegerDef(section, ident, value, def));
}
// The lock covers the whole copy, so no other thread sees dest with some of the pairs only.
bool TThreadIniFileUTF8::CopySection(const std::string& source, const std::string& dest) {
    ORVIK_LOCKED(CopySection(source, dest));
}
bool TThreadIniFileUTF8::MoveSection(const std::string& source, const std::string& dest) {
    ORVIK_LOCKED(MoveSection(source, dest));
}
void TThreadIniFileUTF8::EraseAllSections() { ORVIK_LOCKED(EraseAllSections()); }

#undef ORVIK_LOCKED

// Returns with the lock held. The same thread must call UnlockIni once for each LockIni; until
// then other threads wait in every wrapped method. The mutex is recursive, so the holder may go on
// using the wrapper itself as well as the returned file.
IPtr<IFPIniFileUTF8> TThreadIniFileUTF8::LockIni() {
    FLock.lock();
    return IPtr<IFPIniFileUTF8>(FIni.get());
}

void TThreadIniFileUTF8::UnlockIni() { FLock.unlock(); }

// ---------------------------------------------------------------------------------------------
// The cache

// The cache shows a read failure itself, once its lock is released.
TIniFileCached::TIniFileCached(const std::string& fileName) : TThreadIniFileUTF8(fileName, false, false) {
    // Sets the shortest life of a cached file, since Touch never lowers it: a request with 60
    // seconds still keeps the file for 300 after its last use.
    Touch(300);
}

// The life can only grow, and each call counts it anew from now. After Touch(900), a later
// Touch(300) sets the expiry 900000 ms ahead. The product is formed in 64 bits, so a long life
// does not overflow an int.
void TIniFileCached::Touch(int lifeSeconds) {
    FLifeSeconds = std::max(FLifeSeconds, lifeSeconds);
    FExpiry = GetTickCount64Safe() + uint64_t(FLifeSeconds) * 1000;
}

namespace {
// Spellings that CompareFileNames holds equal share one map entry, so one file is not opened as
// two objects with changes of their own.
struct TFileNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareFileNames(a, b) < 0; }
};
}  // namespace

// Lock guards both the map and the timer. It is recursive because Reopen calls Remove while
// holding it. A thread may take it while holding a file's lock, which is why Sweep does not wait
// for a file's lock under it.
struct TIniFileCachedManager::TImpl {
    std::recursive_mutex Lock;
    std::map<std::string, IPtr<TIniFileCached>, TFileNameLess> Files;
    IPtr<IFPTimer> Timer;
};

TIniFileCachedManager::TIniFileCachedManager() : FImpl(std::make_unique<TImpl>()) {
    // The sweep runs only while files are cached: an idle timer would keep the timer thread alive.
    FImpl->Timer = NewTimer(DefaultSweepIntervalMs, [this](TObject*) { Sweep(); });
    FImpl->Timer->SetEnabled(false);
}

TIniFileCachedManager::~TIniFileCachedManager() {
    std::map<std::string, IPtr<TIniFileCached>, TFileNameLess> files;
    IPtr<IFPTimer> timer;
    {
        std::lock_guard lock(FImpl->Lock);
        // This leaves a null timer behind, and a sweep that still runs tests for that before it
        // touches the timer.
        timer = std::move(FImpl->Timer);
        // A sweep that gets the lock after this finds no files and does nothing.
        files.swap(FImpl->Files);
    }
    // Released outside the lock: it waits for a sweep that is running, and that sweep needs the lock.
    timer.reset();
    files.clear();  // files that nobody else holds are written and freed here
}

namespace {
// Shown outside the cache's lock: an error box may wait for the main thread, whose sweep needs the lock.
void ReportLoadError(const IPtr<TIniFileCached>& created) {
    // created is set only by the request that opened the file, so the message appears once for
    // each opening and not on every later request.
    if (created && !created->GetInstance()->LoadError().empty()) ShowErrorBox(created->GetInstance()->LoadError());
}
}  // namespace

// The caller must hold the cache's lock. created is filled only when a new object was made, and
// the caller reports its load error after releasing the lock.
IPtr<IFPThreadIniFileUTF8> TIniFileCachedManager::GetLocked(const std::string& fileName, int lifeSeconds,
                                                            IPtr<TIniFileCached>& created) {
    auto it = FImpl->Files.find(fileName);
    if (it == FImpl->Files.end()) {
        // The constructor reads the file from disk under the cache's lock, so two threads asking
        // for the same file cannot both open it.
        created = IPtr<TIniFileCached>(new TIniFileCached(fileName));
        it = FImpl->Files.emplace(fileName, created).first;
        // The first file starts the sweep timer again, which Sweep and Clear stop once the cache
        // is empty.
        if (FImpl->Timer && !FImpl->Timer->GetEnabled()) FImpl->Timer->SetEnabled(true);
    }
    // Applies to old and new entries alike, so each request puts off the expiry.
    it->second->Touch(lifeSeconds);
    return IPtr<IFPThreadIniFileUTF8>(it->second.get());
}

IPtr<IFPThreadIniFileUTF8> TIniFileCachedManager::Get(const std::string& fileName, int lifeSeconds) {
    IPtr<TIniFileCached> created;
    IPtr<IFPThreadIniFileUTF8> result;
    {
        std::lock_guard lock(FImpl->Lock);
        result = GetLocked(fileName, lifeSeconds, created);
    }
    ReportLoadError(created);
    return result;
}

void TIniFileCachedManager::Remove(const std::string& fileName) {
    std::lock_guard lock(FImpl->Lock);
    // Released under the lock: a file nobody else holds is written before a new request reads it.
    IPtr<TIniFileCached> old;
    auto it = FImpl->Files.find(fileName);
    if (it == FImpl->Files.end()) return;
    // old is declared after the lock guard and is therefore destroyed before it, which makes the
    // final write happen while the lock is still held. If someone else holds the file, it lives on
    // outside the cache.
    old = std::move(it->second);
    FImpl->Files.erase(it);
}

IPtr<IFPThreadIniFileUTF8> TIniFileCachedManager::Reopen(const std::string& fileName) {
    IPtr<TIniFileCached> created;
    IPtr<IFPThreadIniFileUTF8> result;
    {
        // One lock spans the removal and the new opening, so no other thread can put an entry for
        // this name back in between.
        std::lock_guard lock(FImpl->Lock);
        Remove(fileName);
        result = GetLocked(fileName, 300, created);
    }
    ReportLoadError(created);
    return result;
}

void TIniFileCachedManager::Clear() {
    std::lock_guard lock(FImpl->Lock);
    while (!FImpl->Files.empty()) FImpl->Files.erase(std::prev(FImpl->Files.end()));
    if (FImpl->Timer) FImpl->Timer->SetEnabled(false);
}

// Runs on the timer and does two jobs: it drops files not asked for within their life, and writes
// the changed ones among the rest. A dropped file that nobody else holds writes its changes in its
// destructor.
void TIniFileCachedManager::Sweep() {
    std::vector<IPtr<TIniFileCached>> kept;
    {
        std::lock_guard lock(FImpl->Lock);
        const uint64_t now = GetTickCount64Safe();
        for (auto it = FImpl->Files.end(); it != FImpl->Files.begin();) {
            // Goes from the last entry to the first. erase returns the entry after the removed
            // one, and the next step back from there reaches the one before it, so none is
            // skipped.
            --it;
            if (it->second->Expiry() < now) {
                it = FImpl->Files.erase(it);
                continue;
            }
            // The extra reference keeps the file alive after the lock is released, even if another
            // thread removes it from the cache meanwhile.
            kept.push_back(it->second);
        }
        if (FImpl->Files.empty() && FImpl->Timer) FImpl->Timer->SetEnabled(false);
    }
    // Written outside the cache's lock: a thread that holds a file's lock may ask the cache for
    // another file meanwhile, and taking the two locks in the other order could stop both.
    for (const IPtr<TIniFileCached>& file : kept) {
        IPtr<IFPIniFileUTF8> ini = file->LockIni();
        // Gives the file's lock back also when the write throws; otherwise every other user of the
        // file would wait for good.
        TScopeGuard unlock([&file] { file->UnlockIni(); });
        if (ini->GetInstance()->Dirty()) ini->UpdateFile();
    }
}

int TIniFileCachedManager::Count() {
    std::lock_guard lock(FImpl->Lock);
    return static_cast<int>(FImpl->Files.size());
}

void TIniFileCachedManager::SetSweepInterval(int ms) {
    std::lock_guard lock(FImpl->Lock);
    // At least 1 ms, so zero or a negative number cannot become a zero or huge unsigned interval.
    if (FImpl->Timer) FImpl->Timer->SetInterval(static_cast<uint32_t>(std::max(ms, 1)));
}

int TIniFileCachedManager::SweepInterval() {
    std::lock_guard lock(FImpl->Lock);
    return FImpl->Timer ? static_cast<int>(FImpl->Timer->GetInterval()) : 0;
}

namespace {
TIniFileCachedManager* GManager = nullptr;  // guarded by the shared-variable lock

// Writes the cached files at exit. Made after the first manager (and so after the statics that the
// manager's timer and file writes use), it runs before those are destroyed.
struct TIniCacheFinalizer {
    ~TIniCacheFinalizer() { FinalizeIniCache(); }
};
}  // namespace

TIniFileCachedManager& GetIniCacheManager() {
    TSharedVarsLock lock;
    if (!GManager) {
        // Called for its effect alone. Statics are destroyed in the reverse order of their making,
        // so what file writes use has to exist before the finalizer does.
        GetAtomicFileHooks();
        GManager = new TIniFileCachedManager();
        // Made once, on the first pass through this branch, even if a later call makes a new
        // manager after FinalizeIniCache.
        static TIniCacheFinalizer finalizer;
    }
    return *GManager;
}

// References from GetIniCacheManager end here, and a later call there makes a new manager. Calling
// this twice does no harm, since the second call deletes a null pointer.
void FinalizeIniCache() {
    TIniFileCachedManager* m;
    {
        TSharedVarsLock lock;
        // The pointer is taken out under the lock but deleted after it, because the manager's
        // destructor waits for a running sweep and may write files.
        m = std::exchange(GManager, nullptr);
    }
    delete m;
}

IPtr<IFPThreadIniFileUTF8> GetCachedIniFile(const std::string& fileName, int lifeSeconds) {
    return GetIniCacheManager().Get(fileName, lifeSeconds);
}

IPtr<IFPThreadIniFileUTF8> ReopenCachedIniFile(const std::string& fileName) {
    return GetIniCacheManager().Reopen(fileName);
}

void RemoveCachedIniFile(const std::string& fileName) { GetIniCacheManager().Remove(fileName); }

void ClearIniCache() { GetIniCacheManager().Clear(); }

std::string IniReadString(const std::string& fileName, const std::string& section, const std::string& ident,
                          const std::string& def) {
    // The temporary pointer keeps the file alive for the length of the call, even if a sweep drops
    // it from the cache. Each call also renews the file's life, so repeated reads do not go back
    // to the disk.
    return GetCachedIniFile(fileName, 300)->ReadString(section, ident, def);
}

// Changes the cached object and does not call UpdateFile; the next sweep or the end of the object
// brings the change to disk. Text that the file cannot hold throws EIniFileError.
void IniWriteString(const std::string& fileName, const std::string& section, const std::string& ident,
                    const std::string& value) {
    GetCachedIniFile(fileName, 300)->WriteString(section, ident, value);
}

bool IniReadBool(const std::string& fileName, const std::string& section, const std::string& ident, bool def) {
    return GetCachedIniFile(fileName, 300)->ReadBool(section, ident, def);
}

void IniWriteBool(const std::string& fileName, const std::string& section, const std::string& ident, bool value) {
    GetCachedIniFile(fileName, 300)->WriteBool(section, ident, value);
}

void IniWriteBoolDef(const std::string& fileName, const std::string& section, const std::string& ident, bool value,
                     bool def) {
    // A value equal to def removes the key, so a reader must pass the same default to get it back.
    GetCachedIniFile(fileName, 300)->WriteBoolDef(section, ident, value, def);
}

int IniReadInteger(const std::string& fileName, const std::string& section, const std::string& ident, int def) {
    return GetCachedIniFile(fileName, 300)->ReadInteger(section, ident, def);
}

void IniWriteInteger(const std::string& fileName, const std::string& section, const std::string& ident, int value) {
    GetCachedIniFile(fileName, 300)->WriteInteger(section, ident, value);
}

void IniDeleteKey(const std::string& fileName, const std::string& section, const std::string& ident) {
    GetCachedIniFile(fileName, 300)->DeleteKey(section, ident);
}

}  // namespace orvik
