/*
 * Holds the colours and styles of one kind of token and reports changes through OnChange. Setters
 * stay silent when the value is already set. Restoring defaults, assigning and loading notify
 * once, after the fields are written, so a listener sees the complete new state.
 */
#include "platform/synedit/highlighter_attributes.h"

namespace orvik {

// The caption is copied here, so a later SetCaption does not change the settings section.
TSynHighlighterAttributes::TSynHighlighterAttributes(const std::string& caption, const std::string& storedName)
    : FCaption(caption), FStoredName(storedName.empty() ? caption : storedName) {}

void TSynHighlighterAttributes::SetBackground(TColor value) {
    if (FBackground == value) return;
    FBackground = value;
    Changed();
}

void TSynHighlighterAttributes::SetForeground(TColor value) {
    if (FForeground == value) return;
    FForeground = value;
    Changed();
}

void TSynHighlighterAttributes::SetStyle(TFontStyles value) {
    if (FStyle == value) return;
    FStyle = value;
    Changed();
}

void TSynHighlighterAttributes::SetStyleMask(TFontStyles value) {
    if (FStyleMask == value) return;
    FStyleMask = value;
    Changed();
}

// Sends no notification, since the current values stay as they are.
void TSynHighlighterAttributes::SaveDefaultValues() {
    FBackgroundDefault = FBackground;
    FForegroundDefault = FForeground;
    FStyleDefault = FStyle;
    FStyleMaskDefault = FStyleMask;
}

void TSynHighlighterAttributes::RestoreDefaultValues() {
    FBackground = FBackgroundDefault;
    FForeground = FForegroundDefault;
    FStyle = FStyleDefault;
    FStyleMask = FStyleMaskDefault;
    Changed();
}

// Only the four current values are copied; caption, stored name, defaults and OnChange stay with
// this object.
void TSynHighlighterAttributes::Assign(const TSynHighlighterAttributes& src) {
    if (this == &src) return;
    FBackground = src.FBackground;
    FForeground = src.FForeground;
    FStyle = src.FStyle;
    FStyleMask = src.FStyleMask;
    Changed();
}

bool TSynHighlighterAttributes::LoadFromSettings(TSynSettingsStore& store) {
    const std::string& s = FStoredName;
    bool any = false;
    auto read = [&](const char* key, std::int32_t& field) {
        if (!store.ValueExists(s, key)) return;
        field = store.ReadInteger(s, key, field);
        any = true;
    };
    // Reading goes into copies, so a missing key keeps the current value, and a section with none
    // of the keys leaves the object untouched and the listener uncalled.
    TColor bg = FBackground, fg = FForeground;
    std::int32_t style = std::int32_t(FStyle), mask = std::int32_t(FStyleMask);
    read("Background", bg);
    read("Foreground", fg);
    read("Style", style);
    read("StyleMask", mask);
    if (!any) return false;
    FBackground = bg;
    FForeground = fg;
    // Only the four defined style bits survive: a stored 19 becomes 3, bold and italic.
    FStyle = TFontStyles(style) & 0xF;
    FStyleMask = TFontStyles(mask) & 0xF;
    Changed();
    return true;
}

void TSynHighlighterAttributes::SaveToSettings(TSynSettingsStore& store) const {
    store.WriteInteger(FStoredName, "Background", FBackground);
    store.WriteInteger(FStoredName, "Foreground", FForeground);
    store.WriteInteger(FStoredName, "Style", int(FStyle));
    store.WriteInteger(FStoredName, "StyleMask", int(FStyleMask));
}

void TSynHighlighterAttributes::Changed() {
    if (OnChange) OnChange(*this);
}

}  // namespace orvik
