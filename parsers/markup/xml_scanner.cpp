// The XML scanner: the token walk, the readers of names and values, the positional questions.
#include "parsers/markup/xml_scanner.h"

#include <cstring>

#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "parsers/markup/tag_lists.h"

namespace orvik {

namespace {

// Walks markup tag by tag and reports names, attributes and text blocks to a handler, and answers
// what lies at a position. Parse first finds a tag's end, then goes back to read its name and
// attributes, raises an event for the pieces and, unless its content was read as raw text, updates
// the tag stack. ParseTagAt uses the same readers with the position as their limit, so the last
// token read is the one there. GetTagAtPos walks backwards to the enclosing element. The readers
// share the Token fields, so a span must be copied before the next read.
constexpr size_t npos = std::string::npos;

inline bool IsBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; }

// The index is stored plus one, so index 0 is not a null pointer. A null object turns back into
// the largest size_t, which the bounds checks of the callers reject.
TObject* IndexObject(size_t index) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(index) + 1); }
size_t ObjectIndex(TObject* obj) { return static_cast<size_t>(reinterpret_cast<intptr_t>(obj) - 1); }

}  // namespace

TXmlParser::TXmlParser(TParserCallback callback, TParserHandler handler)
    : TCustomParser(callback, std::move(handler)),
      TagStack(std::make_unique<TStringListUTF8>()),
      AttrNames(std::make_unique<TStringListUTF8>()) {
    // TagStackCount, not the list's Count, is the depth; entries above it are spare and get
    // overwritten.
    TagStack->SetCount(10);
}

TXmlParser::~TXmlParser() = default;

void TXmlParser::SetBuffer(std::string_view buf) {
    Buffer = buf.data();
    Length = buf.size();
}

// Raw text answers with its finer kind, such as rkScript or rkServerBlock.
uint8_t TXmlParser::GetTokenKind() const { return TokenKind == tkRaw ? RawKind : TokenKind; }

int TXmlParser::GetAttrCount() const { return AttrNames->Count(); }

void TXmlParser::GetAttrName(int index, std::string& name) const {
    if (index < 0 || index >= AttrNames->Count()) {
        name.clear();
        return;
    }
    name = AttrNames->Get(index);
}

// Sorting moves the names but not AttrValues, so the way from a name to its value goes through the
// index kept in the name's object. A missing name leaves Value empty.
void TXmlParser::GetAttributeValue(const std::string& name, std::string& value) const {
    value.clear();
    int index = AttrNames->GetSorted() ? -1 : AttrNames->IndexOf(name);
    if (AttrNames->GetSorted() && !AttrNames->Find(name, index)) return;
    if (index < 0) return;
    const size_t rec = ObjectIndex(AttrNames->GetObject(index));
    if (rec < AttrValues.size()) value = AttrValues[rec].Value;
}

// Rec points into AttrValues, so it holds until the next attribute is added or the attributes are
// cleared.
bool TXmlParser::FindAttribute(const std::string& name, TAttrValueRec*& rec) {
    rec = nullptr;
    int index = -1;
    if (AttrNames->GetSorted()) {
        if (!AttrNames->Find(name, index)) return false;
    } else {
        index = AttrNames->IndexOf(name);
        if (index < 0) return false;
    }
    const size_t i = ObjectIndex(AttrNames->GetObject(index));
    if (i >= AttrValues.size()) return false;
    rec = &AttrValues[i];
    return true;
}

TAttrValueRec* TXmlParser::GetAttrRec(int index) {
    if (AttrValues.empty() || index < 0 || index >= AttrNames->Count()) return nullptr;
    const size_t i = ObjectIndex(AttrNames->GetObject(index));
    return i < AttrValues.size() ? &AttrValues[i] : nullptr;
}

// Copies up to EndPos, the end of the text or the first NUL, whichever comes first.
void TXmlParser::CopyText(size_t startPos, size_t endPos, std::string& s) const {
    s.clear();
    if (!Buffer || startPos >= Length || endPos <= startPos) return;
    if (endPos > Length) endPos = Length;
    const char* from = Buffer + startPos;
    const void* nul = std::memchr(from, 0, endPos - startPos);
    s.assign(from, nul ? static_cast<const char*>(nul) : Buffer + endPos);
}

