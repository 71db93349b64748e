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
    size_t Find() const {
        if (Flags & dsPlain) return Text.find(Delim, Current);
        bool inQuotes = false;
        for (size_t i = Current; i + Delim.size() <= Text.size(); ++i) {
            if (!inQuotes && Text.compare(i, Delim.size(), Delim) == 0) return i;
            if (Text[i] == '"') inQuotes = !inQuotes;
        }
        return NPOS;
    }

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

IPtr<INextDelimStringGetter> NewDelimStringGetter(std::string_view text, std::string_view delim, uint8_t flags,
                                                  std::string_view trimChars) {
    return IPtr<INextDelimStringGetter>(new TNextDelimStingGetter(text, delim, flags, trimChars));
}

}  // namespace orvik
