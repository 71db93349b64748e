// A Firefox profile's "prefs.js", edited line by line: preference lines are found by their quoted
// name and rewritten in the browser's own form; every other line is kept as it is.
#pragma once

#include <string>
#include <vector>

namespace orvik {

class TFireFoxPrefs {
public:
    // Loads FileName (a missing file gives an empty list).
    explicit TFireFoxPrefs(const std::string& fileName);
    // Saves what changed.
    ~TFireFoxPrefs();
    TFireFoxPrefs(const TFireFoxPrefs&) = delete;
    TFireFoxPrefs& operator=(const TFireFoxPrefs&) = delete;

    std::string FileName;
    bool Modified = false;
    std::string LineFormat = "user_pref(\"%s\", %s);";
    std::vector<std::string> Lines;
    // Same length as Lines: the line is a preference line.
    std::vector<bool> IsPref;

    void Load(const std::string& fileName);
    // Writes the lines back when Modified; false when the file cannot be written.
    bool Save();
    // The first preference line naming exactly Name; Index -1 when none.
    bool FindPref(const std::string& name, int& index) const;
    void SetValue(const std::string& name, const std::string& valueText);
    void GetValue(const std::string& name, std::string& value) const;
    void SetBool(const std::string& name, bool value) { SetValue(name, value ? "true" : "false"); }
    bool GetBool(const std::string& name, bool def) const;
    void SetBoolIfDifferent(const std::string& name, bool value);
};

// The debug profile's preferences: the debugger server on, no prompts that block a start.
void ApplyDebugProfilePrefs(TFireFoxPrefs& prefs);

}  // namespace orvik