// Covers the names, the value and the token. Buffer, Pos and the attribute lists are not saved, so
// a caller that changes them gets no help here.
void TXmlParser::SaveState() {
    SavedTagName = TagName;
    SavedAttrName = AttrName;
    SavedAttrValue = AttrValue;
    SavedTokenKind = TokenKind;
    SavedTokenStart = TokenStart;
    SavedTokenEnd = TokenEnd;
}

void TXmlParser::RestoreState() {
    // Goes through SetTagName because UpperTagName is not saved and has to be made again.
    SetTagName(SavedTagName);
    AttrName = SavedAttrName;
    AttrValue = SavedAttrValue;
    TokenKind = SavedTokenKind;
    TokenStart = SavedTokenStart;
    TokenEnd = SavedTokenEnd;
}

// Both lists go together, as the objects in AttrNames are indexes into AttrValues. Sorting is
// switched off until the next tag has been read.
void TXmlParser::ClearAttributes() {
    AttrNames->SetSorted(false);
    AttrNames->Clear();
    AttrValues.clear();
}

void TXmlParser::Reset() {
    TagName.clear();
    UpperTagName.clear();
    AttrName.clear();
    AttrValue.clear();
    TokenKind = tkNothing;
    TokenStart = TokenEnd = TagStart = TagEnd = 0;
    AttrNameStart = AttrNameEnd = 0;
    TagStackCount = 0;
    ClearAttributes();
    TagClosed = false;
    Pos = 0;
}

// TagName and UpperTagName change together here; the list lookups and the tag stack rely on the
// upper-case form.
void TXmlParser::SetTagName(const std::string& name) {
    if (&name != &TagName) TagName = name;
    ToUpperTagName(TagName, UpperTagName);
}

void TXmlParser::Event() {
    // ParseTagAt sets FSilent so that finding a tag's end does not reach the handler.
    if (!FSilent) DoCallback(this);
}

bool TXmlParser::IsServerChar(size_t p) const {
    return p < Length && Buffer[p] != 0 && ServerChars.find(Buffer[p]) != std::string::npos;
}

bool TXmlParser::At(size_t p, std::string_view s) const {
    // P is compared with Length first, as the subtraction would wrap for a larger P.
    return p <= Length && Length - p >= s.size() && std::memcmp(Buffer + p, s.data(), s.size()) == 0;
}

void TXmlParser::SortAttrNames() { AttrNames->SetSorted(true); }

// ---- readers --------------------------------------------------------------------------------

void TXmlParser::ReadTagName(size_t& pos, size_t limit, std::string& name) {
    // A name is read to its end even beyond Limit. Pos then lies after the blank that ended it, or
    // is npos when that blank is at or past Limit, the tag ends or the text runs out.
    name.clear();
    TokenStart = TokenEnd = pos;
    TokenKind = tkTagName;
    while (pos < Length) {
        const char c = Buffer[pos];
        if (IsBlank(c)) {
            pos = pos >= limit ? npos : pos + 1;
            return;
        }
        if (c == '<' || c == '>') {
            // In "<br/>" the slash was read as part of the name; it is taken off the name and the
            // span.
            if (!name.empty() && name.back() == '/') {
                name.pop_back();
                --TokenEnd;
            }
            pos = npos;
            return;
        }
        name += c;
        TokenEnd = ++pos;
    }
    pos = npos;
}

