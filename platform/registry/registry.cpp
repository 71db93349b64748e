/*
 * Keeps a Windows-style registry in two text files, a writable one for the user and a read-only
 * one for the machine. The public functions lock the one TRegistry, turn a root or handle and a
 * path into a store and a normalized path, and reach the keys through FileFor, which reads a
 * changed file again. A change is made in memory, then the whole file is saved. A store that can't
 * be read or parsed refuses changes, so its content isn't overwritten. Open keys hold paths, not
 * pointers, so a store may be reloaded beneath them.
 */
#include "platform/registry/registry.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace orvik {
namespace {

// Folds names for the case-insensitive lookups. It keeps the number of bytes, which
// RegEnumKeyNames needs to cut the original spelling at positions found in the folded one.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// "a\\b\" -> "a\b"; false when a key name holds a character the store file cannot keep.
bool NormalizeKeyPath(const std::string& path, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string::npos) j = path.size();
        // Empty parts are dropped, so leading, doubled and trailing backslashes don't make
        // different keys.
        if (j > i) {
            std::string part = path.substr(i, j - i);
            // A key stands on one line between brackets and has no escapes, so a line break,
            // bracket or NUL in its name couldn't be read back.
            if (part.find_first_of("\n\r[]") != std::string::npos || part.find('\0') != std::string::npos) return false;
            if (!out.empty()) out += '\\';
            out += part;
        }
        i = j + 1;
    }
    return true;
}

struct TKeyData {
    std::string Path;                 // as first written
    std::vector<TRegValue> Values;    // in the order first written
};

// The memory copy of one store file together with the state of the file it was read from.
struct TStoreFile {
    std::string FileName;
    bool ReadOnly = false;
    bool Loaded = false;
    // Also set when the file exists but can't be read; the functions that change keys then answer
    // ERROR_INVALID_DATA.
    bool Malformed = false;
    // Compared by Refresh to notice a change on disk; it counts only while Exists is set.
    struct stat Stamp {};
    bool Exists = false;
    // The sorted order puts all keys below a path in one run, which deleting and enumerating keys
    // rely on.
    std::map<std::string, TKeyData> Keys;  // by lower-cased path
};

// What a handle stands for. The key is looked up anew on each use, so it may have been deleted
// since it was opened.
struct TOpenKey {
    HKEY Root;                 // HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE after mapping
    std::string Path;          // normalized
    // Checked when values are set or deleted; the reading functions don't ask for it.
    std::uint32_t Access;
    bool ReadOnly;
};

// Shared by both stores and guarded by the registry's lock.
std::string gLastError;

void SetError(const std::string& message) {
    // A repeated message is printed once; otherwise a broken store could write the same line again
    // and again.
    if (message != gLastError) std::fprintf(stderr, "orvik: %s\n", message.c_str());
    gLastError = message;
}

// ---- file format ----------------------------------------------------------------------------
// [Key\Path]
// @="default"          "Name"="text"          "Path"=expand:"text"
// "Count"=dword:0000002a                       "List"=multi:"a","b"

std::string Escape(const std::string& s) {
    // The inverse of ReadQuoted. Line breaks must be escaped because the format takes one line per
    // value, and NUL because a text may contain it.
    std::string r;
    for (char c : s) {
        switch (c) {
            case '\\': r += "\\\\"; break;
            case '"': r += "\\\""; break;
            case '\n': r += "\\n"; break;
            case '\r': r += "\\r"; break;
            case '\0': r += "\\0"; break;
            default: r += c;
        }
    }
    return r;
}

// Reads a quoted text at Pos; Pos ends after the closing quote.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            // A backslash as the last character has nothing to escape, so the text is unfinished.
            if (++pos >= line.size()) return false;
            switch (line[pos]) {
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case '0': out += '\0'; break;
                // Unknown escapes are refused and not kept as they are; the line then makes the
                // whole store malformed.
                default: return false;
            }
        } else {
            out += c;
        }
    }
    return false;
}

