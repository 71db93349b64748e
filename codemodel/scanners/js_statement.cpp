// The JavaScript statement reader and the caret reader.
#include "codemodel/scanners/js_statement.h"

#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/bracket_matcher.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"

#include <algorithm>
#include <cstring>

namespace orvik {

namespace {

// Cuts JavaScript source into statements and finds the one that holds the caret.
// GetJsCaretStatement walks back from the caret to a likely start, then calls GetJsStatement
// forward, statement by statement, until one reaches the caret, and passes that record on to the
// item info. TJsStatementReader does a single statement: it moves an index through the source and
// appends to the record's text. Comments inside a statement become blanks of the same length, so
// that an offset in the text maps back to the source. The record carries the position from one
// call to the next.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsBlank(char c) { return U(c) <= ' '; }
inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The 1-based line and column of Index, counted over every byte before it: a zero byte is text
// here as it is to the reader. CR LF and LF CR are one line break.
void SourceLineCol(std::string_view text, int32_t index, int& line, int& col) {
    const size_t end = std::min(text.size(), size_t(std::max(index, 0)));
    size_t start = 0;
    line = 1;
    for (size_t i = 0; i < end; ++i) {
        char c = text[i];
        if (!IsLineEnd(c)) continue;
        if (i + 1 < end && IsLineEnd(text[i + 1]) && text[i + 1] != c) ++i;
        ++line;
        start = i + 1;
    }
    col = int(end - start) + 1;
}
inline bool IsQuote(char c) { return c == '"' || c == '\''; }
// Bytes from 0x80 up count as name characters, so a UTF-8 name is not split inside a character.
inline bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           U(c) >= 0x80;
}
// Letters, '$' and '_' (a word before a block's brace, as in "else {").
inline bool IsWordLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || U(c) >= 0x80;
}

// A break ends the statement only outside brackets and when neither neighbour is a character that
// carries an expression on. Between ")" and "." it goes on; between ")" and "x" it ends. A
// declaration also goes on at a comma, semicolon or closing brace.
bool StatementEndsAtLineBreak(char prev, char next, int depth, bool isVar) {
    if (depth > 0) return false;
    const char* continuation = isVar ? ",{;}=!+-/%*.&<>~|^?:" : "{=!+-/%*.&<>~|^?:";
    // strchr would find the terminating zero, so '\0', which At gives past the end, is ruled out
    // first.
    auto continues = [&](char c) { return c != '\0' && std::strchr(continuation, c) != nullptr; };
    return !continues(prev) && !continues(next);
}

// The reader of one statement; see GetJsStatement.
class TJsStatementReader {
public:
    // Keeps a view and a reference, so the source and the record must outlive the reader.
    TJsStatementReader(std::string_view src, TGetLangStringInfoRec& rec) : S(src), R(rec) {}
    bool Read();

private:
    std::string_view S;
    // Input and output at once: Read takes the position, length, caret and mode from it before
    // filling in the result.
    TGetLangStringInfoRec& R;
    int32_t Len = 0;
    // The next unread source byte; Finish hands it back as the place where the next read begins.
    int32_t I = 0;
    // The last character taken that is not blank. It tells a regular expression from a division
    // and decides whether a line break continues. The first value matches no continuation
    // character.
    char Prev = '\1';
    // Counts round and square brackets, not braces. It can fall below zero on an unmatched closing
    // bracket, hence the tests for <= 0.
    int Depth = 0;
    bool ReadThrough = false;
    // Set after a leading documentation comment; the next comment that follows some text then ends
    // the statement.
    bool BeganWithComment = false;
    bool KeywordChecked = false;
    // IsHeader marks if, for, else and try, which end at the bracket that closes their condition.
    bool IsImport = false, IsReturn = false, IsHeader = false;
    // Colons met before an assignment. With exactly one, a following '[' group is shortened to
    // "[]" and ends the statement.
    int Colons = 0;
    bool SawAssign = false;