// Leaves Pos after the "=" when a value follows. NoValue is set for a name without one, and npos
// means that the tag, the text or Limit was reached. NoValue and npos can come together, as for
// the last name in "<input checked>".
void TXmlParser::ReadAttrName(size_t& pos, size_t limit, std::string& name, bool& noValue) {
    name.clear();
    noValue = false;
    TokenStart = TokenEnd = pos;
    TokenKind = tkAttrNoValue;
    bool stoppedHere = false;
    while (pos < Length) {
        const char c = Buffer[pos];
        if (IsBlank(c)) {
            if (pos >= limit) {
                pos = npos;
                break;
            }
            if (name.empty()) {
                TokenStart = TokenEnd = ++pos;
                continue;
            }
            size_t q = pos;
            while (q < Length && IsBlank(Buffer[q])) ++q;
            if (q >= Length) {
                pos = npos;
                break;
            }
            // For "name =" the span runs up to the "=", blanks included, while Name holds the word
            // alone.
            if (Buffer[q] == '=') {
                TokenEnd = q;
                pos = q >= limit ? npos : q + 1;
                stoppedHere = true;
                break;
            }
            noValue = true;
            pos = q;
            // A bracket after the blanks ends the tag, unless it opens a server block, which the
            // next read skips.
            if (Buffer[q] == '>' || (Buffer[q] == '<' && !IsServerChar(q + 1))) pos = npos;
            stoppedHere = true;
            break;
        }
        if (c == '"' || c == '\'') {
            // Quoted text where a name should be is skipped, along with what was read before it.
            name.clear();
            size_t q = pos + 1;
            if (!SkipQuoted(q, c)) {
                pos = npos;
                break;
            }
            pos = q + 1;
            TokenStart = TokenEnd = pos;
            continue;
        }
        if (c == '<' && IsServerChar(pos + 1)) {
            size_t q = pos + 2;
            const int r = SkipServerBlock(q, Buffer[pos + 1]);
            name.clear();
            if (r < 0) {
                pos = npos;
                break;
            }
            // With 1, Q is on the block's ">" and has to be passed; with 0 it is on a bracket that
            // still needs to be read.
            pos = r > 0 ? q + 1 : q;
            TokenStart = TokenEnd = pos;
            continue;
        }
        if (c == '<' || c == '>') {
            noValue = !name.empty();
            pos = npos;
            break;
        }
        if (c == '=') {
            pos = pos >= limit ? npos : pos + 1;
            stoppedHere = true;
            break;
        }
        // The slash of "/>" is stepped over, so it does not end up in the name.
        if (c == '/' && pos + 1 < Length && Buffer[pos + 1] == '>') {
            ++pos;
            continue;
        }
        name += c;
        TokenEnd = ++pos;
    }
    if (!stoppedHere && pos != npos && pos >= Length) pos = npos;
    if (pos != npos && pos >= limit) pos = npos;
    // Copied now, since ReadAttrValue sets TokenStart and TokenEnd anew.
    AttrNameStart = TokenStart;
    AttrNameEnd = TokenEnd;
}

// Takes a quoted string, a bare word, a text in braces or a server block. The span includes the
// quotes and braces but Value does not: for "<a b="c">" the value is "c" and the span 5..8.
void TXmlParser::ReadAttrValue(size_t& pos, size_t limit, std::string& value) {
    value.clear();
    TokenStart = TokenEnd = pos;
    TokenKind = tkAttrValue;
    int depth = 0;
    bool any = false;  // value characters were read
    while (pos < Length) {
        const char c = Buffer[pos];
        if (IsBlank(c)) {
            // Blanks inside braces do not end the value and are not stored: "{a b}" gives "ab",
            // with a span over the five bytes.
            if (depth > 0) {
                TokenEnd = ++pos;
                continue;
            }
            if (pos >= limit) {
                pos = npos;
                break;
            }
            if (!any) {
                TokenStart = TokenEnd = ++pos;
                continue;
            }
            break;
        }
        if (c == '"' || c == '\'') {
            size_t q = pos + 1;
            if (!SkipQuoted(q, c)) {
                // An unclosed quote runs to the end of the text.
                std::string rest;
                CopyText(pos + 1, Length, rest);
                value += rest;
                TokenEnd = Length;
                pos = npos;
                break;
            }
            std::string quoted;
            CopyText(pos + 1, q, quoted);
            if (depth > 0)
                value += quoted;
            else
                value = quoted;
            any = true;
            TokenEnd = pos = q + 1;
            // Outside braces a closing quote ends the value, so what follows is read as the next
            // attribute.
            if (depth == 0) break;
            continue;
        }
        if (c == '{') {
            ++depth;
            any = true;
            TokenEnd = ++pos;
            continue;
        }
        if (c == '}') {
            // A "}" without a partner must not take DEPTH below 0, as DEPTH == 0 is the test for
            // plain text.
            if (depth > 0) --depth;
            TokenEnd = ++pos;
            continue;
        }
        // Inside braces "=", "<" and ">" are ordinary value characters.
        if (depth == 0) {
            if (c == '=' && !any) {
                TokenStart = TokenEnd = ++pos;
                continue;
            }
            if (c == '<' && IsServerChar(pos + 1)) {
                // A block after a bare value is left for the next read; a block in place of a
                // value gives this fixed text instead of its code.
                if (any) break;
                value = "ServerSide Script";
                any = true;
                size_t q = pos + 2;
                const int r = SkipServerBlock(q, Buffer[pos + 1]);
                if (r < 0) {
                    pos = npos;
                    break;
                }
                TokenEnd = pos = r > 0 ? q + 1 : q;
                break;
            }
            if (c == '>' || c == '<') {
                pos = npos;
                break;
            }
        }
        if (c == '/' && pos + 1 < Length && Buffer[pos + 1] == '>') {
            ++pos;
            continue;
        }
        value += c;
        any = true;
        TokenEnd = ++pos;
    }
    if (pos != npos && (pos >= limit || pos >= Length)) pos = npos;
}