// Pos may equal the length, which matches no prefix, but must not exceed it, as compare would
// throw. ParseValueLine has just stepped over the '=' it found, so that holds.
bool StartsWith(const std::string& s, size_t pos, const char* prefix) {
    return s.compare(pos, std::strlen(prefix), prefix) == 0;
}

// Reads a name or '@' for the default value, then '=', then a form chosen by its prefix. The line
// must not be empty, which Parse sees to; on false V may be half filled.
bool ParseValueLine(const std::string& line, TRegValue& v) {
    size_t pos = 0;
    if (line[0] == '@') {
        v.Name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, v.Name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    if (StartsWith(line, pos, "dword:")) {
        pos += 6;
        std::string hex = line.substr(pos);
        // strtoul by itself would accept blanks, a sign or "0x", so the digits are checked first.
        // Eight of them fill 32 bits; 0000002a gives 42.
        if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        v.Type = REG_DWORD;
        v.DWord = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        return true;
    }
    if (StartsWith(line, pos, "multi:")) {
        pos += 6;
        v.Type = REG_MULTI_SZ;
        v.Text.clear();
        std::string item;
        while (pos < line.size()) {
            if (!ReadQuoted(line, pos, item)) return false;
            // Each item ends with a NUL, so "a","b" becomes a, NUL, b, NUL, and an empty list is
            // empty text.
            v.Text += item;
            v.Text += '\0';
            if (pos == line.size()) break;
            if (line[pos] != ',') return false;
            ++pos;
        }
        return pos == line.size();
    }
    v.Type = REG_SZ;
    if (StartsWith(line, pos, "expand:")) {
        pos += 7;
        v.Type = REG_EXPAND_SZ;
    }
    // Anything after the closing quote makes the line bad.
    return ReadQuoted(line, pos, v.Text) && pos == line.size();
}

// Reads the store line by line and stops at the first bad one. Keys may then hold the part before
// it, which Refresh discards.
bool Parse(const std::string& text, std::map<std::string, TKeyData>& keys, std::string& error) {
    keys.clear();
    // Points into the map, whose elements stay in place when other keys are added.
    TKeyData* current = nullptr;
    size_t lineNo = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        i = j + 1;
        ++lineNo;
        // Accepts files saved with CR LF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            std::string path;
            if (line.back() != ']' || !NormalizeKeyPath(line.substr(1, line.size() - 2), path) || path.empty()) {
                error = "line " + std::to_string(lineNo) + ": bad key name";
                return false;
            }
            // A key that appears twice is merged into one entry and keeps the spelling of its
            // first header.
            TKeyData& k = keys[LowerAscii(path)];
            if (k.Path.empty()) k.Path = path;
            current = &k;
            continue;
        }
        TRegValue v;
        // A value before the first key header has nowhere to go and is an error.
        if (!current || !ParseValueLine(line, v)) {
            error = "line " + std::to_string(lineNo) + ": bad value";
            return false;
        }
        std::string lname = LowerAscii(v.Name);
        bool replaced = false;
        // When a name is repeated, ignoring case, the later value wins but stays at the earlier
        // one's place.
        for (TRegValue& old : current->Values)
            if (LowerAscii(old.Name) == lname) {
                old = v;
                replaced = true;
            }
        if (!replaced) current->Values.push_back(std::move(v));
    }
    return true;
}

// Writes the store anew from memory: keys come out sorted by folded path, and comments or blank
// lines someone put into the file are not kept, since Parse skips them.
std::string Serialize(const std::map<std::string, TKeyData>& keys) {
    std::string out = "; orvik registry store\n";
    for (const auto& [lower, k] : keys) {
        out += "\n[" + k.Path + "]\n";
        for (const TRegValue& v : k.Values) {
            out += v.Name.empty() ? std::string("@") : "\"" + Escape(v.Name) + "\"";
            out += '=';
            char buf[16];
            switch (v.Type) {
                case REG_DWORD:
                    // Six characters of prefix, eight digits and the final NUL take 15 of the 16
                    // bytes.
                    std::snprintf(buf, sizeof buf, "dword:%08x", v.DWord);
                    out += buf;
                    break;
                case REG_MULTI_SZ: {
                    out += "multi:";
                    size_t p = 0;
                    bool first = true;
                    // Splits at the NULs, so a, NUL, b, NUL is written as "a","b". The NUL that
                    // ends the last item leads to the end of the text and adds no empty item.
                    while (p < v.Text.size()) {
                        size_t e = v.Text.find('\0', p);
                        if (e == std::string::npos) e = v.Text.size();
                        if (!first) out += ',';
                        out += "\"" + Escape(v.Text.substr(p, e - p)) + "\"";
                        first = false;
                        p = e + 1;
                    }
                    break;
                }
                case REG_EXPAND_SZ: out += "expand:\"" + Escape(v.Text) + "\""; break;
                default: out += "\"" + Escape(v.Text) + "\"";
            }
            out += '\n';
        }
    }
    return out;
}