    int32_t Room() const { return MaxStatementTextLen - int32_t(R.Text.size()); }
    char At(int32_t i) const { return i >= 0 && i < Len ? S[size_t(i)] : '\0'; }
    int32_t BlankRunEnd(int32_t i) const {
        while (i < Len && IsBlank(S[size_t(i)])) ++i;
        return i;
    }
    // Drops a character before the text has begun; the start moves along so that it still matches
    // the first character of the text.
    void SkipWhileEmpty() {
        ++I;
        R.StartPos = I;
    }
    // Appends the source bytes I..End (or as many as the limit allows) and moves I; false when cut short.
    bool PutSource(int32_t end) {
        int32_t n = std::min(end - I, Room());
        R.Text.append(S.substr(size_t(I), size_t(n)));
        I += n;
        return I == end;
    }
    bool PutBlanks(int32_t end) {
        if (end - I > Room()) return false;
        R.Text.append(size_t(end - I), ' ');
        I = end;
        return true;
    }
    // Result: 0 go on, 1 the statement ends.
    int CheckLeadingKeyword(char c);
    bool ReadDirectiveComment();
    int ReadComment();
    int ReadQuoted(char quote);
    int SkipBracketGroup(char openChar, bool addBlanks);
    void Finish();
};

// Looks at the first word once, when the first character that cannot belong to a name follows it.
// Besides 0 and 1 it returns 2 when it has already taken the blanks, so the caller must fetch a
// new character.
int TJsStatementReader::CheckLeadingKeyword(char c) {
    KeywordChecked = true;
    const std::string& w = R.Text;
    bool blank = IsBlank(c);
    if (w == "if" && blank) {
        int32_t r = BlankRunEnd(I);
        if (At(r) == '(') {
            R.IsIf = true;
            IsHeader = true;
        }
        if (!PutBlanks(r)) return 1;
        return 2;  // blanks taken
    }
    if (w == "try" && (blank || c == '{')) R.IsTry = IsHeader = true;
    else if (w == "for" && (blank || c == '(')) R.IsFor = IsHeader = true;
    else if (w == "else" && (blank || c == '{')) R.IsElse = IsHeader = true;
    else if ((w == "var" || w == "const") && blank) {
        R.IsVar = true;
        // Taking the whole run here keeps a line break after the keyword from being tested as the
        // end of the statement.
        return PutBlanks(BlankRunEnd(I)) ? 2 : 1;
    } else if ((w == "import" || w == "export") && blank) {
        IsImport = true;
        return PutBlanks(BlankRunEnd(I)) ? 2 : 1;
    } else if (w == "case" && blank) R.IsCase = true;
    else if (w == "return") IsReturn = true;
    return 0;
}

// A "///" or "//@" comment at the start of a statement; I stands at its "//". Always ends the statement.
bool TJsStatementReader::ReadDirectiveComment() {
    int32_t bodyPos = I + 2;
    int32_t end = bodyPos;
    while (end < Len && !IsLineEnd(S[size_t(end)])) ++end;
    I = end;
    std::string_view body = S.substr(size_t(bodyPos), size_t(end - bodyPos));
    while (!body.empty() && IsBlank(body.front())) {
        body.remove_prefix(1);
        ++bodyPos;
    }
    // Unless it is a reference, the comment's text is the statement's text as it stands.
    auto keepAsText = [&] {
        R.StartPos = bodyPos;
        R.Text = std::string(body.substr(0, size_t(std::max<int32_t>(0, MaxStatementTextLen))));
    };
    if (StartsWithIgnoreCase("@require ", body)) {
        // 8 is the length of "@require" without its blank, so the list begins with that blank and
        // offsets in it count from there.
        int32_t listPos = bodyPos + 8;
        std::string_view list = body.substr(8);
        // Only the element that holds the caret stays; the ones before it become blanks.
        size_t elemStart = 0;
        for (;;) {
            size_t comma = list.find(',', elemStart);
            bool last = comma == std::string_view::npos;
            // A caret at the comma still belongs to the element before it.
            if (last || R.CaretPos <= listPos + int32_t(comma)) {
                std::string_view elem = list.substr(elemStart, last ? std::string_view::npos : comma - elemStart);
                if (!last)
                    while (!elem.empty() && IsBlank(elem.back())) elem.remove_suffix(1);
                // For the list " a.js, b.js" with the caret in the second name, the comma is at 5
                // and elemStart is 6: six blanks and then " b.js", so the name keeps its offset of
                // 7.
                R.Text.assign(elemStart, ' ');
                R.Text += elem;
                break;
            }
            elemStart = comma + 1;
        }
        if (int32_t(R.Text.size()) > MaxStatementTextLen) R.Text.resize(size_t(MaxStatementTextLen));
        R.StartPos = listPos;
        R.IsDirective = true;
        return true;
    }
    if (!body.empty() && body.front() == '/') {
        std::string_view rest = body.substr(1);
        int32_t restPos = bodyPos + 1;
        auto skipBlanks = [&] {
            while (!rest.empty() && IsBlank(rest.front())) {
                rest.remove_prefix(1);
                ++restPos;
            }
        };
        skipBlanks();
        if (StartsWithIgnoreCase("<reference ", rest)) {
            rest.remove_prefix(11);
            restPos += 11;
            skipBlanks();
            size_t eq = rest.find('=');
            // Only the first attribute is looked at, and its name must match in lower case.
            std::string name = Trim(rest.substr(0, eq));
            if (eq != std::string_view::npos && (name == "types" || name == "path")) {
                R.IsTypesRef = name == "types";
                R.IsDirective = true;
                rest.remove_prefix(eq + 1);
                restPos += int32_t(eq + 1);
                skipBlanks();
                if (!rest.empty() && IsQuote(rest.front())) {
                    char q = rest.front();
                    rest.remove_prefix(1);
                    ++restPos;
                    // An unclosed quote keeps the rest of the line. For path="lib/a.js" the text
                    // is lib/a.js and StartPos is at its first letter.
                    rest = rest.substr(0, rest.find(q));
                }
                R.StartPos = restPos;
                R.Text = std::string(rest);
                return true;
            }
        }
    }
    keepAsText();
    return true;
}