// P starts behind the opening quote and ends on the closing one. On failure it does not move.
bool TXmlParser::SkipQuoted(size_t& p, char quote) const {
    if (p >= Length) return false;
    const void* q = std::memchr(Buffer + p, quote, Length - p);
    if (!q) return false;
    p = static_cast<size_t>(static_cast<const char*>(q) - Buffer);
    return true;
}

// Gives 1 with P on the ">" of the closing pair, 0 with P on a lone "<" or ">", and -1 when the
// text runs out. The pair is tested first, so its own ">" is not taken for a lone one.
int TXmlParser::SkipServerBlock(size_t& p, char ch) const {
    while (p < Length) {
        const char c = Buffer[p];
        if (c == ch && p + 1 < Length && Buffer[p + 1] == '>') {
            ++p;
            return 1;
        }
        if (c == '<' || c == '>') return 0;
        ++p;
    }
    return -1;
}

// Gives 1 with P on the ">", 0 with P on a "<" that starts another tag first, and -1 when the text
// ends or a quote stays open. Brackets in quotes and server blocks do not count.
int TXmlParser::FindTagEnd(size_t& p) {
    char last = 0;
    while (p < Length) {
        const char c = Buffer[p];
        if (c == '"' || c == '\'') {
            size_t q = p + 1;
            if (!SkipQuoted(q, c)) return -1;
            p = q + 1;
            // The quote becomes the last character, so in "<a href="x/">" the slash within the
            // value does not close the tag.
            last = c;
            continue;
        }
        if (c == '<') {
            if (!IsServerChar(p + 1)) return 0;
            size_t q = p + 2;
            const int r = SkipServerBlock(q, Buffer[p + 1]);
            if (r < 0) return -1;
            p = r > 0 ? q + 1 : q;
            continue;
        }
        if (c == '>') {
            if (last == '/') TagClosed = true;
            return 1;
        }
        if (static_cast<unsigned char>(c) > ' ') last = c;
        ++p;
    }
    return -1;
}

// P is the byte before the content. Empty content raises no event but still counts as found; false
// means that Close is missing or the handler stopped the scan.
bool TXmlParser::ReadUntil(size_t& p, uint8_t kind, bool skipClose, std::string_view close) {
    const size_t start = p + 1;
    if (start > Length) return false;
    const size_t at = std::string_view(Buffer, Length).find(close, start);
    if (at == npos) return false;
    TokenStart = start;
    TokenEnd = p = at;
    if (skipClose) p += close.size();
    TokenKind = kind;
    if (TokenStart < TokenEnd) Event();
    return !Stopped();
}

bool TXmlParser::ReadUntilCloseTag(size_t& p, uint8_t kind, bool skipClose, std::string_view close) {
    const size_t start = p + 1;
    if (start > Length) return false;
    const std::string_view text(Buffer, Length);
    size_t at = start;
    while (true) {
        at = text.find("</", at);
        if (at == npos) return false;
        const size_t name = at + 2;
        if (Length - name >= close.size() && SameText(text.substr(name, close.size()), close)) {
            const size_t after = name + close.size();
            // The name must end there ("</scripts>" is no match).
            if (after >= Length || IsBlank(text[after]) || text[after] == '>' || text[after] == '/') break;
        }
        // Goes on behind this "</", so a closing tag of another name inside the content is passed
        // over.
        at = name;
    }
    TokenStart = start;
    TokenEnd = p = at;
    if (skipClose) {
        const size_t gt = text.find('>', at);
        TokenEnd = p = gt == npos ? Length : gt + 1;
    }
    TokenKind = kind;
    if (TokenStart < at) {
        const size_t end = TokenEnd;
        // The handler gets the content without the closing tag; afterwards TokenEnd goes back to
        // where the reader stopped.
        TokenEnd = at;
        Event();
        TokenEnd = end;
    }
    return !Stopped();
}