bool ReadWholeFile(const std::string& name, std::string& bytes) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, which Refresh puts into its message.
            int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Makes missing parents first by calling itself on the part before the last slash, down to a
// folder that exists or the root.
bool MakeFolders(const std::string& dir) {
    if (dir.empty()) return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
    // Another process may make the folder between the stat and this call, so EEXIST counts as
    // success. Mode 0700 keeps new folders to the user.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The store sits below the file routines, so it does its own crash-safe save: a new file in the same
// folder, flushed, then renamed over the old one.
bool SaveFileSafely(const std::string& name, const std::string& bytes, std::string& error) {
    size_t slash = name.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string(".") : name.substr(0, slash);
    if (!MakeFolders(dir)) {
        error = "cannot create folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    std::string tmp = name + ".XXXXXX";
    // mkostemp writes the name it chose into Tmp in place of the X's; rename and unlink below use
    // that name.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the store's name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Kept now because close and unlink may overwrite errno before the message is made.
    int e = errno;
    // close can still report a failed write, so the old store is replaced only after it succeeds.
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(tmp.c_str(), name.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    // The old store is untouched on this path; only the temporary file is removed.
    if (!ok) {
        ::unlink(tmp.c_str());
        error = "cannot write " + name + ": " + std::strerror(e);
    }
    return ok;
}

std::string DefaultUserFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as it would make the store depend on the working
    // directory. With HOME=/home/u and no XDG_CONFIG_HOME the store is
    // /home/u/.config/orvik/registry.
    if (xdg && xdg[0] == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0]) base = std::string(home) + "/.config";
    else base = "/tmp";
    return base + "/orvik/registry";
}

std::string DefaultMachineFile() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string first;
    if (dirs) {
        std::string all = dirs;
        // Only the first folder of the colon-separated list is used: "/etc/a:/etc/b" gives
        // "/etc/a". An empty or relative one falls back to /etc/xdg.
        first = all.substr(0, all.find(':'));
    }
    if (first.empty() || first[0] != '/') first = "/etc/xdg";
    return first + "/orvik/registry";
}

// All shared state: both stores, their file overrides and the open keys. Its methods don't take
// Lock themselves; the public functions hold it around them.
struct TRegistry {
    std::recursive_mutex Lock;
    TStoreFile User, Machine;
    std::string UserOverride, MachineOverride;
    std::map<HKEY, TOpenKey> Open;
    // Counts up from a value other than 0, which RegOpenKey and RegCreateKey hand out on failure.
    HKEY NextKey = 0x1000;

    TRegistry() {
        Machine.ReadOnly = true;
    }

