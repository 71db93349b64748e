/*
 * Finds installed applications by their desktop entries and resolves the program each one starts
 * to an executable file. FindDesktopEntry walks the folders of DesktopEntryFolders in order and
 * hands a regular file of the wanted name to ReadDesktopEntry, which collects the keys it needs
 * and passes the Exec value through ExecProgramWord and ResolveEntryProgram. No results are kept
 * between calls: the environment and the disk are read anew. The caller's entry is written only on
 * success.
 */
#include "documents/browsers/desktop_entries.h"

#include "foundation/system/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace orvik {

namespace {

// A variable set to an empty text counts as unset and gives the default.
std::string EnvOr(const char* name, const std::string& def) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : def;
}

std::string Home() { return EnvOr("HOME", "/"); }

// Strips "\r" as well, so files with CRLF line ends read like the others.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// The string escapes of a value: \s \n \t \r \\.
std::string UnescapeValue(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // An unknown escape keeps its backslash. This lets the quoting of Exec through: \" is
        // still \" when ExecWords splits the value.
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

// The words of an Exec value: blanks separate, double quotes group (a backslash inside them
// takes the next character as it is).
std::vector<std::string> ExecWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string cur;
    // Tells an empty quoted word from no word at all: a "" b gives three words, the middle one
    // empty.
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) cur += exec[++i];
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == '"') {
            // A quote may also open inside a word: a"b c"d becomes the single word ab cd.
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(cur);
            cur.clear();
            inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    // The last word has no blank after it; a quote left open ends with the text.
    if (inWord) words.push_back(cur);
    return words;
}

// Only a whole word of two characters counts, such as "%u". "%%" is excluded, and "--url=%u" is
// too long to match.
bool IsFieldCode(const std::string& w) { return w.size() == 2 && w[0] == '%' && w[1] != '%'; }

// The text before the first "=" must be a name that does not start with a digit: "A1=x" passes,
// "1A=x" and "=x" do not.
bool IsEnvAssignment(const std::string& w) {
    const std::size_t eq = w.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    for (std::size_t i = 0; i < eq; ++i) {
        const char c = w[i];
        if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (i > 0 && c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    // The regular file test is needed because folders usually carry the execute permission too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A path as it stands (absolute), a bare name on PATH.
std::string ResolveEntryProgram(const std::string& program) {
    if (program.empty()) return std::string();
    // A slash anywhere makes it a path, which is not searched for on PATH. An empty result means
    // that nothing was found.
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
    return ResolveProgramPath(program);
}

}  // namespace

std::vector<std::string> DesktopEntryFolders() {
    // The user's own folder comes first, so an entry there wins over a system one of the same
    // name.
    std::vector<std::string> folders{EnvOr("XDG_DATA_HOME", Home() + "/.local/share") + "/applications"};
    const std::string dirs = EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    std::size_t start = 0;
    // With "<=" a list that ends in ":" gives one more, empty part, which is dropped below.
    // "/a/::/b" gives "/a/applications" and "/b/applications".
    while (start <= dirs.size()) {
        const std::size_t colon = dirs.find(':', start);
        std::string d = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        if (!d.empty()) folders.push_back(d + "/applications");
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return folders;
}

std::string ExecProgramWord(const std::string& exec) {
    // Unescaping comes before splitting, since the escapes belong to the file format and the
    // quotes to the Exec value inside it. "env LANG=C firefox %u" becomes four words, of which
    // "firefox" is returned.
    std::vector<std::string> words = ExecWords(UnescapeValue(exec));
    std::size_t i = 0;
    auto skipFieldCodes = [&] {
        while (i < words.size() && IsFieldCode(words[i])) ++i;
    };
    skipFieldCodes();
    if (i < words.size() && (words[i] == "env" || words[i] == "/usr/bin/env")) {
        ++i;
        while (i < words.size() && (IsEnvAssignment(words[i]) || (!words[i].empty() && words[i][0] == '-'))) ++i;
    }
    skipFieldCodes();
    return i < words.size() ? words[i] : std::string();
}

bool ReadDesktopEntry(const std::string& fileName, TDesktopEntry& entry) {
    std::ifstream in(fileName);
    if (!in) return false;
    std::string line, group, exec, tryExec, icon;
    bool hidden = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            group = line;
            continue;
        }
        // Other groups can have an Exec of their own, which would otherwise replace the main one.
        if (group != "[Desktop Entry]") continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        // Exec stays raw here because ExecProgramWord unescapes it; doing it twice would eat
        // backslashes. When a key is repeated, the last one counts.
        if (key == "Exec") exec = value;
        else if (key == "TryExec") tryExec = UnescapeValue(value);
        else if (key == "Icon") icon = UnescapeValue(value);
        else if (key == "Hidden") hidden = value == "true";
    }
    // Tested after the whole file is read, because the key may stand after the others.
    if (hidden) return false;
    if (!tryExec.empty() && ResolveEntryProgram(tryExec).empty()) return false;
    const std::string program = ResolveEntryProgram(ExecProgramWord(exec));
    if (program.empty()) return false;
    entry.FileName = fileName;
    entry.Program = program;
    entry.Icon = icon;
    return true;
}

bool FindDesktopEntry(const std::string& name, TDesktopEntry& entry) {
    for (const std::string& folder : DesktopEntryFolders()) {
        const std::string file = folder + "/" + name;
        struct stat st;
        // A missing file, or a folder of that name, just moves the search on.
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (ReadDesktopEntry(file, entry)) return true;
        // A hidden entry deletes the application for this user: later folders do not count.
        std::ifstream in(file);
        // ReadDesktopEntry answers false for several reasons, so the file is read again to tell
        // them apart. A hidden entry ends the search, while one whose program is missing leaves
        // later folders their chance.
        std::string line;
        bool inEntry = false;
        while (std::getline(in, line)) {
            line = Trim(line);
            if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
            else if (inEntry && line.rfind("Hidden", 0) == 0 && Trim(line.substr(line.find('=') + 1)) == "true")
                return false;
        }
    }
    return false;
}

}  // namespace orvik