// ---- the scan -------------------------------------------------------------------------------

int TXmlParser::ParseSpecialTag(size_t& p) {
    // The result steers Parse: 1 means P is on the tag's ">" and the tag is read normally, 0 means
    // the scan goes on at P, and a negative one ends it. An unclosed comment or CDATA section
    // therefore ends the scan.
    if (FirstChar == '!') {
        if (At(p, "!--")) {
            SetTagName("!--");
            TagClosed = true;
            // Moves P from the "!" to the second "-", since ReadUntil starts one byte later.
            p += 2;
            const bool found = ReadUntil(p, tkComment, true, "-->");
            return found ? 0 : -1;
        }
        if (At(p, "![CDATA[")) {
            SetTagName("![CDATA]");
            TagClosed = true;
            p += 7;
            const bool found = ReadUntil(p, tkCData, true, "]]>");
            return found ? 0 : -1;
        }
    }
    return FindTagEnd(p);
}

// Runs when the name is known and before its event. True makes Parse leave the tag at once, with
// no event and no attributes.
bool TXmlParser::AfterTagName() { return false; }

// True tells Parse that Pos has been dealt with and that the tag must stay off the stack.
bool TXmlParser::IsRawTextTag() { return false; }

void TXmlParser::UpdateTagStack() {
    if (!KeepTagStack) return;
    if (!UpperTagName.empty() && UpperTagName[0] == '/') {
        FFramed.assign(1, '\1');
        FFramed.append(UpperTagName, 1);
        FFramed += '\1';
        // The closest entry of that name goes together with the ones above it: with "UL" and "LI"
        // open, "/UL" empties the stack. A closing tag without a partner changes nothing.
        for (int i = TagStackCount - 1; i >= 0; --i)
            if (TagStack->Get(i) == FFramed) {
                TagStackCount = i;
                break;
            }
        return;
    }
    if (TagClosed) return;
    FFramed.assign(1, '\1');
    FFramed += UpperTagName;
    FFramed += '\1';
    if (TagStackCount < TagStack->Count())
        TagStack->Put(TagStackCount, FFramed);
    else
        TagStack->Add(FFramed);
    ++TagStackCount;
}

// Runs before the value is read, so names and records stay in step, and Parse fills the value in
// through AttrValues.back().
void TXmlParser::AddAttribute() {
    const size_t index = AttrValues.size();
    AttrNames->AddObject(AttrName, IndexObject(index));
    TAttrValueRec& rec = AttrValues.emplace_back();
    rec.NameStart = AttrNameStart;
    rec.NameEnd = AttrNameEnd;
}