    // Loads the file again when it changed on disk since it was read.
    void Refresh(TStoreFile& f, const std::string& fileName) {
        struct stat st;
        bool exists = ::stat(fileName.c_str(), &st) == 0;
        // The inode shows a file replaced by a rename even when size and time are the same;
        // nanoseconds tell apart quick writes of equal size.
        if (f.Loaded && f.FileName == fileName && exists == f.Exists &&
            (!exists || (st.st_ino == f.Stamp.st_ino && st.st_size == f.Stamp.st_size &&
                         st.st_mtim.tv_sec == f.Stamp.st_mtim.tv_sec && st.st_mtim.tv_nsec == f.Stamp.st_mtim.tv_nsec)))
            return;
        f.FileName = fileName;
        // Set even if reading fails below, so a broken file is not parsed on each call but only
        // once it changes.
        f.Loaded = true;
        f.Exists = exists;
        f.Malformed = false;
        // Invalidates every TKeyData pointer into this store, so none may be kept across a call to
        // FileFor or FindKey for it.
        f.Keys.clear();
        // A missing file is an empty store, not an error; the first save creates it.
        if (!exists) return;
        // The state from before the read is kept: if the file changes during it, the next Refresh
        // sees a difference and reads again.
        f.Stamp = st;
        std::string bytes, error;
        if (!ReadWholeFile(fileName, bytes)) {
            f.Malformed = true;
            SetError("registry store " + fileName + " cannot be read: " + std::strerror(errno));
            return;
        }
        if (!Parse(bytes, f.Keys, error)) {
            // Drops the keys read before the bad line, so that no half store is shown.
            f.Keys.clear();
            f.Malformed = true;
            SetError("registry store " + fileName + " is malformed (" + error + "); it is left unchanged");
        }
    }

    // Any root but HKEY_LOCAL_MACHINE gets the user's store, so callers must first sort out
    // HKEY_USERS and HKEY_CURRENT_CONFIG, which have none.
    TStoreFile& FileFor(HKEY root) {
        if (root == HKEY_LOCAL_MACHINE) {
            Refresh(Machine, MachineOverride.empty() ? DefaultMachineFile() : MachineOverride);
            return Machine;
        }
        Refresh(User, UserOverride.empty() ? DefaultUserFile() : UserOverride);
        return User;
    }

    bool Save(TStoreFile& f) {
        std::string error;
        if (!SaveFileSafely(f.FileName, Serialize(f.Keys), error)) {
            SetError("registry store: " + error);
            f.Loaded = false;  // undo the change in memory: read the file again next time
            return false;
        }
        // Takes the state of the file just written, so that Refresh doesn't mistake our own save
        // for a change from outside.
        struct stat st;
        if (::stat(f.FileName.c_str(), &st) == 0) {
            f.Stamp = st;
            f.Exists = true;
        }
        return true;
    }

    // May reload the store first; the pointer holds only until the next reload. Null when the
    // store has no such key.
    TKeyData* FindKey(HKEY root, const std::string& path) {
        TStoreFile& f = FileFor(root);
        auto it = f.Keys.find(LowerAscii(path));
        return it == f.Keys.end() ? nullptr : &it->second;
    }

    TOpenKey* Get(HKEY key) {
        auto it = Open.find(key);
        return it == Open.end() ? nullptr : &it->second;
    }

    HKEY AddOpen(const TOpenKey& k) {
        HKEY h = NextKey++;
        Open[h] = k;
        return h;
    }
};

TRegistry& Registry() {
    static TRegistry* r = new TRegistry;  // lives to the end of the program; keys may be closed late
    return *r;
}

// Maps a predefined root and a path to the store root and full path; false for unknown roots.
bool MapRoot(HKEY root, const std::string& path, HKEY& storeRoot, std::string& full, bool& readOnly) {
    std::string norm;
    if (!NormalizeKeyPath(path, norm)) return false;
    readOnly = false;
    switch (root) {
        case HKEY_CURRENT_USER: storeRoot = HKEY_CURRENT_USER; full = norm; return true;
        case HKEY_LOCAL_MACHINE: storeRoot = HKEY_LOCAL_MACHINE; full = norm; readOnly = true; return true;
        // Classes live in the user's store, so they can be written; reads fall back to the
        // machine's in KeyForRead and KeyExists.
        case HKEY_CLASSES_ROOT:
            storeRoot = HKEY_CURRENT_USER;
            full = norm.empty() ? "Software\\Classes" : "Software\\Classes\\" + norm;
            return true;
        // These roots have no store behind them: only the root itself can be opened, and only for
        // reading.
        case HKEY_USERS:
        case HKEY_CURRENT_CONFIG:
            storeRoot = root;
            full = norm;
            readOnly = true;
            return true;
        default: break;
    }
    // Any other root must be an open key: Software\App with the path Views gives
    // Software\App\Views. Being read-only is inherited, but the access rights are those of the new
    // open.
    TOpenKey* parent = Registry().Get(root);
    if (!parent) return false;
    storeRoot = parent->Root;
    readOnly = parent->ReadOnly;
    full = parent->Path.empty() ? norm : (norm.empty() ? parent->Path : parent->Path + "\\" + norm);
    return true;
}

