/*
 * Keeps the shortcuts of registered actions in step with a named scheme and with a table of
 * two-key chords. Registering a list moves the two-key sequences on its actions into the table,
 * and SyncAction writes them back onto the actions while the hook is active. SelectKeyMapScheme
 * first undoes the previous scheme from DefaultKeyMap and the chord backup, then applies the new
 * one, recording each list it replaces. That order matters, because what an action holds when a
 * scheme is applied is taken as its built-in list. The registered lists, the recorded defaults and
 * the hook are shared by the whole program.
 */
#include "ui/gui/keymaps/key_map_lists.h"

#include <QKeySequence>

#include <algorithm>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/lists/string_lists.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_shortcut_text.h"
#include "widgets/core/qt_text.h"

namespace orvik {

// Set before the scheme's section is read, so it holds the chosen name even when the section
// yields nothing.
std::string CurrentKeyMapScheme;

namespace {

// Holds plain pointers, so a list must be taken out with RemoveKeyMapActionList before it is
// destroyed.
std::vector<TActionList*>& Lists() {
    static std::vector<TActionList*> lists;
    return lists;
}
void AddOnce(std::vector<TActionList*>& v, TActionList* list) {
    if (std::find(v.begin(), v.end(), list) == v.end()) v.push_back(list);
}

QKeySequence Seq(int shortCut) { return ShortCutToKeySequence(shortCut); }
std::string Text(int shortCut) {
    return shortCut ? ToStdString(Seq(shortCut).toString(QKeySequence::PortableText)) : std::string();
}
// A single combination's number from its text (0 when it names none).
int FromText(const std::string& text) {
    QKeySequence s = QKeySequence::fromString(ToQString(text), QKeySequence::PortableText);
    if (s.count() != 1) return 0;
    return KeySequenceToShortCut(s);
}

// Only a semicolon followed by a space separates, so a semicolon key survives: "Ctrl+;; F2" gives
// "Ctrl+;" and "F2". A trailing separator leaves an empty piece, which is dropped.
std::vector<std::string> SplitEntries(const std::string& text) {
    std::vector<std::string> r;
    size_t start = 0;
    while (start <= text.size()) {
        size_t p = text.find("; ", start);
        std::string e = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (!e.empty()) r.push_back(e);
        if (p == std::string::npos) break;
        start = p + 2;
    }
    return r;
}

// Its address identifies these event handlers when they are registered and removed; the value is
// not used.
const char kOwner = 0;

}  // namespace

// The import runs over all registered lists again, which is harmless because AddChord skips a pair
// it already has.
void AddKeyMapActionList(TActionList* list, std::vector<TActionList*>* owner) {
    if (!list) return;
    AddOnce(Lists(), list);
    if (owner) AddOnce(*owner, list);
    ImportActionChords();
}

void ImportActionChords() {
    for (TActionList* list : Lists())
        for (TAction* a : list->Actions()) {
            bool had = false;
            for (const QKeySequence& s : a->shortcuts())
                if (s.count() == 2) {
                    KeyMapsHook().AddChordText(ToStdString(s.toString(QKeySequence::PortableText)), a);
                    had = true;
                }
            // AddChord returns early for a known chord, so the action is synced here in any case.
            // While the hook is off this takes the two-key sequence off the action.
            if (had) KeyMapsHook().SyncAction(a);
        }
}

// Must run while the list and its actions still exist, since it walks them to clear their pointers
// from the chord table and its backup.
void RemoveKeyMapActionList(TActionList* list) {
    auto& v = Lists();
    v.erase(std::remove(v.begin(), v.end(), list), v.end());
    if (list)
        for (TAction* a : list->Actions()) KeyMapsHook().ActionGone(a);
}

const std::vector<TActionList*>& KeyMapActionLists() { return Lists(); }

std::string KeyMapsIniFileName() { return GetUserAppFolder(true) + "KeyMaps.ini"; }

std::vector<std::string>& DefaultKeyMap() {
    static std::vector<std::string> map;
    return map;
}

// ---- an action's list --------------------------------------------------------------------------------

std::string GetActionShortCutsText(TAction* action) {
    std::vector<std::string> parts;
    for (const QKeySequence& s : action->shortcuts()) {
        // Two-key sequences are skipped here because the chord table supplies them below;
        // otherwise an active chord would be listed twice. Chords therefore come last, as in
        // "Ctrl+S; Ctrl+K, B".
        if (s.count() != 1) continue;
        const std::string t = ToStdString(s.toString(QKeySequence::PortableText));
        if (!t.empty() && t != "Unknown") parts.push_back(t);
    }
    const std::string chords = KeyMapsHook().GetChordsText(action);
    if (!chords.empty()) parts.push_back(chords);
    std::string r;
    for (const auto& p : parts) r += (r.empty() ? "" : "; ") + p;
    return r;
}

void SetActionShortCutsText(const std::string& text, TAction* action) {
    // The action's old chords go too, so a scheme can take a chord away.
    KeyMapsHook().RemoveChords(action);
    // For "Ctrl+S; F2; Ctrl+K, B" the primary is Ctrl+S, the secondary list holds F2 and the chord
    // goes to the table. An empty text leaves the action with no shortcut.
    int primary = 0;
    QList<QKeySequence> secondary;
    bool chord = false;
    for (const std::string& e : SplitEntries(text)) {
        // Has to be caught before FromText, where "0" would be read as the 0 key.
        if (e == "0") continue;
        if (e.find(", ") != std::string::npos) {
            chord = KeyMapsHook().AddChordText(e, action) || chord;
            continue;
        }
        const int sc = FromText(e);
        if (!sc) continue;
        if (!primary) primary = sc;
        else secondary.push_back(Seq(sc));
    }
    // An action with chords but no single key gets the number 1 instead of 0. The secondary list
    // is empty then, since the first single entry becomes the primary.
    if (!primary && chord) primary = 1;
    action->SetShortCutNumber(primary);
    if (!secondary.isEmpty()) {
        // setShortcuts replaces the whole list, so the primary goes in again, in front.
        QList<QKeySequence> all;
        if (primary > 1) all.push_back(Seq(primary));
        all += secondary;
        action->setShortcuts(all);
    }
    // Comes last because setting the shortcuts above can drop the two-key sequences that AddChord
    // has just put on the action.
    KeyMapsHook().SyncAction(action);
}

TAction* FindKeyMapAction(const std::string& name) {
    for (TActionList* l : Lists())
        if (TAction* a = l->Find(name)) return a;
    return nullptr;
}

namespace {

TAction* FindIn(const std::vector<TActionList*>& lists, const std::string& name) {
    for (TActionList* l : lists)
        if (TAction* a = l->Find(name)) return a;
    return nullptr;
}

// Applies one section of the key-map file to the actions in the given lists; lines without "=" or
// with an unknown action name are passed over. Lists are compared as text, so the same shortcuts
// in another order count as a change.
void ApplyScheme(const std::string& name, const std::vector<TActionList*>& lists) {
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(KeyMapsIniFileName());
    IPtr<IFPStringListUTF8> values = ini->ReadSectionValues(name);
    if (!values) return;
    bool deleted = false;
    for (int i = 0; i < values->Count(); ++i) {
        const std::string line = (*values)[i];
        // The first "=" splits the line, so a shortcut on the equals key stays whole:
        // "Save=Ctrl+=" gives "Save" and "Ctrl+=".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        // "0" becomes empty to match what GetActionShortCutsText returns for an action without
        // shortcuts.
        if (value == "0") value.clear();
        TAction* a = FindIn(lists, key);
        if (!a) continue;
        const std::string current = GetActionShortCutsText(a);
        if (current != value) {
            // The old list must be recorded before it is replaced; SelectKeyMapScheme restores the
            // action from this line.
            DefaultKeyMap().push_back(key + "=" + (current.empty() ? "0" : current));
            SetActionShortCutsText(value, a);
        } else {
            // An entry equal to what the action already has changes nothing and is removed from
            // the scheme. The file is updated once, after the loop.
            ini->DeleteKey(name, key);
            deleted = true;
        }
    }
    if (deleted) ini->UpdateFile();
}

}  // namespace

void SelectKeyMapScheme(const std::string& name, const std::vector<TActionList*>& lists) {
    TKeyMapsHook& hook = KeyMapsHook();
    // The backup is taken once, before the first scheme can alter a chord. The import first brings
    // in sequences set directly on actions since their list was registered.
    if (!hook.BackupTaken) {
        ImportActionChords();
        hook.Backup = hook.Chords;
        hook.BackupTaken = true;
    }
    for (const std::string& line : DefaultKeyMap()) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value == "0") value.clear();
        if (TAction* a = FindIn(lists, line.substr(0, eq))) SetActionShortCutsText(value, a);
    }
    DefaultKeyMap().clear();
    // The built-in chords again, on their actions.
    std::vector<TAction*> touched;
    // Actions are gathered before and after the table is swapped: those that had a chord only from
    // the old scheme must lose it, and those with a built-in chord must get it back. An action
    // listed twice is merely synced twice.
    for (const auto& c : hook.Chords)
        for (const auto& s : c.Seconds) touched.push_back(s.Action);
    // A copy, so the backup stays intact for the next change of scheme.
    hook.Chords = hook.Backup;
    for (const auto& c : hook.Chords)
        for (const auto& s : c.Seconds) touched.push_back(s.Action);
    for (TAction* a : touched) hook.SyncAction(a);
    CurrentKeyMapScheme = name;
    if (!name.empty()) ApplyScheme(name, lists);
}

