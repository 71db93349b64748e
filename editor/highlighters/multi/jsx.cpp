/*
 * Switches between a script highlighter and an HTML highlighter along a line, so that elements,
 * the braced expressions inside them and comments are each read by the right one. The hook
 * CheckSchemeChange looks at the last token and the next characters and names the scheme to enter
 * or leave. What it must remember between tokens, such as the element's name and the open braces,
 * is kept in the range's State. Push sets that state aside for a nested scheme and Pop brings it
 * back, so markup and expressions can nest to any depth and go on over line ends.
 */
#include "editor/highlighters/multi/jsx.h"
#include "platform/synedit/fast_cast.h"

#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "foundation/threads/waits.h"

#include <cstring>

namespace orvik {

namespace {

// Folds ASCII letters only; bytes from 128 up must match exactly. CompareNoCase folds the same
// way, so the two agree on which names are equal.
bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Where one name is the start of the other, the shorter comes first: "ab" against "abc" gives -1,
// and "AB" against "ab" gives 0.
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The order itself has no meaning, but it must be consistent and give 0 just for interchangeable
// states. The numbers are compared first because they are cheaper than the names.
int CompareStates(const TSynJsxState& a, const TSynJsxState& b) {
    if (a.LastTokenKind != b.LastTokenKind) return a.LastTokenKind < b.LastTokenKind ? -1 : 1;
    if (a.LastChar != b.LastChar) return a.LastChar < b.LastChar ? -1 : 1;
    if (a.SameNameDepth != b.SameNameDepth) return a.SameNameDepth < b.SameNameDepth ? -1 : 1;
    if (a.BraceDepth != b.BraceDepth) return a.BraceDepth < b.BraceDepth ? -1 : 1;
    if (int c = CompareNoCase(a.ElementName, b.ElementName)) return c;
    return CompareNoCase(a.LastTagName, b.LastTagName);
}

// States that compare equal must hash equal. "Div" and "div" are equal names, so hashing their
// characters as written would break that, while their length, 3, is the same.
std::size_t HashState(const TSynJsxState& s) {
    // Names compare without case: their lengths only.
    std::size_t h = std::size_t(s.LastTokenKind) * 31 + s.LastChar;
    h = h * 31 + std::size_t(s.SameNameDepth);
    h = h * 31 + std::size_t(s.BraceDepth);
    h = h * 31 + s.ElementName.size();
    return h * 31 + s.LastTagName.size();
}

// Component names that HTML does not know open and close elements just as known tags do, so both
// kinds count.
bool IsTagKind(int kind) { return kind == TSynHTMLSyn::tkKnownTag || kind == TSynHTMLSyn::tkUnknownTag; }

}  // namespace

// TSynJsxRange ------------------------------------------------------------------------------

std::unique_ptr<TSynCustomHighlighterRange> TSynJsxRange::Clone() const {
    auto r = std::make_unique<TSynJsxRange>();
    r->Assign(*this);
    return r;
}

// The cast is valid only between ranges of this class. All saved states take part as well as the
// current one: two ranges that differ only in an outer element's name would otherwise pass for the
// same and close the wrong element later.
[[gnu::hot]] int TSynJsxRange::CompareOwn(const TSynHighlighterMultiRange& other) const {
    int c = TSynHighlighterMultiRange::CompareOwn(other);
    if (c != 0 || this == &other) return c;
    const auto& o = static_cast<const TSynJsxRange&>(other);  // same class: checked by the callers
    if ((c = CompareStates(State, o.State))) return c;
    if (States.size() != o.States.size()) return States.size() < o.States.size() ? -1 : 1;
    for (std::size_t i = 0; i < States.size(); ++i)
        if ((c = CompareStates(States[i], o.States[i]))) return c;
    return 0;
}

[[gnu::hot]] void TSynJsxRange::Assign(const TSynCustomHighlighterRange& src) {
    TSynHighlighterMultiRange::Assign(src);
    if (auto* s = FastCast<const TSynJsxRange>(&src)) {
        // Most lines are plain script: no names and no saved states to copy.
        if (State.ElementName.empty() && State.LastTagName.empty() && s->State.ElementName.empty() &&
            s->State.LastTagName.empty()) {
            // With all four names empty, copying the numbers gives the same result as copying the
            // whole state. A field added to the state must be copied here too.
            State.SameNameDepth = s->State.SameNameDepth;
            State.BraceDepth = s->State.BraceDepth;
            State.LastTokenKind = s->State.LastTokenKind;
            State.LastChar = s->State.LastChar;
        } else {
            State = s->State;
        }
        if (!States.empty() || !s->States.empty()) States = s->States;
    }
}

void TSynJsxRange::Clear() {
    TSynHighlighterMultiRange::Clear();
    State = {};
    States.clear();
}

std::size_t TSynJsxRange::Hash() const {
    std::size_t h = TSynHighlighterMultiRange::Hash() ^ (HashState(State) * 0x9e3779b1u);
    for (const auto& s : States) h = h * 131 + HashState(s);
    return h;
}

// Keeps States in step with the base stack, one saved state per pushed value. The scheme being
// entered starts from a blank state, so a nested element's name and depths cannot mix with those
// of the outer one.
void TSynJsxRange::Push(std::uintptr_t value) {
    TSynHighlighterMultiRange::Push(value);
    States.push_back(State);
    State = {};
}

std::uintptr_t TSynJsxRange::Pop() {
    const std::uintptr_t v = TSynHighlighterMultiRange::Pop();
    // With nothing saved, the state falls back to blank instead of reading an empty vector.
    if (States.empty()) {
        State = {};
    } else {
        State = States.back();
        States.pop_back();
    }
    return v;
}

// TSynJsxSyn --------------------------------------------------------------------------------

SYN_DEFINE_MULTI_CLASS(TSynJsxSyn, TSynMultiCommonSyn)

TSynJsxSyn::TSynJsxSyn() : TSynJsxSyn(!IsMainThread(false)) {}

TSynJsxSyn::TSynJsxSyn(bool ownInstances) : TSynJsxSyn(ownInstances, TSynJScriptSyn::StaticClass()) {}

// Takes the script class as a parameter because Build runs during construction, when a virtual
// call would not yet reach a derived class.
TSynJsxSyn::TSynJsxSyn(bool ownInstances, const TSynHighlighterClass& scriptClass)
    : TSynMultiCommonSyn(ownInstances) {
    Build(scriptClass);
}

// The callback given to the follower captures this object, so it is dropped before the members are
// destroyed.
TSynJsxSyn::~TSynJsxSyn() { FFollower.Follow(nullptr, nullptr); }

// One script highlighter serves as the default and for two schemes. Schemes() is indexed by the
// scheme constants, so the AddScheme calls must stay in the order of those constants.
void TSynJsxSyn::Build(const TSynHighlighterClass& scriptClass) {
    TSynCustomHighlighter* script = CreateSubHighlighter(scriptClass);
    auto* html = CreateSubHighlighter<TSynHTMLSyn>();
    SetDefaultHighlighter(script);
    AddScheme(html, "", "", false, false).SetSchemeName("Markup");
    AddScheme(script, "{", "}", true, true).SetSchemeName("Expression");
    AddScheme(script, "/*", "*/", true, false).SetSchemeName("Comment");
    FFollower.Follow(html, [this] { CopyMarkerAttributes(); });
}

void TSynJsxSyn::CopyMarkerAttributes() {
    TSynHTMLSyn* html = FFollower.Source();
    if (html && html->ValueAttri) Schemes()[scExpression].SetMarkerAttri(*html->ValueAttri);
}

// JsxRange() and CompareOwn count on this range class, so a derived highlighter that creates its
// own must derive it from TSynJsxRange.
std::unique_ptr<TSynCustomHighlighterRange> TSynJsxSyn::CreateRange() const { return std::make_unique<TSynJsxRange>(); }

// Both flags pass a finding from one hook step to the next on the same line; left set, they would
// count a brace or start a comment on the wrong line.
void TSynJsxSyn::SetLine(const std::string& line, int lineIndex) {
    FBraceAfterMarker = false;
    FCommentPending = false;
    TSynMultiCommonSyn::SetLine(line, lineIndex);
}

int TSynJsxSyn::FindBrace(int from, bool& comment) const {
    comment = false;
    for (int p = from;; ++p) {
        const unsigned char c = CharAt(p);
        if (c == '{') return p;
        if (c == '/' && CharAt(p + 1) == '*') {
            comment = true;
            return p;
        }
        if ((c < 32 && c != '\t') || c == '<') return -1;
    }
}

void TSynJsxSyn::LeaveMarkup(int& newScheme, int& flags, int& subLineEnd) {
    // A markup inside an expression returns to it; the outermost one to the script.
    newScheme = OwnRange()->Count() < 2 ? -1 : scExpression;
    flags |= msfLeave;
    // A brace right after it may end the expression: the hook must see it first.
    if (newScheme == scExpression && CharAt(ScanPos) == '}') subLineEnd = ScanPos - 1;
}

void TSynJsxSyn::BackToText(int& subLineEnd) {
    // Back in an element's text: the markup highlighter must stop before the next expression or
    // comment, so that its start is seen.
    if (SavedRangeKind(*this, HtmlHighlighter()) != long(TSynHTMLSyn::rkText)) return;
    bool comment = false;
    const int q = FindBrace(ScanPos, comment);
    if (q >= 0) subLineEnd = q - 1;
}

// Reads the character before scanPos, so callers must pass a position above 0. Spaces, comments
// and line ends keep LastChar: after "= " it is still '=', and after "a " it is still 0, which
// keeps the '<' of "a < b" in the script. An arrow, read as one token or as '=' and then '>', is
// recorded as '=', so markup may follow it.
[[gnu::always_inline]] inline void TSynJsxSyn::NoteToken(TSynJsxState& st, int scanPos, int tokenStart, int kind) const {
    if (kind == tkComment || kind == tkEol || kind == tkSpace) {
        st.LastTokenKind = tkSymbol;
    } else if (kind == tkSymbol) {
        const unsigned char before = (unsigned char)Line[scanPos - 1];
        const bool arrow = before == '>' && (st.LastChar == '=' ||
                                             (scanPos - 2 >= tokenStart && Line[scanPos - 2] == '='));
        st.LastChar = arrow ? '=' : before;
        st.LastTokenKind = tkSymbol;
    } else {
        st.LastTokenKind = kind;
        st.LastChar = 0;
    }
}

// Catches up on the tokens the script highlighter read alone during a run. For "x", space, "=",
// space the backward search stops at "=", and only "=" and the last space are noted. If no token
// qualifies, all of them are noted from the first.
[[gnu::hot]] void TSynJsxSyn::TakeRunTokens() {
    // A token that sets the whole state whatever came before it (not a space or comment, not a
    // '>' that may end an arrow) makes the tokens before it irrelevant: the notes start there.
    const int n = RunTokenCount();
    int from = 0;
    for (int i = n - 1; i >= 0; --i) {
        const TRunToken& t = RunToken(i);
        if (t.ScanPos <= 0 || t.Kind == tkComment || t.Kind == tkEol || t.Kind == tkSpace) continue;
        if (t.Kind == tkSymbol && Line[t.ScanPos - 1] == '>' &&
            !(t.ScanPos - 2 >= t.TokenStart && Line[t.ScanPos - 2] == '='))
            continue;
        from = i;
        break;
    }
    TSynJsxState& st = JsxRange().State;
    for (int i = from; i < n; ++i) {
        const TRunToken& t = RunToken(i);
        if (t.ScanPos > 0) NoteToken(st, t.ScanPos, t.TokenStart, t.Kind);
    }
    TSynMultiCommonSyn::TakeRunTokens();
}

[[gnu::always_inline]] inline void TSynJsxSyn::NoteScriptToken(TSynJsxState& st, int& newScheme) {
    // The script's last token decides whether a '<' starts markup; at the line start the kind
    // stored with the line above holds.
    // In the script and in expressions the highlighter in force is the script highlighter.
    TSynCustomHighlighter* script = CurrentHighlighter();
    if (ScanPos > 0 && script) {
        const TSynCommonFoldHighlighter* plain = PlainOf(script);
        NoteToken(st, ScanPos, TokenStart, plain ? plain->TokenKind : script->GetTokenKind());
    }
    if (ScanPos < LineLen && Line[ScanPos] == '<' && st.LastTokenKind == tkSymbol) {
        // After these characters an operand must follow, so '<' cannot be a comparison. The new
        // markup begins inside its start tag, which rfInTag records for MarkupStep.
        switch (st.LastChar) {
            case '(': case ',': case ':': case ';': case '=': case '?':
                newScheme = scMarkup;
                RangeFlags |= rfInTag;
                break;
            default: break;
        }
    }
}

[[gnu::hot]] void TSynJsxSyn::CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) {
    // The tokens of a finished run must be noted before anything below reads LastChar or
    // LastTokenKind.
    if (RunTokenCount() > 0) TakeRunTokens();
    // The usual step: a token of the script outside any markup.
    if (CurrentScheme() < 0 && !(flags & (msfAfterOpenMarker | msfAfterCloseMarker))) {
        NoteScriptToken(JsxRange().State, newScheme);
        if (newScheme < 0) {
            // Up to the next '<' no step can start markup: the script goes on alone, its tokens
            // noted afterwards.
            const int from = ScanPos + 1;
            // The search starts one past ScanPos because the character at ScanPos has just been
            // judged. In "let a = 1; f(<b>)" at position 0 it finds 13, and the hook is next
            // needed there.
            const void* lt = from < LineLen ? std::memchr(Line + from, '<', std::size_t(LineLen - from)) : nullptr;
            SetRunEnd(lt ? int(static_cast<const char*>(lt) - Line) : LineLen + 1, true);
        }
        return;
    }
    OtherStep(newScheme, flags, subLineEnd);
}

