// Highlighter attributes (colours and font style of one kind of token) and the small settings
// interface they are read from and written to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

// Colours are signed 32-bit values: 0x00BBGGRR for plain colours, the top bit set for system
// colours, clNone for no colour.
using TColor = std::int32_t;
inline constexpr TColor clNone = 0x20000000;
inline constexpr TColor clSystemColor = TColor(0x80000000u);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clSilver = 0xC0C0C0;

// Font style bits.
using TFontStyles = std::uint32_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// Where attributes are stored: integer keys in named sections (an ini file above this layer).
class TSynSettingsStore {
public:
    virtual ~TSynSettingsStore() = default;
    virtual bool ValueExists(const std::string& section, const std::string& key) = 0;
    virtual int ReadInteger(const std::string& section, const std::string& key, int def) = 0;
    virtual void WriteInteger(const std::string& section, const std::string& key, int value) = 0;
};

class TSynHighlighterAttributes {
public:
    // An empty stored name takes the caption.
    explicit TSynHighlighterAttributes(const std::string& caption, const std::string& storedName = "");
    virtual ~TSynHighlighterAttributes() = default;
    TSynHighlighterAttributes(const TSynHighlighterAttributes&) = delete;
    TSynHighlighterAttributes& operator=(const TSynHighlighterAttributes&) = delete;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value) { FCaption = value; }
    const std::string& StoredName() const { return FStoredName; }
    void SetStoredName(const std::string& value) { FStoredName = value; }

    TColor Background() const { return FBackground; }
    TColor Foreground() const { return FForeground; }
    TFontStyles Style() const { return FStyle; }
    TFontStyles StyleMask() const { return FStyleMask; }
    void SetBackground(TColor value);
    void SetForeground(TColor value);
    void SetStyle(TFontStyles value);
    void SetStyleMask(TFontStyles value);

    // The current values become the defaults (done by the highlighter after construction).
    void SaveDefaultValues();
    void RestoreDefaultValues();
    TColor BackgroundDefault() const { return FBackgroundDefault; }
    TColor ForegroundDefault() const { return FForegroundDefault; }
    TFontStyles StyleDefault() const { return FStyleDefault; }

    void Assign(const TSynHighlighterAttributes& src);

    // Reads the section named by StoredName: each of "Background", "Foreground", "Style" and
    // "StyleMask" only when present. True when a key was read.
    bool LoadFromSettings(TSynSettingsStore& store);
    void SaveToSettings(TSynSettingsStore& store) const;

    // Called after each change of a value.
    std::function<void(TSynHighlighterAttributes&)> OnChange;
    // Free for the owner's use (the multi highlighter's marker tag).
    int Tag = 0;

protected:
    void Changed();

private:
    std::string FCaption;
    std::string FStoredName;
    TColor FBackground = clNone;
    TColor FForeground = clNone;
    TFontStyles FStyle = 0;
    TFontStyles FStyleMask = 0;
    TColor FBackgroundDefault = clNone;
    TColor FForegroundDefault = clNone;
    TFontStyles FStyleDefault = 0;
    TFontStyles FStyleMaskDefault = 0;
};

}  // namespace orvik