void TXmlParser::Parse() {
    // Held for the whole scan, so a change of document type in the meantime does not mix two sets
    // of lists.
    FTagLists = CurrentHtmlTagLists();
    Reset();
    ParseState = TScanState::BeforeFirst;
    Event();
    ParseState = TScanState::Scanning;
    Pos = 0;
    const std::string_view text(Buffer, Length);
    std::string name;
    while (Pos < Length) {
        ClearAttributes();
        if (Stopped()) break;
        const size_t lt = text.find('<', Pos);
        if (lt == npos) break;
        TagStart = lt;
        FirstChar = lt + 1 < Length ? Buffer[lt + 1] : 0;
        size_t p = lt + 1;
        TagClosed = false;
        const int special = ParseSpecialTag(p);
        if (special < 0) break;
        if (special == 0) {
            // P is the next place to scan: behind a block that was read whole, or on the "<" that
            // cut this tag off.
            Pos = p > lt ? p : lt + 1;
            continue;
        }
        if (FirstChar == '!' || FirstChar == '?' || (p > 0 && (Buffer[p - 1] == '/' || Buffer[p - 1] == '?')))
            TagClosed = true;
        TagEnd = p + 1;
        // Back to the start of the tag. The search above showed that it ends; this second pass
        // reads the pieces.
        Pos = lt + 1;
        ReadTagName(Pos, Length, name);
        SetTagName(name);
        // The readers return npos at the end of the tag; TokenEnd puts the scan back behind the
        // last piece read.
        if (Pos == npos) Pos = TokenEnd;
        // "<" followed by a blank or a bracket is no tag and raises no event.
        if (TagName.empty()) {
            TokenKind = tkNothing;
            if (Pos <= lt) Pos = lt + 1;
            continue;
        }
        if (AfterTagName()) continue;
        if (Stopped()) break;
        Event();
        if (Stopped()) break;
        // Attributes.
        bool stop = false;
        while (TokenStart < Length) {
            const size_t before = Pos;
            AttrValue.clear();
            bool noValue = false;
            ReadAttrName(Pos, Length, AttrName, noValue);
            AddAttribute();
            if (noValue) {
                TokenKind = tkAttrNoValue;
                Event();
                if (Stopped()) {
                    stop = true;
                    break;
                }
                if (Pos != npos) continue;
            }
            if (Pos == npos) {
                Pos = TokenEnd;
                break;
            }
            if (AttrName.empty()) {
                if (Pos <= before) Pos = before + 1;
                continue;
            }
            ReadAttrValue(Pos, Length, AttrValue);
            TAttrValueRec& rec = AttrValues.back();
            rec.Value = AttrValue;
            rec.ValueStart = TokenStart;
            rec.ValueEnd = TokenEnd;
            // An empty value, as in b="", raises no event here; its record is there when the tag
            // is complete.
            if (!AttrValue.empty()) {
                Event();
                if (Stopped()) {
                    stop = true;
                    break;
                }
            }
            if (Pos == npos) {
                Pos = TokenEnd;
                break;
            }
            // Without this step a read that did not move Pos would be repeated for ever.
            if (AttrValue.empty() || Pos <= before) Pos = std::max(Pos, before) + 1;
        }
        if (stop) break;
        // A tag always moves the scan past its "<".
        if (Pos <= lt) Pos = lt + 1;
        TokenKind = tkTagComplete;
        // Sorted before the event, so a handler looks names up through Find. The next
        // ClearAttributes undoes it.
        SortAttrNames();
        if (Stopped()) break;
        Event();
        // Comes after the tag's own event, so the handler hears of the tag before its raw content.
        if (IsRawTextTag()) continue;
        if (Stopped()) break;
        UpdateTagStack();
    }
    // The breaks out of the loop land here too, so a stopped scan also ends as AfterLast and lets
    // go of its lists.
    ParseState = TScanState::AfterLast;
    Event();
    FTagLists.reset();
}

// ---- positional questions -------------------------------------------------------------------

bool TXmlParser::ParseTagAt(std::string_view buf, size_t pos) {
    Reset();
    if (buf.empty() || pos > buf.size()) return false;
    // Between the "/" and ">" of "/>" there is no word to report: TokenKind tells the case and the
    // result is false.
    if (pos < buf.size() && buf[pos] == '>' && pos > 0 && buf[pos - 1] == '/') {
        TokenKind = tkSlashClose;
        return false;
    }
    SetBuffer(buf);
    FTagLists = CurrentHtmlTagLists();
    TokenStart = TokenEnd = pos;
    size_t lt = npos;
    for (size_t i = pos; i > 0; --i) {
        const char c = buf[i - 1];
        // A ">" met first puts the position in the text between tags, which is a valid answer:
        // true, with tkNothing.
        if (c == '>') {
            TokenKind = tkNothing;
            FTagLists.reset();
            return true;
        }
        if (c == '<') {
            lt = i - 1;
            break;
        }
    }
    if (lt == npos) {
        FTagLists.reset();
        return false;
    }
    TagStart = lt;
    FirstChar = lt + 1 < Length ? Buffer[lt + 1] : 0;
    {
        FSilent = true;
        size_t p = lt + 1;
        const int r = ParseSpecialTag(p);
        FSilent = false;
        // TagEnd equal to TagStart marks a tag with no ">" of its own found.
        TagEnd = r > 0 ? p + 1 : TagStart;
    }
    std::string name;
    Pos = lt + 1;
    ReadTagName(Pos, pos, name);
    SetTagName(name);
    if (Pos != npos) {
        while (TokenStart < Length) {
            const size_t before = Pos;
            AttrValue.clear();
            bool noValue = false;
            ReadAttrName(Pos, pos, AttrName, noValue);
            AddAttribute();
            // The reader that meets the position returns npos, and its TokenKind and span are the
            // answer. In "<a b="c">" at 6 the name read ends at 5, then the value read passes 6
            // and leaves tkAttrValue with 5..8.
            if (Pos == npos) break;
            if (noValue) continue;
            if (AttrName.empty()) {
                if (Pos <= before) Pos = before + 1;
                continue;
            }
            ReadAttrValue(Pos, pos, AttrValue);
            TAttrValueRec& rec = AttrValues.back();
            rec.Value = AttrValue;
            rec.ValueStart = TokenStart;
            rec.ValueEnd = TokenEnd;
            if (Pos == npos) break;
            if (AttrValue.empty() || Pos <= before) Pos = std::max(Pos, before) + 1;
        }
    }
    // The list holds the attributes up to the position; those after it have not been read.
    SortAttrNames();
    FTagLists.reset();
    return true;
}