// A comment inside the statement, or one that starts it. 0 go on, 1 the statement ends.
int TJsStatementReader::ReadComment() {
    bool line = At(I + 1) == '/';
    int32_t end;
    if (line) {
        end = I + 2;
        while (end < Len && !IsLineEnd(S[size_t(end)])) ++end;
    } else {
        size_t close = S.substr(0, size_t(Len)).find("*/", size_t(I + 2));
        end = close == std::string_view::npos ? Len : int32_t(close) + 2;
    }
    if (R.Text.empty()) {
        // A statement of its own; as blanks it would be cut off again, so it only moves the start.
        I = end;
        R.StartPos = end;
        return 1;
    }
    if (!PutBlanks(end)) return 1;
    return BeganWithComment ? 1 : 0;
}

// A string or regular-expression literal from I (its opening character). 0 go on, 1 the statement ends.
int TJsStatementReader::ReadQuoted(char quote) {
    int32_t first = I + 1;
    int32_t j = first;
    bool closed = false;
    while (j < Len) {
        char d = S[size_t(j)];
        if (d == '\\') {
            // An escape covers the next character, or both characters of a CR LF, so a continued
            // line does not end the literal.
            j += (At(j + 1) == '\r' && At(j + 2) == '\n') ? 3 : 2;
            continue;
        }
        if (d == quote) {
            closed = true;
            break;
        }
        if (IsLineEnd(d)) break;
        ++j;
    }
    // A backslash as the last byte steps past the end.
    if (j > Len) j = Len;
    int32_t after = closed ? j + 1 : j;
    // In an import or export, the string with the caret becomes the whole statement. In import a
    // from "b.js" the name starts at 15 and the closing quote is at 19, so a caret from 15 to 20
    // gives the text b.js with StartPos 15.
    if (IsImport && quote != '/' && R.CaretPos >= first && R.CaretPos <= after) {
        R.Text = std::string(S.substr(size_t(first), size_t(j - first)));
        if (int32_t(R.Text.size()) > MaxStatementTextLen) R.Text.resize(size_t(MaxStatementTextLen));
        R.StartPos = first;
        R.IsDirective = true;
        R.InModuleString = true;
        I = after;
        return 1;
    }
    bool whole = PutSource(after);
    // Finds the last character copied that is not blank, normally the closing quote, for the tests
    // that depend on Prev.
    for (int32_t k = I - 1; k >= first - 1; --k)
        if (!IsBlank(S[size_t(k)])) {
            Prev = S[size_t(k)];
            break;
        }
    return whole ? 0 : 1;
}

// Skips a bracket group that closes before the caret. 0 skipped, 1 not skipped (caret inside,
// or the group does not close within the statement's limit).
int TJsStatementReader::SkipBracketGroup(char openChar, bool addBlanks) {
    // The caret bounds the search, so a group that holds it counts as not closed and is left for
    // the caller to handle.
    int32_t limit = std::min({Len, R.CaretPos, I + Room()});
    int32_t p = I;
    if (!FindClosingBracket(p, S.data(), limit, false, openChar)) return 1;
    if (addBlanks) {
        int32_t r = BlankRunEnd(p);
        if (!PutBlanks(r)) return 1;
    } else {
        I = p;
    }
    return 0;
}