void LoadKeyMapScheme() {
    if (Lists().empty()) return;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    SelectKeyMapScheme(ini->ReadString("Common", "KeyMaps", ""), Lists());
}

// ---- chords ------------------------------------------------------------------------------------------

std::string ChordText(unsigned chord) {
    const int first = int(chord & 0xFFFF), second = int(chord >> 16);
    if (!first || !second) return std::string();
    return Text(first) + ", " + Text(second);
}

TKeyMapsHook& KeyMapsHook() {
    static TKeyMapsHook hook;
    return hook;
}

void TKeyMapsHook::AddChord(unsigned chord, TAction* action) {
    // The second key sits above the first: keys 0x4B and 0x42 make 0x0042004B.
    const int first = int(chord & 0xFFFF), second = int(chord >> 16);
    if (!first || !second || !action) return;
    auto it = std::find_if(Chords.begin(), Chords.end(), [first](const TChord& c) { return c.FirstKey == first; });
    if (it == Chords.end()) {
        Chords.push_back({first, {}});
        it = Chords.end() - 1;
    }
    for (const TSecond& s : it->Seconds)
        if (s.SecondKey == second && s.Action == action) return;
    // Different actions may share the same two keys; only an exact repeat of key and action is
    // left out.
    it->Seconds.push_back({second, action});
    // SetActive syncs every action in the table when it switches the hook on, but returns at once
    // when it is already on or suspended, so the new action is synced separately.
    SetActive(true);
    SyncAction(action);
}

