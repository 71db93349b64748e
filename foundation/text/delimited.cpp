/*
 * Cuts a text into parts at a delimiter, one part per call, and can trim the parts and leave out
 * empty ones. NewDelimStringGetter hands out a getter that owns copies of the text, the delimiter
 * and the trim characters, so it does not depend on the caller's buffers. Next asks
 * FindDelimitedPartEnd for the cut and trims what lies before it. The offsets describe the part
 * returned last, so read them before calling Next again.
 */
#include "foundation/text/delimited.h"

namespace orvik {

namespace {

constexpr size_t NPOS = std::string::npos;

class TNextDelimStingGetter : public TInterfacedObject, public INextDelimStringGetter {
public:
    TNextDelimStingGetter(std::string_view text, std::string_view delim, uint8_t flags, std::string_view trimChars)
        : Text(text), Delim(delim), TrimChars(trimChars), Flags(flags), Current(text.empty() ? NPOS : 0) {}

    bool Next(std::string& part) override {
        for (;;) {
            part.clear();
            // A delimiter at the very end moves Current to Text.size(), which stops here: "a,"
            // yields just "a", while "a,,b" yields "a", "" and "b".
            if (Current == NPOS || Current >= Text.size()) return false;
            if (Delim.empty()) {
                Current = NPOS;
                part = Text;
                return true;
            }
            size_t found = Find();
            size_t end = found == NPOS ? Text.size() : found;
            size_t partLen = end - Current;
            part.assign(Text, Current, partLen);
            Current = found == NPOS ? NPOS : found + Delim.size();
            // This has to come before TrimPart, which moves FPartStart on by the leading bytes it
            // drops: in "x, y" with dsTrimSpaces the second part starts at 2 and ends up at 3.
            FPartStart = FNextStart;
            FNextStart += partLen + Delim.size();
            TrimPart(part);
            if (part.empty() && (Flags & dsSkipEmpty)) continue;
            return true;
        }
    }

    size_t PartStart() const override { return FPartStart; }
    size_t NextStart() const override { return FNextStart; }

private:
    size_t Find() const { return FindDelimitedPartEnd(Text, Delim, Current, Flags & dsPlain); }

    template <class Pred>
    void TrimBoth(std::string& s, Pred lead, Pred trail) {
        size_t b = 0;
        while (b < s.size() && lead(s[b])) ++b;
        s.erase(0, b);
        FPartStart += b;
        size_t e = s.size();
        while (e > 0 && trail(s[e - 1])) --e;
        s.resize(e);
    }

    void TrimPart(std::string& s) {
        using P = bool (*)(char);
        if (Flags & dsTrimSpaces) {
            P sp = [](char c) { return c == ' ' || c == '\t'; };
            TrimBoth(s, sp, sp);
        } else if (Flags & dsTrimBlanks) {
            P bl = [](char c) { return static_cast<unsigned char>(c) < 33; };
            TrimBoth(s, bl, bl);
        }
        if (Flags & dsTrimChars) {
            size_t b = 0;
            while (b < s.size() && (static_cast<unsigned char>(s[b]) < 33 || TrimChars.find(s[b]) != NPOS)) ++b;
            s.erase(0, b);
            FPartStart += b;
            size_t e = s.size();
            while (e > 0 && TrimChars.find(s[e - 1]) != NPOS) --e;
            s.resize(e);
        }
    }

    size_t FNextStart = 0;
    size_t FPartStart = 0;
    std::string Text;
    std::string Delim;
    std::string TrimChars;
    uint8_t Flags;
    size_t Current;
};

}  // namespace

size_t FindDelimitedPartEnd(std::string_view text, std::string_view delim, size_t from, bool plain) {
    if (plain) return text.find(delim, from);
    const size_t size = text.size(), len = delim.size();
    bool inQuotes = false;
    // From one byte like the delimiter's first to the next, counting the quotes between.
    for (size_t i = from;;) {
        const size_t at = text.find(delim[0], i);
        // If the delimiter does not fit at this position, it fits at no later one.
        if (at == NPOS || at + len > size) return NPOS;
        const std::string_view between = text.substr(i, at - i);
        // In "a,b",c with its quotes, the comma at 2 follows one quote and is passed over; the
        // comma at 5 follows the second and cuts. After an unclosed quote the rest of the text
        // stays in one part.
        for (size_t q = between.find('"'); q != NPOS; q = between.find('"', q + 1)) inQuotes = !inQuotes;
        if (!inQuotes && text.compare(at, len, delim) == 0) return at;
        // The count above leaves out the byte at the match itself, which matters when the
        // delimiter begins with a quote and did not cut here.
        if (text[at] == '"') inQuotes = !inQuotes;
        i = at + 1;
    }
}

IPtr<INextDelimStringGetter> NewDelimStringGetter(std::string_view text, std::string_view delim, uint8_t flags,
                                                  std::string_view trimChars) {
    return IPtr<INextDelimStringGetter>(new TNextDelimStingGetter(text, delim, flags, trimChars));
}

}  // namespace orvik