void TJsStatementReader::Finish() {
    R.Pos = I;
    if (int32_t(R.Text.size()) > MaxStatementTextLen) R.Text.resize(size_t(MaxStatementTextLen));
    R.TextLen = int32_t(R.Text.size());
    // Taken before leading blanks are cut below, so it still marks the end in the source after
    // StartPos moves.
    R.EndPos = R.StartPos + R.TextLen;
    if (R.Text.empty()) return;
    // From here the caret is an offset into the text, negative when the statement starts after it.
    // With an empty text it stays a source position, as the return above comes first.
    R.CaretPos -= R.StartPos;
    // Replaced one for one, so tabs, line breaks and zero bytes keep their offsets.
    for (char& ch : R.Text)
        if (U(ch) < '!') ch = ' ';
    size_t n = R.Text.find_first_not_of(' ');
    if (n == std::string::npos) n = R.Text.size();
    R.Text.erase(0, n);
    R.StartPos += int32_t(n);
    R.CaretPos -= int32_t(n);
}

// False only when nothing is left to read. True can come with an empty text, for instance after a
// lone comment, and the caller then reads on from Pos.
bool TJsStatementReader::Read() {
    int32_t start = std::max(R.Pos, 0);
    Len = std::min<int32_t>(R.Len, int32_t(S.size()));
    if (Len <= start) return false;
    if (R.CaretPos < start) R.CaretPos = start;
    // Read before the record is reset, like the start and length above.
    ReadThrough = R.ReadThrough;
    ResetStatementRec(R);
    R.StartPos = R.EndPos = start;
    I = start;
    while (I < Len && int32_t(R.Text.size()) < MaxStatementTextLen) {
        char c = S[size_t(I)];
        char next = At(I + 1);
        R.CurChar = c;
        std::string& text = R.Text;

        if (c == '/' && (next == '/' || next == '*')) {
            if (text.empty()) {
                char third = At(I + 2);
                if (next == '/' && (third == '/' || third == '@')) {
                    ReadDirectiveComment();
                    break;
                }
                if (next == '*' && third == '*' && At(I + 3) != '/') {
                    size_t close = S.substr(0, size_t(Len)).find("*/", size_t(I + 3));
                    if (close != std::string_view::npos) {
                        R.HasDoc = true;
                        R.DocStart = I + 3;
                        R.DocLen = int32_t(close) - R.DocStart;
                        I = int32_t(close) + 2;
                        R.StartPos = I;
                        text.clear();
                        // DocStart and DocLen are set before this call, which gets only the source
                        // and the record.
                        ParseInlineDoc(S, R);
                        BeganWithComment = true;
                        // The comment is not text: the statement after it is read in the same call
                        // and so carries the documentation.
                        continue;
                    }
                }
            }
            if (ReadComment()) break;
            continue;
        }

        if (!KeywordChecked && !text.empty() && !IsNameChar(c)) {
            int k = CheckLeadingKeyword(c);
            if (k == 1) break;
            if (k == 2) continue;
        }

        if (IsBlank(c)) {
            int32_t r = BlankRunEnd(I);
            if (text.empty()) {
                I = r;
                R.StartPos = r;
                continue;
            }
            // Line breaks do not end an import or export; they are copied and turned into blanks
            // at the end.
            if (IsImport) {
                if (!PutSource(r)) break;
                continue;
            }
            // A closing brace counts as a continuation in a declaration, so without this test the
            // declaration would swallow the code after its last block. A comma or colon next still
            // carries it on.
            if (R.IsVar && Depth <= 0 && text.back() == '}' && At(r) != ',' && At(r) != ':') break;
            if (IsLineEnd(c) && StatementEndsAtLineBreak(Prev, At(r), Depth, R.IsVar)) break;
            if (!PutBlanks(r)) break;
            continue;
        }

        if (IsQuote(c) && Prev != '/') {
            if (ReadQuoted(c)) break;
            continue;
        }
        // Must follow the comment test, since "//" would otherwise be taken as an empty regular
        // expression.
        if (c == '/' && IsRegExpLead(Prev)) {
            if (ReadQuoted('/')) break;
            continue;
        }

        switch (c) {
            case '(':
            case '[':
                if (text.empty()) {
                    SkipWhileEmpty();
                    continue;
                }
                // "x: [1, 2]" with the caret after it gives "x: []". With the caret inside the
                // brackets the statement ends as "x: ", before the bracket.
                if (c == '[' && Colons == 1) {
                    if (SkipBracketGroup('[', false) == 0) text += "[]";
                    goto done;
                }
                ++Depth;
                break;
            case ')':
            case ']':
                if (text.empty()) {
                    SkipWhileEmpty();
                    continue;
                }
                --Depth;
                text += c;
                Prev = c;
                ++I;
                // "if (a) b()" ends after "if (a)"; the next read takes "b()".
                if (IsHeader && Depth <= 0) goto done;
                continue;
            case ',':
                if (text.empty()) {
                    SkipWhileEmpty();
                    continue;
                }
                // The comma is passed but not put in the text. In declarations and imports it
                // separates names and is kept.
                if (Depth <= 0 && !R.IsVar && !IsImport) {
                    ++I;
                    goto done;
                }
                break;
            case ';':
            case '{':
            case '}':
                if (text.empty()) {
                    ++I;
                    R.StartPos = I;
                    // An opening brace with no text before it ends the read with an empty text,
                    // while a stray semicolon or closing brace is just skipped.
                    if (c == '{') goto done;
                    continue;
                }
                if (c == '{' && IsImport) {
                    if (SkipBracketGroup('{', true) == 0) continue;
                    // The caret is inside the group: its content is read as usual. The brace is
                    // written as a blank so that offsets still map to the source.
                    text += ' ';
                    ++I;
                    continue;
                }
                if (c == ';' && IsImport) {
                    ++I;
                    goto done;
                }
                // In read-through mode semicolons and braces stay in the text; otherwise they end
                // the statement and are passed over without being added.
                if (!ReadThrough) {
                    ++I;
                    goto done;
                }
                break;
            case ':':
                // "case 1: f()" gives "case 1", and the next read starts after the colon.
                if (R.IsCase) {
                    ++I;
                    goto done;
                }
                if ((Depth <= 0 || IsReturn) && !SawAssign) ++Colons;
                break;
            case '=':
                // Only a '=' with no '=' beside it counts. In "a = b ? c : [1]" the colon is then
                // not counted, so the bracket is read as usual.
                if (next != '=' && At(I - 1) != '=') SawAssign = true;
                break;
            default:
                break;
        }
        text += c;
        Prev = c;
        ++I;
    }
done:
    Finish();
    return true;
}

}  // namespace

