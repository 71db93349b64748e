// One completion settings file in memory.
#include "codemodel/compsettings/completion_settings_file.h"

#include "codemodel/completion/completion_entries.h"
#include "codemodel/items/code_items.h"
#include "codemodel/registries/file_hosts.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"

#include <algorithm>
#include <cmath>

namespace orvik {

struct TCodeCompletionFile::TSection {
    std::string Name;
    uint8_t HostKind = 0;
    TCodeCompletionEntry Entry;
};

uint8_t CodeCompSectionHostKind(const std::string& section) {
    size_t colon = section.find(':');
    if (colon != std::string::npos) {
        std::string host = "ho" + section.substr(colon + 1);
        for (uint8_t kind = 1; kind <= 5; ++kind)
            if (SameTextUTF8(host, HostKindName(kind))) return kind;
        return 0;
    }
    if (StartsWithIgnoreCase("vbs", section) || SameText(section, "wsh")) return 3;
    if (SameText(section, "nodejs")) return 4;
    if (SameText(section, "html")) return 1;
    if (SameText(section, "python")) return 5;
    if (SameText(section, "js")) return DefaultHostKind(11);
    return 0;
}

TCodeCompletionFile::TCodeCompletionFile(TObject*, const std::string& fileName, uint8_t level)
    : FileName(fileName), Level(level) {
    if (CheckFileExists(FileName)) Load(true);
}

TCodeCompletionFile::~TCodeCompletionFile() = default;

void TCodeCompletionFile::SetFileName(const std::string& fileName) {
    if (IsSameFileName(fileName, FileName)) return;
    FileName = fileName;
    FileTime = 0;
    Sections.clear();
    if (CheckFileExists(FileName)) Load(true);
}

bool TCodeCompletionFile::Load(bool force) {
    if (!CheckFileExists(FileName)) return false;
    double time = GetFileDateTime(FileName);
    // file times are days: one millisecond is 1/86400000 of one
    if (!force && std::fabs(time - FileTime) * 86400000.0 < 1.0) return false;
    FileTime = time;
    Sections.clear();
    TIniFileUTF8 ini(FileName, false, false);
    for (const std::string& name : ini.SectionNames()) {
        auto section = std::make_unique<TSection>();
        section->Name = name;
        section->HostKind = CodeCompSectionHostKind(name);
        LoadEntryLines(section->Entry, nullptr, section->HostKind, true, ini.SectionRawLines(name));
        Sections.push_back(std::move(section));
    }
    std::stable_sort(Sections.begin(), Sections.end(), [](const auto& a, const auto& b) {
        return CompareTextUTF8(a->Name, b->Name) < 0;
    });
    return true;
}

TCodeCompletionFile::TSection* TCodeCompletionFile::FindSection(const std::string& name) const {
    auto it = std::lower_bound(Sections.begin(), Sections.end(), name, [](const auto& s, const std::string& n) {
        return CompareTextUTF8(s->Name, n) < 0;
    });
    if (it == Sections.end() || CompareTextUTF8((*it)->Name, name) != 0) return nullptr;
    return it->get();
}

bool TCodeCompletionFile::FindEntry(const std::string& section, const std::string& name, uint8_t& foundLevel,
                                    TCodeCompletionEntryTypeInfo& entry, bool caseSensitive) {
    ClearEntryTypeInfo(entry);
    TSection* s = FindSection(section);
    if (!s || !FindEntryTypeInfo(s->Entry, name, caseSensitive, entry, s->HostKind)) return false;
    foundLevel = Level;
    return true;
}

bool TCodeCompletionFile::FindEntryLine(const std::string& section, const std::string& name, bool caseSensitive,
                                        std::string& typeKey) {
    typeKey.clear();
    TSection* s = FindSection(section);
    TCodeCompletionEntryTypeInfo info;
    if (!s || !FindEntryTypeInfo(s->Entry, name, caseSensitive, info, s->HostKind)) return false;
    int pos;
    if (!s->Entry.Names->Find(name, pos)) return false;
    int line = int(ObjToInt(s->Entry.Names->GetObject(pos)));
    if (line < 0 || line >= s->Entry.TypeInfos->Count()) return false;
    typeKey = Trim(s->Entry.TypeInfos->Get(line));
    return true;
}

namespace {
// The names of the key line Key of Section, read from the line as the file holds it (the ini
// reader would take the quotes off a value that is one quoted name).
std::vector<std::string> ReadLineNames(TIniFileUTF8& ini, const std::string& section, const std::string& key) {
    for (const std::string& raw : ini.SectionRawLines(section)) {
        size_t eq = raw.find('=');
        if (eq != std::string::npos && Trim(std::string_view(raw).substr(0, eq)) == key)
            return SplitEntryNames(std::string_view(raw).substr(eq + 1));
    }
    return {};
}

// The value text of Names for a line; raises Exception when the line could not be written so that
// it reads back as these names.
std::string LineValue(const std::vector<std::string>& names) {
    std::string value = JoinEntryNames(names);
    if (SplitEntryNames(value) != names)
        throw Exception("The completion settings line cannot be written so that it keeps its names: " + value);
    return value;
}
}  // namespace

void TCodeCompletionFile::SetEntryType(const std::string& newType, const std::string& name, bool caseSensitive,
                                       const std::string& section) {
    if (FileName.empty()) return;
    std::string type = Trim(newType);
    TIniFileUTF8 ini(FileName, false, false);
    // a file that exists but could not be read is never written over
    if (!ini.LoadError().empty()) throw Exception(ini.LoadError());
    // The name leaves the line it is on now; the line's own key is used, so a pending entry or a
    // differently written type text still finds its line.
    auto same = [&](const std::string& n) { return caseSensitive ? n == name : SameTextUTF8(n, name); };
    // Both lines are made before either is written: a line that cannot be written faithfully
    // leaves the file as it was.
    struct TLineChange {
        std::string Key;  // the type text the line is filed under
        std::vector<std::string> Names;
        std::string Value;
    };
    std::vector<TLineChange> changes;
    std::string oldKey;
    if (FindEntryLine(section, name, caseSensitive, oldKey)) {
        if (oldKey == type) return;
        std::vector<std::string> names = ReadLineNames(ini, section, oldKey);
        names.erase(std::remove_if(names.begin(), names.end(), same), names.end());
        changes.push_back({oldKey, names, names.empty() ? std::string() : LineValue(names)});
    }
    if (!type.empty()) {
        std::vector<std::string> names = ReadLineNames(ini, section, type);
        if (std::none_of(names.begin(), names.end(), same)) names.push_back(name);
        changes.push_back({type, names, LineValue(names)});
    }
    if (changes.empty()) return;
    // The new type's line first: its key is the caller's text, which the file may refuse, and then
    // nothing has changed yet.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        const TLineChange& c = *it;
        if (c.Names.empty()) ini.DeleteKey(section, c.Key);
        else ini.WriteString(section, c.Key, c.Value);
    }
    ini.UpdateFile();
    if (!ini.LastWriteError().empty()) throw Exception(ini.LastWriteError());
    Load(true);
}

std::vector<std::string> TCodeCompletionFile::GetSectionNames() const {
    std::vector<std::string> names;
    for (const auto& s : Sections) names.push_back(s->Name);
    return names;
}

std::string TCodeCompletionFile::GetText() const {
    std::string text;
    if (!ReadFileBytes(FileName, text)) text.clear();
    return text;
}

}  // namespace orvik