// The split is at the first ", ", and each half must be a single combination: "Ctrl+K, B, C" fails
// because "B, C" counts as two.
bool TKeyMapsHook::AddChordText(const std::string& text, TAction* action) {
    const size_t p = text.find(", ");
    if (p == std::string::npos) return false;
    const int first = FromText(text.substr(0, p)), second = FromText(text.substr(p + 2));
    if (!first || !second) return false;
    AddChord(unsigned(first) | (unsigned(second) << 16), action);
    return true;
}

std::string TKeyMapsHook::GetChordsText(TAction* action) const {
    std::string r;
    for (const TChord& c : Chords)
        for (const TSecond& s : c.Seconds)
            if (s.Action == action) r += (r.empty() ? "" : "; ") + Text(c.FirstKey) + ", " + Text(s.SecondKey);
    return r;
}

void TKeyMapsHook::RemoveChords(TAction* action) {
    bool any = false;
    for (TChord& c : Chords) {
        auto n = c.Seconds.size();
        c.Seconds.erase(std::remove_if(c.Seconds.begin(), c.Seconds.end(),
                                       [action](const TSecond& s) { return s.Action == action; }),
                        c.Seconds.end());
        any = any || n != c.Seconds.size();
    }
    // First keys without seconds are dropped, so an empty table really means no chords, as
    // SetActive assumes.
    Chords.erase(std::remove_if(Chords.begin(), Chords.end(), [](const TChord& c) { return c.Seconds.empty(); }),
                 Chords.end());
    if (any) SyncAction(action);
}

// The backup is purged too, or the next change of scheme would bring the dead pointer back. The
// action is not synced, as it is going away.
void TKeyMapsHook::ActionGone(TAction* action) {
    for (auto* table : {&Chords, &Backup}) {
        for (TChord& c : *table)
            c.Seconds.erase(std::remove_if(c.Seconds.begin(), c.Seconds.end(),
                                           [action](const TSecond& s) { return s.Action == action; }),
                            c.Seconds.end());
        table->erase(std::remove_if(table->begin(), table->end(), [](const TChord& c) { return c.Seconds.empty(); }),
                     table->end());
    }
}

void TKeyMapsHook::SetActive(bool value) {
    // The hook cannot be switched on with an empty table or while suspended; switching it off is
    // not held back by either.
    if (value == FActive || (Chords.empty() && value) || (value && Suspended > 0)) return;
    // Set before the loop because SyncAction reads it to decide whether chords go on or come off.
    FActive = value;
    for (const TChord& c : Chords)
        for (const TSecond& s : c.Seconds) SyncAction(s.Action);
}

// Rebuilds the action's shortcuts from its single combinations, followed by its chords when the
// hook is active. Longer sequences not in the table are lost, so they must be imported first. The
// action is written to only when the result differs.
void TKeyMapsHook::SyncAction(TAction* action) {
    if (!action) return;
    QList<QKeySequence> keys;
    for (const QKeySequence& s : action->shortcuts())
        if (s.count() == 1) keys.push_back(s);
    if (FActive)
        for (const TChord& c : Chords)
            for (const TSecond& s : c.Seconds)
                if (s.Action == action) {
                    const QKeySequence f = Seq(c.FirstKey), g = Seq(s.SecondKey);
                    keys.push_back(QKeySequence(f[0], g[0]));
                }
    if (keys != action->shortcuts()) action->setShortcuts(keys);
}

// ---- start-up ----------------------------------------------------------------------------------------

void RegisterKeyMapEvents() {
    RegisterAppEvent(AppEventFirstIdle, AppEventProc(&kOwner, "LoadKeyMapScheme", [](void*, bool&, int&) {
        LoadKeyMapScheme();
    }));
    // Menus show the same text the schemes use, so an action's chords appear there as well.
    SetMenuShortCutTextHook([](TAction* a) { return GetActionShortCutsText(a); });
}

void UnregisterKeyMapEvents() {
    UnregisterAppEventObject(&kOwner);
    SetMenuShortCutTextHook(nullptr);
}

}  // namespace orvik
