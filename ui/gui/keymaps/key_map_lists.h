// Key maps: the action lists whose shortcuts the user may change, the named schemes of "KeyMaps.ini"
// and their application to the actions, the two-key chords, and the menu shortcut text.
//
// An action's shortcut list text: entries joined by "; ", each one shortcut text ("Ctrl+S") or a
// chord of two joined by ", " ("Ctrl+K, B"); "0" stands for none in the file. The first single
// entry is the primary shortcut, further single ones are secondary, chords belong to the chord
// table. Texts are Qt's portable texts.
#pragma once

#include <string>
#include <vector>

class QKeySequence;

namespace orvik {

class TAction;
class TActionList;

// Registers List (once); it is also added to the main window's list of action lists (Owner), when
// given. Two-key sequences already on its actions join the chord table.
void AddKeyMapActionList(TActionList* list, std::vector<TActionList*>* owner = nullptr);
void RemoveKeyMapActionList(TActionList* list);
const std::vector<TActionList*>& KeyMapActionLists();
// Two-key sequences set on the registered actions directly join the chord table.
void ImportActionChords();

// The full name of "KeyMaps.ini" in the user's program folder.
std::string KeyMapsIniFileName();
// The scheme applied now ("" for the built-in shortcuts).
extern std::string CurrentKeyMapScheme;
// "name=list" lines: the built-in lists of the actions a scheme changed ("0" for none).
std::vector<std::string>& DefaultKeyMap();

std::string GetActionShortCutsText(TAction* action);
void SetActionShortCutsText(const std::string& text, TAction* action);
// The action of that name in the registered lists (first match).
TAction* FindKeyMapAction(const std::string& name);
// Restores the built-in shortcuts, then applies the scheme Name (none for "").
void SelectKeyMapScheme(const std::string& name, const std::vector<TActionList*>& lists);
// Applies the scheme named by "Common"/"KeyMaps" of the user settings file.
void LoadKeyMapScheme();

// The chord table; each chord is put on its action as a two-key sequence while the hook is active.
class TKeyMapsHook {
public:
    struct TSecond {
        int SecondKey = 0;  // shortcut number
        TAction* Action = nullptr;
    };
    struct TChord {
        int FirstKey = 0;
        std::vector<TSecond> Seconds;
    };

    // Chord: first key in the low 16 bits, second in the high 16 bits; ignored unless both are set.
    void AddChord(unsigned chord, TAction* action);
    // "Ctrl+K, B"; false when the halves do not both name shortcuts.
    bool AddChordText(const std::string& text, TAction* action);
    std::string GetChordsText(TAction* action) const;
    // Takes every chord of Action out of the table.
    void RemoveChords(TAction* action);
    bool Active() const { return FActive; }
    void SetActive(bool value);
    // Forgets an action that goes away.
    void ActionGone(TAction* action);

    // While a key-map page lives the hook stays off.
    int Suspended = 0;
    std::vector<TChord> Chords;
    std::vector<TChord> Backup;
    bool BackupTaken = false;

    // Puts the action's chords on it (active) or takes them off.
    void SyncAction(TAction* action);

private:
    bool FActive = false;
};

TKeyMapsHook& KeyMapsHook();

// The shortcut texts of the chord's halves; empty when it is not one.
std::string ChordText(unsigned chord);

// Event 11 (the first idle moment: the stored scheme is applied) and the menus' shortcut text.
void RegisterKeyMapEvents();
void UnregisterKeyMapEvents();

}  // namespace orvik