bool IsPredefined(HKEY key) { return key >= HKEY_CLASSES_ROOT && key <= HKEY_CURRENT_CONFIG + 1; }

bool IsClassesPath(const std::string& path) {
    // The added backslash lets Software\Classes itself match, but not a neighbour such as
    // Software\ClassesOld.
    return (LowerAscii(path) + "\\").rfind("software\\classes\\", 0) == 0;
}

bool KeyExists(TRegistry& r, HKEY storeRoot, const std::string& path) {
    if (storeRoot != HKEY_CURRENT_USER && storeRoot != HKEY_LOCAL_MACHINE) return path.empty();
    // A store's root exists even before there is a file.
    if (path.empty()) return true;
    if (r.FindKey(storeRoot, path)) return true;
    // the user's classes show the machine's classes where the user has none
    return storeRoot == HKEY_CURRENT_USER && IsClassesPath(path) && r.FindKey(HKEY_LOCAL_MACHINE, path);
}

// An empty name finds the default value, which the store writes as '@'.
const TRegValue* FindValue(const TKeyData* k, const std::string& name) {
    if (!k) return nullptr;
    std::string lname = LowerAscii(name);
    for (const TRegValue& v : k->Values)
        if (LowerAscii(v.Name) == lname) return &v;
    return nullptr;
}

// The key data to read for an open key: the user's, or the machine's for a classes key the user lacks.
const TKeyData* KeyForRead(TRegistry& r, const TOpenKey& k) {
    if (k.Root != HKEY_CURRENT_USER && k.Root != HKEY_LOCAL_MACHINE) return nullptr;
    // The choice is made for the whole key: once the user's store has it, even without values, the
    // machine's values for it are not mixed in.
    if (const TKeyData* d = r.FindKey(k.Root, k.Path)) return d;
    if (k.Root == HKEY_CURRENT_USER && IsClassesPath(k.Path))
        return r.FindKey(HKEY_LOCAL_MACHINE, k.Path);
    return nullptr;
}

// Asking for any of these on a read-only key fails when it is opened, not at the first write.
constexpr std::uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 /* DELETE */;

}  // namespace

long RegOpenKey(HKEY root, const std::string& path, std::uint32_t access, HKEY& key) {
    key = 0;
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    HKEY storeRoot;
    std::string full;
    bool readOnly;
    // With a predefined root only the path can be at fault; otherwise the handle is reported.
    if (!MapRoot(root, path, storeRoot, full, readOnly)) return IsPredefined(root) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    // Comes before the search for the key, so a missing read-only key asked for with write rights
    // reports denied access, not a missing file.
    if (readOnly && (access & kWriteRights)) return ERROR_ACCESS_DENIED;
    if (!KeyExists(r, storeRoot, full)) return ERROR_FILE_NOT_FOUND;
    key = r.AddOpen({storeRoot, full, access, readOnly});
    return ERROR_SUCCESS;
}

long RegCreateKey(HKEY root, const std::string& path, std::uint32_t access, HKEY& key) {
    key = 0;
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    HKEY storeRoot;
    std::string full;
    bool readOnly;
    if (!MapRoot(root, path, storeRoot, full, readOnly)) return IsPredefined(root) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    if (readOnly) return ERROR_ACCESS_DENIED;
    TStoreFile& f = r.FileFor(storeRoot);
    // Saving now would replace the file's unreadable content with the empty store in memory.
    if (f.Malformed) return ERROR_INVALID_DATA;
    // Only the key itself is written; its parents are implied by the path. An existing key is just
    // opened, without a save.
    if (!full.empty() && !r.FindKey(storeRoot, full)) {
        TKeyData& k = f.Keys[LowerAscii(full)];
        k.Path = full;
        if (!r.Save(f)) return ERROR_WRITE_FAULT;
    }
    key = r.AddOpen({storeRoot, full, access, false});
    return ERROR_SUCCESS;
}

