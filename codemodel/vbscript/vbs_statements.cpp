// The VBScript statement reader and caret reader.
#include "codemodel/vbscript/vbs_statements.h"

#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"

#include <algorithm>
#include <vector>

namespace orvik {

namespace {

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsBlank(char c) { return U(c) <= ' '; }
inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The length of the line break that starts at I (CR LF and LF CR count as one), 0 when none.
int32_t LineBreakAt(std::string_view s, int32_t i, int32_t len) {
    if (i >= len || !IsLineEnd(s[size_t(i)])) return 0;
    if (i + 1 < len && IsLineEnd(s[size_t(i + 1)]) && s[size_t(i + 1)] != s[size_t(i)]) return 2;
    return 1;
}

// What may stand before a '_' that continues a line: a blank or one of "&<=>".
inline bool IsContinuationLead(char c) {
    return (IsBlank(c) && !IsLineEnd(c)) || c == '&' || c == '<' || c == '=' || c == '>';
}

}  // namespace

bool GetVbsStatement(std::string_view text, TGetLangStringInfoRec& rec) {
    const int32_t start = std::max(rec.Pos, 0);
    const int32_t len = int32_t(std::min<size_t>(size_t(std::max(rec.Len, 0)), text.size()));
    if (len <= start) return false;
    if (rec.CaretPos < start) rec.CaretPos = start;
    ResetStatementRec(rec);
    rec.StartPos = rec.EndPos = start;

    bool inString = false, inComment = false, commentOnly = false;
    bool pending = false;     // a continuation mark waits for its line end
    int32_t pendingMark = -1; // where that mark stands
    bool significant = false; // a character above blank outside comments was read
    std::vector<int32_t> joinMarks;  // continuation marks that joined a line
    int32_t textEnd = len;           // where the statement's text stops (its terminator)
    int32_t next = len;              // where the next statement begins
    int32_t i = start;

    auto restartAfter = [&](int32_t terminatorEnd) {
        rec.StartPos = rec.EndPos = terminatorEnd;
        inString = inComment = commentOnly = pending = significant = false;
        joinMarks.clear();
    };

    while (i < len) {
        const char c = text[size_t(i)];
        if (inComment) {
            if (IsLineEnd(c)) {
                int32_t brk = LineBreakAt(text, i, len);
                if (rec.SkipEmpty && !significant) {
                    restartAfter(i + brk);
                    i += brk;
                    continue;
                }
                if (commentOnly) textEnd = rec.StartPos;
                next = i + brk;
                break;
            }
            ++i;
            continue;
        }
        if (inString) {
            if (c == '"') {
                inString = false;
                rec.EndPos = i + 1;
                ++i;
                continue;
            }
            if (!IsLineEnd(c)) {
                rec.EndPos = i + 1;
                ++i;
                continue;
            }
            // A string is never continued on the next line: the line end closes it and is read
            // as a line end.
            inString = false;
        }
        if (IsLineEnd(c) || c == ':') {
            int32_t brk = c == ':' ? 1 : LineBreakAt(text, i, len);
            if (c != ':' && pending) {
                joinMarks.push_back(pendingMark);
                pending = false;
                i += brk;
                continue;
            }
            pending = false;
            if (rec.SkipEmpty && !significant) {
                restartAfter(i + brk);
                i += brk;
                continue;
            }
            textEnd = i;
            next = i + brk;
            break;
        }
        if (c == '"') {
            inString = true;
            significant = true;
            pending = false;
            rec.EndPos = i + 1;
        } else if (c == '\'') {
            inComment = true;
            pending = false;
            if (!significant) {
                commentOnly = true;
                rec.StartPos = rec.EndPos = i + 1;
            }
            textEnd = i;
        } else if (c == '_' && i > start && (IsBlank(text[size_t(i - 1)]) || IsContinuationLead(text[size_t(i - 1)]))) {
            pending = true;
            pendingMark = i;
        } else if (U(c) > ' ') {
            pending = false;
            significant = true;
            rec.EndPos = i + 1;
        }
        ++i;
    }
    if (i >= len) {
        // The end of the range: the text runs to its last character.
        next = len;
        if (inComment) textEnd = commentOnly ? rec.StartPos : textEnd;
        else textEnd = len;
    }
    rec.Pos = next;
    rec.CurChar = next > 0 && next <= len ? text[size_t(next - 1)] : '\0';

    if (commentOnly || textEnd <= rec.StartPos) {
        rec.Text.clear();
        rec.TextLen = 0;
        return true;
    }
    rec.Text.assign(text.substr(size_t(rec.StartPos), size_t(textEnd - rec.StartPos)));
    rec.TextLen = int32_t(rec.Text.size());
    // Continuation marks become blanks: those that joined a line, and any '_' between a blank and
    // a line end.
    for (int32_t m : joinMarks)
        if (m >= rec.StartPos && m < textEnd) rec.Text[size_t(m - rec.StartPos)] = ' ';
    for (size_t k = 1; k + 1 < rec.Text.size(); ++k)
        if (rec.Text[k] == '_' && IsBlank(rec.Text[k - 1]) && IsLineEnd(rec.Text[k + 1])) rec.Text[k] = ' ';
    for (char& ch : rec.Text)
        if (U(ch) < '!') ch = ' ';
    size_t n = rec.Text.find_first_not_of(' ');
    if (n == std::string::npos) {
        rec.Text.clear();
        return true;
    }
    rec.Text.erase(0, n);
    rec.StartPos += int32_t(n);
    rec.CaretPos -= rec.StartPos;
    return true;
}

bool GetVbsCaretStatement(TLangsItemInfo& info) {
    TCaretSource source;
    if (!GetCaretSource(info, source)) return false;
    const std::string_view src = source.Text;
    const int32_t rangeStart = source.RangeStart, rangeEnd = source.RangeEnd;
    const int32_t from = std::clamp(source.Caret, rangeStart, rangeEnd);

    // Back to the start of the logical line: a line break after " _" joins the lines.
    int32_t lineStart = from;
    while (lineStart > rangeStart) {
        char c = src[size_t(lineStart - 1)];
        if (!IsLineEnd(c)) {
            --lineStart;
            continue;
        }
        int32_t brk = lineStart - 1;
        if (brk > rangeStart && IsLineEnd(src[size_t(brk - 1)]) && src[size_t(brk - 1)] != c) --brk;
        if (brk - 2 >= rangeStart && src[size_t(brk - 1)] == '_' && IsContinuationLead(src[size_t(brk - 2)])) {
            lineStart = brk - 1;
            continue;
        }
        break;
    }

    TGetLangStringInfoRec rec;
    rec.Pos = lineStart;
    rec.Len = rangeEnd;
    rec.SkipEmpty = false;
    for (;;) {
        const int32_t before = rec.Pos;
        rec.CaretPos = from;
        if (!GetVbsStatement(src, rec)) return false;
        if (!rec.Text.empty() && rec.StartPos > from) return false;
        // The statement reaches the caret up to its terminator, trailing blanks included.
        if (rec.EndPos >= from || (!rec.Text.empty() && rec.StartPos + int32_t(rec.Text.size()) >= from)) break;
        if (rec.Pos <= before) return false;
    }

    const bool result = SetCaretStatement(info, rec, std::clamp(rec.CaretPos, 0, int32_t(rec.Text.size())));
    if (rec.IsDirective) {
        info.Flags |= lifFileReference;
        info.DirectiveText = rec.Text;
        info.DirectiveStart = rec.StartPos;
        info.DirectiveEnd = rec.EndPos;
        int line = 0, col = 0;
        CharIndexToLineCol(src, line, col, 0, rec.StartPos);
        info.DirectiveLine = line;
        info.DirectiveCol = col;
    }
    return result;
}

}  // namespace orvik