// Calling again with the same record reads the next statement, but CaretPos must be set anew, as
// it comes back relative to the text.
bool GetJsStatement(std::string_view text, TGetLangStringInfoRec& rec) {
    TJsStatementReader reader(text, rec);
    return reader.Read();
}

// False when there is no source, the caret is in a block comment, no statement reaches the caret,
// or the one found starts after it.
bool GetJsCaretStatement(TLangsItemInfo& info) {
    TCaretSource source;
    if (!GetCaretSource(info, source)) return false;
    const std::string_view src = source.Text;
    const int32_t size = int32_t(std::min<size_t>(src.size(), size_t(INT32_MAX - 1)));
    const int32_t caret = source.Caret, rangeStart = source.RangeStart, rangeEnd = source.RangeEnd;

    // Backwards from the caret to where its statement begins.
    int32_t stmtStart = rangeStart;
    bool inString = false;
    char quote = '\0';  // '\0' inside a string: the first quote met opens it
    if (info.InString && !(caret < size && IsQuote(src[size_t(caret)]))) inString = true;
    int depth = 0;
    for (int32_t i = caret - 1; i >= rangeStart; --i) {
        char c = src[size_t(i)];
        char before = i > rangeStart ? src[size_t(i - 1)] : '\0';
        if (inString) {
            if (IsQuote(c) && (quote == '\0' || c == quote) && before != '\\') {
                inString = false;
            } else if (IsLineEnd(c)) {
                // Going backwards, a line break leaves the string unless the line above ends with
                // a backslash; the CR of a CR LF is stepped over to look for it.
                int32_t k = i - 1;
                if (c == '\n' && before == '\r') --k;
                if (k < rangeStart || src[size_t(k)] != '\\') inString = false;
            }
            continue;
        }
        if (IsQuote(c)) {
            inString = true;
            quote = c;
        } else if (c == ')') {
            // Backwards a closing bracket comes first, so semicolons and braces inside a closed
            // pair, as in "for (a; b)", do not end the search.
            ++depth;
        } else if (c == '(') {
            if (depth > 0) --depth;
        } else if (c == '*' && before == '/') {
            // A closed comment would have been met at its end first, so a bare opening means that
            // the caret is inside.
            return false;  // the caret stands in a block comment
        } else if (c == '/' && before == '*') {
            stmtStart = i + 1;
            break;
        } else if (depth == 0 && c == ';') {
            stmtStart = i + 1;
            break;
        } else if (depth == 0 && c == '{') {
            // Text begun before this brace could not reach the caret within the length limit, so
            // the statement starts right after it.
            if (caret - i > MaxStatementTextLen) {
                stmtStart = i + 1;
                break;
            }
            int32_t k = i - 1;
            while (k >= rangeStart && IsBlank(src[size_t(k)])) --k;
            char p = k >= rangeStart ? src[size_t(k)] : '\0';
            if (p != '\0' && IsWordLetter(p)) {
                int32_t w = k;
                while (w > rangeStart && IsWordLetter(src[size_t(w - 1)])) --w;
                // For "else {" the start is the word itself. In "x.foo {" the word follows a dot
                // and not a blank, so the start is after the brace.
                stmtStart = (w == rangeStart || IsBlank(src[size_t(w - 1)])) ? w : i + 1;
                break;
            }
            // After one of these characters the brace opens a value within an expression, as in "a
            // = {b: ", so the search goes on to the left.
            if (p != '\0' && std::strchr("(,:=[", p)) continue;
            stmtStart = i + 1;
            break;
        }
    }

    // Forwards, statement by statement, to the one that reaches the caret.
    TGetLangStringInfoRec rec;
    rec.Pos = stmtStart;
    rec.Len = rangeEnd;
    // A caret standing on a quote is moved past it, so that a caret just before an opening quote
    // counts as inside the string.
    const int32_t caretIn = caret + ((caret < size && IsQuote(src[size_t(caret)])) ? 1 : 0);
    rec.CaretPos = caretIn;
    rec.Options = gsoKeepVarGroups;
    rec.ReadThrough = true;
    const bool preset = !info.CaretLineText.empty();
    for (;;) {
        int32_t from = rec.Pos;
        if (!GetJsStatement(src, rec)) return false;
        // With caret line text already present the statement must end beyond the caret; otherwise
        // ending exactly at it is enough.
        if (preset ? rec.EndPos > caret : rec.EndPos >= caret) break;
        // Without progress the loop would never end.
        if (rec.Pos <= from) return false;
        rec.CaretPos = caretIn;
    }

    if (rec.CaretPos < 0) return false;  // the statement starts after the caret
    // Kept until the end, so the directive fields below are filled whatever the result is.
    const bool result = SetCaretStatement(info, rec, rec.CaretPos);
    if (rec.IsDirective) {
        info.Flags |= lifFileReference;
        if (rec.InModuleString) info.Flags |= lifModuleString;
        if (rec.IsTypesRef) info.Flags |= lifTypesReference;
        info.LineText = TrimRight(info.LineText);
        // The element of a comma-separated text that holds the caret.
        std::string_view t = info.LineText;
        // Steps back over commas until one lies before the caret. In "a,b,c" with CaretCol 2, the
        // comma at 3 is dropped and the one at 1 stays, giving "b". The view points into LineText,
        // which must not change meanwhile.
        size_t comma = t.rfind(',');
        while (comma != std::string_view::npos && info.CaretCol <= int32_t(comma)) {
            t = t.substr(0, comma);
            comma = t.rfind(',');
        }
        size_t elem = comma == std::string_view::npos ? 0 : comma + 1;
        while (elem < t.size() && IsBlank(t[elem])) ++elem;
        info.DirectiveText = std::string(t.substr(elem));
        info.DirectiveStart = info.LineStart + int32_t(elem);
        // Without a comma before the caret the end is that of the statement; otherwise it follows
        // from the element's own length.
        info.DirectiveEnd = comma == std::string_view::npos ? rec.EndPos
                                                            : info.DirectiveStart + int32_t(info.DirectiveText.size());
        int line = 0, col = 0;
        SourceLineCol(src, info.DirectiveStart, line, col);
        info.DirectiveLine = line;
        info.DirectiveCol = col;
    }
    return result;
}

}  // namespace orvik