void TSynJsxSyn::OtherStep(int& newScheme, int& flags, int& subLineEnd) {
    switch (CurrentScheme()) {
        case scMarkup: MarkupStep(newScheme, flags, subLineEnd); return;
        case scComment: {
            if (flags & (msfAfterOpenMarker | msfAfterCloseMarker)) return;
            auto* script = FastCast<TSynCommonFoldHighlighter>(CurrentHighlighter());
            // While the script highlighter's range is still a block comment, the scheme stays,
            // also across lines. Once the comment has closed, the markup resumes.
            if (script && script->RangeKind == rkBlockComment) return;
            RepairSavedTagRange(*this, HtmlHighlighter());
            newScheme = scMarkup;
            flags |= msfLeave;
            BackToText(subLineEnd);
            return;
        }
        default: ScriptStep(newScheme, flags, subLineEnd); return;
    }
}

void TSynJsxSyn::ScriptStep(int& newScheme, int& flags, int& subLineEnd) {
    TSynJsxState& st = JsxRange().State;
    const bool afterMarker = flags & (msfAfterOpenMarker | msfAfterCloseMarker);
    const unsigned char c = CharAt(ScanPos);
    if (CurrentScheme() == scExpression) {
        // In "{{a: 1}}" MarkupStep saw the second brace right after the marker and left the flag.
        // Counting it here makes the depth 1, so the first '}' brings it to 0 and the second one
        // ends the expression.
        if (FBraceAfterMarker) {
            FBraceAfterMarker = false;
            ++st.BraceDepth;
        }
        // The expression's closing brace has just been read and the markup is about to resume, so
        // its next stretch of text must be limited now.
        if (newScheme == scMarkup && (flags & msfAfterCloseMarker)) {
            BackToText(subLineEnd);
            return;
        }
        if (!afterMarker) {
            if (c == '}') {
                if (st.BraceDepth > 0) {
                    --st.BraceDepth;
                } else {
                    // In <a b={x} c> the saved markup range still waits for the value of b. It has
                    // to be repaired before the scheme is left, or c would be read as that value.
                    RepairSavedTagRange(*this, HtmlHighlighter());
                    newScheme = scMarkup;
                    flags |= msfLeave;
                }
                return;
            }
            if (c == '{') {
                ++st.BraceDepth;
                return;
            }
        }
    }
    if (afterMarker) return;
    NoteScriptToken(st, newScheme);
}

