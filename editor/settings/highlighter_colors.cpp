/*
 * Moves highlighter attributes and four line colours between highlighter objects and an ini file,
 * and remembers the line colours per class. Reading and saving both end by refreshing the cache
 * entry of the class, so GetHighlightAllColors goes to the file only when the class has no entry.
 * Entries are keyed by class alone, whatever file the colours came from. File access runs inside a
 * TIniLock, and the full read and save release it before they update the cache.
 */
#include "editor/settings/highlighter_colors.h"

#include <vector>

#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/multi_highlighter_base.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "platform/synedit/custom_highlighter.h"
#include "platform/synedit/highlighter_class.h"

namespace orvik {

namespace {

constexpr int kIniLifeSeconds = 300;

struct TLineColorsEntry {
    const TSynHighlighterClass* Class;
    THighlightLineColors Colors;
};

struct TUnitState {
    std::string IniFileName;
    std::vector<TLineColorsEntry> Cache;
    TEditorSharedValues Shared;
};

TUnitState& State() {
    static TUnitState s;
    return s;
}

// The result points into the cache vector, so it holds only until StoreEntry appends an entry or
// the cache is cleared.
TLineColorsEntry* FindEntry(const TSynHighlighterClass* cls) {
    for (auto& e : State().Cache)
        if (e.Class == cls) return &e;
    return nullptr;
}

void StoreEntry(const TSynHighlighterClass* cls, const THighlightLineColors& colors) {
    if (TLineColorsEntry* e = FindEntry(cls)) e->Colors = colors;
    else State().Cache.push_back({cls, colors});
}

// Holds the cached file's lock for one read or write, released on every path.
class TIniLock {
public:
    explicit TIniLock(const std::string& fileName) : FFile(GetCachedIniFile(fileName, kIniLifeSeconds)) {
        FIni = FFile->LockIni();
    }
    ~TIniLock() {
        // The ini reference is dropped while the lock is still held; left to the member
        // destructors it would go only after UnlockIni.
        FIni = nullptr;
        FFile->UnlockIni();
    }
    IFPIniFileUTF8& Ini() { return *FIni; }

private:
    IPtr<IFPThreadIniFileUTF8> FFile;
    IPtr<IFPIniFileUTF8> FIni;
};

}  // namespace

TEditorSharedValues& EditorSharedValues() { return State().Shared; }

std::string GetHighlighterIniFileName() {
    // An empty name means it is not resolved yet, which is also the state after
    // FinalizeHighlighterColors. The file name is appended as is, so the folder has to end with a
    // separator.
    if (State().IniFileName.empty()) State().IniFileName = GetVendorCommonFolder(true) + "hl.ini";
    return State().IniFileName;
}

void FinalizeHighlighterColors() {
    State().IniFileName.clear();
    State().Cache.clear();
    // Assigned in place, so a reference obtained earlier from EditorSharedValues stays valid and
    // sees the defaults.
    State().Shared = TEditorSharedValues();
}

const TSynHighlighterClass* LineColorsClass(const TSynCustomHighlighter& highlighter) {
    // A multi highlighter with a default highlighter shares the section and cache entry of that
    // class with a plain highlighter of the class; without one it uses its own class.
    if (auto* multi = dynamic_cast<const TSynCustomMultiHighlighter*>(&highlighter))
        if (multi->DefaultHighlighter()) return &multi->DefaultHighlighter()->ClassType();
    return &highlighter.ClassType();
}

void ReadHighlightAllColors(const std::string& iniFileName, TSynCustomHighlighter& highlighter,
                            THighlightLineColors* colors) {
    THighlightLineColors c;
    const TSynHighlighterClass* cls = LineColorsClass(highlighter);
    {
        TIniLock lock(iniFileName);
        IFPIniFileUTF8& ini = lock.Ini();
        LoadHighlighterAttributes(ini, highlighter);
        const std::string section = cls->ClassName;
        c.LineBg = ini.ReadInteger(section, "LineBg", clNone);
        c.LineFg = ini.ReadInteger(section, "LineFg", clNone);
        c.MatchedBg = ini.ReadInteger(section, "MatchedBg", clNone);
        c.MatchedFg = ini.ReadInteger(section, "MatchedFg", clNone);
    }
    if (colors) *colors = c;
    StoreEntry(cls, c);
}

bool GetHighlightAllColors(THighlightLineColors& colors, TSynCustomHighlighter& highlighter) {
    // A hit delivers the line colours alone and leaves the highlighter's attributes as they are. A
    // miss loads the attributes too, and colors is filled although the result is false.
    if (TLineColorsEntry* e = FindEntry(LineColorsClass(highlighter))) {
        colors = e->Colors;
        return true;
    }
    ReadHighlightAllColors(GetHighlighterIniFileName(), highlighter, &colors);
    return false;
}

void SaveHighlighterSettings(const std::string& iniFileName, TSynCustomHighlighter& highlighter,
                             const THighlightLineColors& colors) {
    {
        TIniLock lock(iniFileName);
        IFPIniFileUTF8& ini = lock.Ini();
        SaveHighlighterAttributes(ini, highlighter);
        // The section the colours are read from, so that a multi highlighter's colours come back.
        const std::string section = LineColorsClass(highlighter)->ClassName;
        // The default has to match the one in ReadHighlightAllColors, so that a colour that is not
        // set comes back as clNone.
        ini.WriteIntegerDef(section, "LineBg", colors.LineBg, clNone);
        ini.WriteIntegerDef(section, "LineFg", colors.LineFg, clNone);
        ini.WriteIntegerDef(section, "MatchedBg", colors.MatchedBg, clNone);
        ini.WriteIntegerDef(section, "MatchedFg", colors.MatchedFg, clNone);
    }
    StoreEntry(LineColorsClass(highlighter), colors);
}

void LoadHighlighterAttribute(const std::string& iniFileName, TSynCustomHighlighter& highlighter,
                              TSynHighlighterAttributes& attribute) {
    // The section is named after the class of the highlighter that owns the attribute (for a
    // multi highlighter: its default or scheme highlighter).
    std::vector<TSynCustomHighlighter*> owners{&highlighter};
    if (auto* multi = dynamic_cast<TSynCustomMultiHighlighter*>(&highlighter)) {
        if (multi->DefaultHighlighter()) owners.push_back(multi->DefaultHighlighter());
        for (int i = 0; i < multi->SchemeCount(); ++i)
            if (auto* h = multi->SchemeHighlighter(i)) owners.push_back(h);
    }
    // This name remains when no owner lists the attribute; if several do, the last one in owners
    // wins.
    std::string cls = highlighter.ClassName();
    for (TSynCustomHighlighter* h : owners)
        for (int i = 0; i < h->AttrCount(); ++i)
            if (h->Attribute(i) == &attribute) cls = h->ClassName();
    // Class name "TFoo" and caption "Comment" give the stored name "TFoo_Comment".
    attribute.SetStoredName(cls + "_" + attribute.Caption());
    TIniLock lock(iniFileName);
    // Declared after the lock, so the store is destroyed before the ini file is unlocked.
    auto store = MakeIniSettingsStore(lock.Ini());
    attribute.LoadFromSettings(*store);
}

}  // namespace orvik