long RegCloseKey(HKEY key) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    // Predefined roots are never in the table of open keys, so closing one does nothing and
    // succeeds.
    if (IsPredefined(key)) return ERROR_SUCCESS;
    return r.Open.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

long RegQueryValue(HKEY key, const std::string& name, TRegValue& value) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    TOpenKey* k = r.Get(key);
    if (!k) return ERROR_INVALID_HANDLE;
    // The value is copied out while the lock is held, since the pointer ends with the next reload.
    // On an error the caller's value stays unchanged.
    const TRegValue* v = FindValue(KeyForRead(r, *k), name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    value = *v;
    return ERROR_SUCCESS;
}

long RegSetValue(HKEY key, const TRegValue& value) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    TOpenKey* k = r.Get(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (k->ReadOnly || !(k->Access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ && value.Type != REG_MULTI_SZ && value.Type != REG_DWORD)
        return ERROR_INVALID_PARAMETER;
    TStoreFile& f = r.FileFor(k->Root);
    if (f.Malformed) return ERROR_INVALID_DATA;
    if (k->Path.empty()) return ERROR_ACCESS_DENIED;  // no values on a root itself
    // Looks in the key's own store without the fallback to the machine's classes, so a class known
    // only there must be created for the user before it can take values.
    TKeyData* d = r.FindKey(k->Root, k->Path);
    if (!d) return ERROR_FILE_NOT_FOUND;  // the key went away meanwhile
    TRegValue v = value;
    // Clears the part that the type doesn't use and that Serialize wouldn't write, so memory holds
    // what the file will.
    if (v.Type != REG_DWORD) v.DWord = 0;
    else v.Text.clear();
    // Brings the list to the form ParseValueLine makes, with a NUL after the last item too: a,
    // NUL, b gets one more at its end.
    if (v.Type == REG_MULTI_SZ && !v.Text.empty() && v.Text.back() != '\0') v.Text += '\0';
    std::string lname = LowerAscii(v.Name);
    bool replaced = false;
    for (TRegValue& old : d->Values)
        if (LowerAscii(old.Name) == lname) {
            // Overwriting keeps the spelling and place of the name as first written.
            v.Name = old.Name;
            old = v;
            replaced = true;
            break;
        }
    if (!replaced) d->Values.push_back(v);
    // Each set rewrites and flushes the whole store, so many in a row are slow.
    return r.Save(f) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

long RegDeleteValue(HKEY key, const std::string& name) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    TOpenKey* k = r.Get(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (k->ReadOnly || !(k->Access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    TStoreFile& f = r.FileFor(k->Root);
    if (f.Malformed) return ERROR_INVALID_DATA;
    TKeyData* d = r.FindKey(k->Root, k->Path);
    if (!d) return ERROR_FILE_NOT_FOUND;
    std::string lname = LowerAscii(name);
    for (auto it = d->Values.begin(); it != d->Values.end(); ++it)
        if (LowerAscii(it->Name) == lname) {
            d->Values.erase(it);
            // Must leave the loop here, as erase has made the iterator invalid.
            return r.Save(f) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
        }
    return ERROR_FILE_NOT_FOUND;
}

long RegDeleteKey(HKEY root, const std::string& path) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    HKEY storeRoot;
    std::string full;
    bool readOnly;
    if (!MapRoot(root, path, storeRoot, full, readOnly)) return IsPredefined(root) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    // A store root can't be deleted. HKEY_CLASSES_ROOT needs its own test because its empty path
    // maps to Software\Classes and so isn't empty here.
    if (readOnly || full.empty() || (root == HKEY_CLASSES_ROOT && LowerAscii(full) == "software\\classes"))
        return ERROR_ACCESS_DENIED;
    TStoreFile& f = r.FileFor(storeRoot);
    if (f.Malformed) return ERROR_INVALID_DATA;
    const std::string lower = LowerAscii(full);
    // As the system does: a key that still has sub-keys stays (also one the store only implies).
    const std::string prefix = lower + "\\";
    // The first key not below the prefix in sort order is a sub-key if there is one at all. For
    // software\app, software\app\views blocks the deletion and software\apple does not.
    auto below = f.Keys.lower_bound(prefix);
    if (below != f.Keys.end() && below->first.compare(0, prefix.size(), prefix) == 0) return ERROR_ACCESS_DENIED;
    auto it = f.Keys.find(lower);
    if (it == f.Keys.end()) return ERROR_FILE_NOT_FOUND;
    // Handles open on this key stay in the table; setting a value through them now gives
    // ERROR_FILE_NOT_FOUND unless the key is created again.
    f.Keys.erase(it);
    return r.Save(f) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

long RegEnumValue(HKEY key, std::uint32_t index, TRegValue& value) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    TOpenKey* k = r.Get(key);
    if (!k) return ERROR_INVALID_HANDLE;
    const TKeyData* d = KeyForRead(r, *k);
    // A key that went away ends the enumeration like an index past the last value. Indexes follow
    // the stored order, so deleting a value moves the later ones down by one.
    if (!d || index >= d->Values.size()) return ERROR_NO_MORE_ITEMS;
    value = d->Values[index];
    return ERROR_SUCCESS;
}

long RegEnumKeyNames(HKEY key, std::vector<std::string>& names) {
    names.clear();
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    TOpenKey* k = r.Get(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (k->Root != HKEY_CURRENT_USER && k->Root != HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    const std::string prefix = LowerAscii(k->Path) + "\\";
    // Lists the key's own store only; the machine's classes are not added to the user's.
    TStoreFile& f = r.FileFor(k->Root);
    std::vector<std::string> lowerSeen;
    // Keys below it, at any depth, name their first level (a hand-written store may skip parents).
    for (auto it = f.Keys.lower_bound(prefix); it != f.Keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        const std::size_t end = it->first.find('\\', prefix.size());
        // Below software\, the key software\app\views yields "app".
        const std::string lower = it->first.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
        // The whole list is searched because equal names need not be neighbours: "app 2" sorts
        // between "app" and "app\views", as a blank comes before a backslash.
        if (lower.empty() || std::find(lowerSeen.begin(), lowerSeen.end(), lower) != lowerSeen.end()) continue;
        lowerSeen.push_back(lower);
        // The positions come from the folded path but fit the original spelling, since folding
        // changes no lengths.
        names.push_back(it->second.Path.substr(prefix.size(), lower.size()));
    }
    return ERROR_SUCCESS;
}

long RegQueryValueCount(HKEY key, std::uint32_t& count) {
    count = 0;
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    TOpenKey* k = r.Get(key);
    if (!k) return ERROR_INVALID_HANDLE;
    // A key that no longer exists counts as having no values and is not an error.
    if (const TKeyData* d = KeyForRead(r, *k)) count = static_cast<std::uint32_t>(d->Values.size());
    return ERROR_SUCCESS;
}

// Empty names bring back the default files. Open keys stay valid and from now on look up their
// paths in the new files.
void RegSetStoreFiles(const std::string& userFile, const std::string& machineFile) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    r.UserOverride = userFile;
    r.MachineOverride = machineFile;
    // Makes the next access read both files whatever their stamps say.
    r.User.Loaded = r.Machine.Loaded = false;
    // Also lets a message that was printed before be printed again for the new files.
    gLastError.clear();
}

std::string RegUserStoreFile() {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    // Works out the name on each call, so a change of the environment shows at once; the file
    // itself is not touched.
    return r.UserOverride.empty() ? DefaultUserFile() : r.UserOverride;
}

std::string RegMachineStoreFile() {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    return r.MachineOverride.empty() ? DefaultMachineFile() : r.MachineOverride;
}

// The message stays after later successes until another error or RegSetStoreFiles replaces it, so
// it doesn't tell whether the last call failed.
std::string RegLastStoreError() {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    return gLastError;
}

}  // namespace orvik