void TSynJsxSyn::MarkupStep(int& newScheme, int& flags, int& subLineEnd) {
    TSynJsxState& st = JsxRange().State;
    TSynHTMLSyn* html = HtmlHighlighter();
    if (!html) return;
    const unsigned char c = CharAt(ScanPos);
    if (flags & (msfAfterOpenMarker | msfAfterCloseMarker)) {
        // A second brace right after the expression's open marker belongs to the expression.
        if ((flags & msfAfterOpenMarker) && c == '{') FBraceAfterMarker = true;
        return;
    }
    // The markup highlighter's last token (at the line start it belongs to another line).
    const bool fresh = ScanPos > 0 && CurrentHighlighter() == html;
    // Without a fresh markup token the kind is tkEol, so none of the tag tests below can match.
    const int kind = fresh ? html->GetTokenKind() : tkEol;
    bool closer = false;
    if (fresh && kind == tkSymbol) {
        const char* text = nullptr;
        int len = 0;
        html->GetTokenEx(text, len);
        closer = len == 1 && text[0] == '>';
    }
    const bool selfClosing = closer && TokenStart > 0 && Line[TokenStart - 1] == '/';
    // rfInTag covers the start tag of the element that opened this markup. Its name is kept to
    // recognise the end tag; for "<>" no name token comes and ElementName stays empty. A "/>" here
    // ends the whole markup at once.
    if (RangeFlags & rfInTag) {
        if (IsTagKind(kind)) {
            st.ElementName = html->GetToken();
        } else if (closer) {
            RangeFlags &= ~rfInTag;
            if (selfClosing) {
                LeaveMarkup(newScheme, flags, subLineEnd);
                return;
            }
        }
    } else if (fresh) {
        // A fragment ("<>" ... "</>") is an element without a name: its own "<>" and "</>" nest
        // and close it like any element's tags.
        const bool emptyStart = closer && TokenStart > 0 && Line[TokenStart - 1] == '<';
        const bool emptyEnd = selfClosing && TokenStart > 1 && Line[TokenStart - 2] == '<';
        // Elements of the element's own name opened and closed inside it.
        if (IsTagKind(kind)) {
            st.LastTagName = html->GetToken();
            // For <div><div></div></div> the inner start tag raises the depth to 1, the first end
            // tag lowers it to 0 and the second leaves the markup. End tag names are held with
            // their slash, as "/div", so they do not count as openings here.
            if (SameNoCase(st.LastTagName, st.ElementName)) ++st.SameNameDepth;
        } else if (closer && (emptyStart || emptyEnd)) {
            st.LastTagName.clear();
            if (st.ElementName.empty()) {
                if (emptyStart) {
                    ++st.SameNameDepth;
                } else if (st.SameNameDepth > 0) {
                    --st.SameNameDepth;
                } else {
                    LeaveMarkup(newScheme, flags, subLineEnd);
                    return;
                }
            }
        } else if (closer) {
            // The name is cleared at each '>' so that a later '>' cannot close the same tag twice.
            // An inner <div/> has already raised the depth by its name, so its "/>" takes that
            // back.
            const std::string last = st.LastTagName;
            st.LastTagName.clear();
            if (selfClosing) {
                if (SameNoCase(last, st.ElementName) && st.SameNameDepth > 0) --st.SameNameDepth;
            } else if (SameNoCase(last, "/" + st.ElementName)) {
                if (st.SameNameDepth > 0) {
                    --st.SameNameDepth;
                } else {
                    LeaveMarkup(newScheme, flags, subLineEnd);
                    return;
                }
            }
        }
    }
    if (FCommentPending || (c == '/' && CharAt(ScanPos + 1) == '*')) {
        FCommentPending = false;
        newScheme = scComment;
        return;
    }
    // Reached in tags as well as in text, so attribute values in braces and expressions between
    // elements start the same way.
    if (c == '{') {
        newScheme = scExpression;
        return;
    }
    // Element text: it ends before the next expression or comment.
    if ((RangeFlags & rfInTag) || html->RangeKind != TSynHTMLSyn::rkText) return;
    bool comment = false;
    const int q = FindBrace(ScanPos, comment);
    if (q <= ScanPos) return;
    if (SubLineDue()) GiveSubLine(html, ScanPos, INT_MAX);
    // The markup highlighter counts positions from the start of its own part of the line. With an
    // offset of 10, a ScanPos of 12 and a brace at 18, its token runs from 2 to 8.
    const int offset = std::max(TokenOffset(), 0);
    html->TokenStart = ScanPos - offset;
    html->ScanPos = q - offset;
    html->TokenKind = TSynHTMLSyn::tkText;
    html->RangeKind = TSynHTMLSyn::rkText;
    html->EntityIndex = -1;
    // The text token has been set up by hand up to the brace or comment, and this flag keeps it
    // from being scanned again. FCommentPending tells the next step which of the two it stopped
    // at.
    flags |= msfKeepHighlighter;
    FCommentPending = comment;
}

// TSynTsxSyn --------------------------------------------------------------------------------

SYN_DEFINE_MULTI_CLASS(TSynTsxSyn, TSynJsxSyn)

TSynTsxSyn::TSynTsxSyn() : TSynTsxSyn(!IsMainThread(false)) {}

// Differs from the JSX highlighter only in the script class; schemes, range and hook are shared.
TSynTsxSyn::TSynTsxSyn(bool ownInstances) : TSynJsxSyn(ownInstances, TSynTypeScriptSyn::StaticClass()) {}

}  // namespace orvik