void TXmlParser::ReadTagNameAt(size_t& pos, std::string_view buf, std::string& name, size_t limit) {
    // The parser goes on pointing at Buf, so Buf has to outlive later reads through it.
    SetBuffer(buf);
    ReadTagName(pos, limit, name);
    SetTagName(name);
}

void TXmlParser::ReadAttrValueAt(size_t& pos, std::string_view buf, std::string& value, size_t limit) {
    SetBuffer(buf);
    ReadAttrValue(pos, limit, value);
    AttrValue = value;
}

void TXmlParser::GetTagAtPos(std::string_view buf, size_t pos, std::string& name, bool restore) {
    name.clear();
    if (pos == 0 || pos > buf.size()) return;
    SetBuffer(buf);
    SaveState();
    auto lists = CurrentHtmlTagLists();
    size_t i = pos;
    // Back to the nearest ">".
    while (i > 0 && buf[i - 1] != '>') --i;
    if (i == 0) {
        if (restore) RestoreState();
        return;
    }
    // Closing tags seen on the way back that still wait for their opening tag. In
    // "<ul><li>a</li>x" from the end, "/li" waits, "<li>" uses it up, and "<ul>" is left as the
    // answer.
    TStringListUTF8 pending;
    enum { LookEnd, InComment, LookStart } mode = LookEnd;
    std::string tag;
    std::string upper;
    // I is one past the byte examined.
    for (; i > 0; --i) {
        const size_t at = i - 1;
        const char c = buf[at];
        if (mode == LookEnd) {
            if (c != '>') continue;
            // A tag ending in "/>" holds no content, so its start is not looked for.
            if (at > 0 && buf[at - 1] == '/') continue;
            if (at >= 2 && buf[at - 1] == '-' && buf[at - 2] == '-') {
                mode = InComment;
                continue;
            }
            mode = LookStart;
        } else if (mode == InComment) {
            if (c == '<' && buf.substr(at, 4) == "<!--") mode = LookEnd;
        } else if ((c == '"' || c == '\'') && at > 0) {
            // A quoted attribute value may hold "<": back to its opening quote after "=".
            const size_t open = buf.rfind(c, at - 1);
            if (open == std::string_view::npos) continue;
            size_t q = open;
            while (q > 0 && (unsigned char)buf[q - 1] <= ' ') --q;
            // The loop still takes one off I, so the next byte looked at is the one before the
            // opening quote.
            if (q > 0 && buf[q - 1] == '=') i = open + 1;
        } else if (c == '<') {
            mode = LookEnd;
            size_t p = at + 1;
            ReadTagName(p, Length, tag);
            if (tag.empty() || tag[0] == '#') continue;
            if (tag[0] == '/') {
                pending.Add(tag.substr(1));
                continue;
            }
            if (tag[0] == '!') {
                if (SameText(tag, "!DOCTYPE")) {
                    name = tag;
                    break;
                }
                continue;
            }
            ToUpperTagName(tag, upper);
            // Void tags have no closing tag, so one would wrongly pass for an element that is
            // still open.
            if (lists->IsVoid(upper)) continue;
            // The whole list is searched, not just its latest entry, so tags closed in crossed
            // order still find their partners.
            const int k = pending.IndexOf(tag);
            if (k >= 0) {
                pending.Delete(k);
                continue;
            }
            name = tag;
            break;
        }
    }
    // ReadTagName has overwritten TokenKind and the span on the way; without Restore they describe
    // the last tag read.
    if (restore) RestoreState();
}

}  // namespace orvik
