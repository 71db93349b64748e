// Expression paths.
#include "codemodel/resolver/expression_paths.h"

#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/resolver/resolver_state.h"
#include "foundation/text/strings.h"

#include <memory>

namespace orvik {

using namespace resolver;

namespace {

// Turns expression texts into member-access paths and resolves one segment of such a path to an
// item. ParseExpressionPath scans the text once and hands finished segments to TPathScanner, which
// stores them in the context's path. ResolveExpression picks or parses a path, evaluates the
// segments before the wanted one and looks that segment's name up in the result, then puts the
// context's position, locate record and path back. ResolveItemDeclaredType binds a name by walking
// outwards through the enclosing scopes. The remaining functions cut words, tokens and brackets
// out of plain strings; bytes up to the space character count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimRightText(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return s.substr(0, e);
}

// Zero matches no set: the scanner's lastNonBlank is zero until a character has been seen.
bool OneOf(char c, const char* set) { return c != 0 && std::string_view(set).find(c) != std::string_view::npos; }

// The scan state of one expression; segments are added to Path as they end.
struct TPathScanner {
    const std::string& Text;
    TLangsPathInfo& Path;
    bool NoBrackets;
    size_t SegStart = 0;
    // -1 means that neither a bracket nor a dot has ended the name yet, which differs from a name
    // of length 0.
    long NameLen = -1;
    // Offsets into Text of the bracket's contents: ArgStart is just after the opener and ArgEnd at
    // the closer, so f(x) gives 2 and 3.
    long ArgStart = -1, ArgEnd = -1;
    char Bracket = 0;

    // NameLen must be set before the call; pos is the index of the dot that ended the segment, or
    // the text's length. In a.b(x) the first call stores a, the second b with bracket '(' and
    // argument x.
    bool AddSegment(size_t pos) {
        if (Bracket) {
            Path.HasBrackets = true;
            if (NoBrackets) return false;
        }
        std::string name = Text.substr(SegStart, size_t(NameLen));
        // an embedded reference at the start keeps its marker
        name = !name.empty() && name[0] == RefMarker ? TrimRightText(name) : Trim(name);
        // Catches a..b, a leading dot and a trailing dot, which leave an empty stretch where a
        // name belongs.
        if (name.empty()) return false;
        std::string args;
        if (Bracket && ArgStart >= 0) {
            long end = ArgEnd >= ArgStart ? ArgEnd : long(Text.size());
            args = Trim(std::string_view(Text).substr(size_t(ArgStart), size_t(end - ArgStart)));
        }
        ArgStart = ArgEnd = -1;
        int index = Path.InsertSegment(name, args, -1, Bracket);
        if (!args.empty()) {
            // The contents 'x, y' give argument 0 as x and argument 1 as y. The piece after the
            // last comma is stored even when it is empty, while empty brackets skip the loop and
            // store no argument.
            int arg = 0;
            size_t from = 0;
            while (true) {
                size_t comma = args.find(',', from);
                std::string part = Trim(std::string_view(args).substr(from, comma == std::string::npos
                                                                                 ? std::string::npos
                                                                                 : comma - from));
                Path.SetSegmentArg(index, arg++, part, 0, 0, 0, nullptr, 0);
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
        }
        // The next segment starts after the dot with no name end and no bracket; a Bracket left
        // standing would mark a plain name as a call or index.
        NameLen = -1;
        Bracket = 0;
        SegStart = pos + 1;
        return true;
    }
};

}  // namespace

bool ParseExpressionPath(const std::string& text, TLangsItemInfo& ii, bool noBrackets) {
    if (text.empty() || !ii.Path) return false;
    TLangsPathInfo& path = *ii.Path;
    // Old segments go before the scan and new ones are stored as they end, so a false answer can
    // leave the first part of the text in the path: 'a.b c' fails with a already stored.
    path.ClearSegments();
    path.Text = text;
    const std::string& delims = ii.Opts->Delimiters;
    TPathScanner scan{text, path, noBrackets};
    long depth = 0;
    size_t skip = 0;
    char lastNonBlank = 0;
    bool blankSeen = false;
    char opener = 0;  // the outermost open bracket; inner ones are only counted
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (skip > 0) {
            --skip;
            continue;
        }
        if (c == RefMarker) {
            if (i + 2 >= n) return false;
            // The byte two places after the marker is a length. With 4 there, skip becomes 6 and
            // scanning goes on at i + 7, so dots, brackets and blanks inside the reference are not
            // taken as syntax.
            skip = size_t(static_cast<unsigned char>(text[i + 2])) + 2;
            continue;
        }
        if (!IsBlank(c)) {
            // Blanks are judged by the characters on both sides of them. 'a .b', 'a. b' and 'a
            // (x)' pass; 'a b' and 'a [0]' fail, and so does a blank before the first name.
            if (blankSeen) {
                if (lastNonBlank == '.') {
                    if (OneOf(c, ".()[]")) return false;
                } else {
                    if (c != '.' && c != '(') return false;
                    if (c == '.' && (lastNonBlank == '(' || lastNonBlank == '[')) return false;
                    if (c == '(' && OneOf(lastNonBlank, ".()[]")) return false;
                }
                blankSeen = false;
            }
            lastNonBlank = c;
        } else {
            // Blanks inside brackets belong to the argument text and are not checked.
            if (depth == 0) blankSeen = true;
            continue;
        }
        if (c == '(' || c == '[') {
            // A second bracket group in the same segment overwrites these values: b(x)[0] ends
            // with the name b(x), the bracket '[' and the argument 0.
            if (depth == 0) {
                scan.Bracket = c;
                scan.NameLen = long(i - scan.SegStart);
                opener = c;
                scan.ArgStart = long(i + 1);
            }
            ++depth;
        } else if (c == ')' || c == ']') {
            if (--depth < 0) return false;
            if (depth == 0) {
                // The closer that returns to depth 0 has to match the outermost opener, so f(a]
                // fails here.
                if ((c == ')' && opener != '(') || (c == ']' && opener != '[')) return false;
                scan.ArgEnd = long(i);
            }
        } else if (c == '.') {
            // A dot inside brackets is part of an argument, so f(a.b).c has two segments, f and c.
            if (depth > 0) continue;
            if (scan.NameLen < 0) scan.NameLen = long(i - scan.SegStart);
            if (!scan.AddSegment(i)) return false;
        } else if (depth == 0 && delims.find(c) != std::string::npos) {
            // A language delimiter outside brackets means the text is more than one path; inside
            // brackets the same character passes.
            return false;
        }
    }
    if (depth > 0) return false;
    // No dot ends the last segment, so its length is set here unless a bracket has set it. After a
    // trailing dot it is 0 and AddSegment fails.
    if (scan.NameLen < 0) scan.NameLen = long(n - std::min(n, scan.SegStart));
    if (scan.SegStart > n) return false;
    return scan.AddSegment(n);
}

namespace {

// The work of ResolveExpression; Used is the locate record it filled.
bool ResolveExpressionBody(const std::string& text, TLangsItemInfo& ii, int32_t fileIndex, int32_t pos,
                           int32_t segmentIndex, TLangsLocateRec* locateRec, uint32_t flags,
                           TLangsLocateRec*& used) {
    // A lookup nested in another one (ResolveDepth above 0) takes its own path, so that the outer
    // one's segments survive. If both reFreshPath and reNoFreshPath are given, reFreshPath wins.
    bool fresh = (flags & reFreshPath) || (!(flags & reNoFreshPath) && ii.ResolveDepth > 0);
    bool parse = fresh || !(flags & reUsePath);
    // When the context's own path is reused the text is not read, so it may be empty.
    if (parse && text.empty()) return false;
    TLangsPathInfo* callerPath = ii.Path;
    if (!callerPath) return false;
    int32_t callerIndex = callerPath->Index;
    // Declared before cleanup and so destroyed after it: PopPath takes the path off the context
    // while the object still exists.
    std::unique_ptr<TLangsPathInfo> freshPath;
    bool answer = false;
    // clean-up in the order the callers rely on: position, locate record, path, index
    struct TCleanup {
        TLangsItemInfo& Info;
        TLangsPathInfo* CallerPath;
        int32_t CallerIndex;
        // Fresh, Swapped and Moved record which changes were made to the context, so an early
        // return undoes just those.
        bool Fresh = false;
        TLangsLocateRec* SavedLocate = nullptr;
        bool Swapped = false;
        bool Moved = false;
        int32_t SavedPos = 0;
        ~TCleanup() {
            if (Moved) Info.MoveTo(SavedPos);
            if (Swapped) Info.CurLocate = SavedLocate;
            if (Fresh) Info.PopPath();
            CallerPath->Index = CallerIndex;
        }
    } cleanup{ii, callerPath, callerIndex};
    if (fresh) {
        freshPath = std::make_unique<TLangsPathInfo>();
        ii.PushPath(freshPath.get());
        cleanup.Fresh = true;
    }
    TLangsPathInfo& path = *ii.Path;
    if (locateRec) {
        cleanup.SavedLocate = ii.CurLocate;
        ii.CurLocate = locateRec;
        cleanup.Swapped = true;
    }
    TLangsLocateRec& loc = *ii.CurLocate;
    // The record outlives the clean-up, so the caller can still test Rec after the context has its
    // own record back.
    used = &loc;
    path.Index = segmentIndex;
    ClearLangsLocateRec(loc);
    path.Clear(parse);
    path.Flags = flags;
    if (parse) {
        if (!ParseExpressionPath(text, ii, false)) return answer;
    } else if (path.SegmentCount() == 0) {
        return answer;
    }
    if (pos != -2) {
        cleanup.SavedPos = ii.CaretPos;
        cleanup.Moved = true;
        ii.MoveTo(pos);
    }
    loc.Scope = fileIndex;
    // An index outside the path selects the last segment: 5 on a path of two segments becomes 1.
    if (path.Index < 0 || path.Index >= path.SegmentCount()) path.Index = path.LastIndex();
    int32_t i = path.Index;
    std::string name;
    path.GetSegmentName(i, name);
    // Read before the evaluation below, which runs with the path's index on the preceding segment.
    uint8_t bracket = uint8_t(path.GetSegmentBracket(i));
    // Called again after EvaluatePath, which is given the same path and locate record, so that the
    // member lookup sees the caller's flags.
    auto copyFlags = [&] {
        path.ExprFlag = (flags & rePathFlag) ? 1 : 0;
        loc.ExprFlag = (flags & reLocateFlag) ? 1 : 0;
    };
    copyFlags();
    // For a.b(x) with segment 1, the path up to a is evaluated first, then b is looked up with
    // bracket '(' in what that located. With a TypeIndex of -1 the owner is searched by
    // LocateName; any other value sends the name to the type library.
    if (i > 0) {
        path.Index = i - 1;
        TValueGuard<int32_t> target(path.TargetIndex);
        path.TargetIndex = i - 1;
        if (EvaluatePath(ii, flags)) {
            copyFlags();
            loc.Mode = bracket;
            loc.Text = name;
            answer = loc.TypeIndex == -1 ? LocateName(ii, name, false) : LookupTypeLibMember(ii, loc.TypeName, name);
        }
    } else {
        loc.Mode = bracket;
        answer = ResolveNameAt(name, ii, fileIndex, -2);
    }
    return answer;
}

}  // namespace

bool ResolveExpression(const std::string& text, TLangsItemInfo& ii, int32_t fileIndex, int32_t pos,
                       int32_t segmentIndex, TLangsLocateRec* locateRec, uint32_t flags) {
    // Stays null when the body gives up before it has chosen a record; the answer is false then.
    TLangsLocateRec* used = nullptr;
    bool answer = ResolveExpressionBody(text, ii, fileIndex, pos, segmentIndex, locateRec, flags, used);
    // a positive answer without a located item counts only when the caller asked for that
    if (answer && used && !used->Rec && !(flags & reKeepAnswer)) answer = false;
    return answer;
}

// Starts at the scope that encloses the item's parent and moves outwards until the name is found.
// An item without a parent is left unbound.
void ResolveItemDeclaredType(TLangsItemInfo& ii, int32_t itemIndex) {
    IPtr<ILangsFileItems> items = ii.FileItems;
    TLangsVarInfRec* rec;
    if (!items || !items->TryGetItem(itemIndex, rec)) return;
    std::string name = rec->Name;
    TLangsVarInfRec* parent;
    if (rec->ParentIndex < 0 || !items->TryGetItem(rec->ParentIndex, parent)) return;
    int32_t scope = parent->ParentIndex;
    for (int tried = 0;;) {
        // scope -1 is the file's own top level, searched before the other files
        if (FindNameInFileScope(name, 0, scope, true, ii)) {
            SetItemDefinition(*rec, 2, ii.CurLocate->ItemIndex, false, std::string());
            return;
        }
        if (scope < 0) {
            // This file has no match, so the lookup goes on from file index 1. The definition gets
            // item index -1, because a hit there has no index in this store.
            if (ResolveNameAt(name, ii, 1, -2)) SetItemDefinition(*rec, 2, -1, false, std::string());
            return;
        }
        // Ends the walk after 102 scopes, so a parent chain that loops cannot keep it running.
        if (++tried >= 102) return;
        TLangsVarInfRec* enclosing;
        if (!items->TryGetItem(scope, enclosing)) return;
        scope = enclosing->ParentIndex;
    }
}

// The text 'a, b;;c' with the delimiters ',' and ';' gives a, b and c: runs of delimiters make no
// empty words.
void SplitWords(const std::string& text, std::vector<std::string>& list, const std::string& delims) {
    list.clear();
    std::string word;
    for (char c : text) {
        if (!IsBlank(c) && delims.find(c) == std::string::npos) {
            word += c;
        } else if (!word.empty()) {
            list.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) list.push_back(word);
}

// The first ')' ends the text even when another '(' stands before it, so 'f(a(b)c)' gives '(a(b)'.
// 'f()' answers true with args empty. args is cleared before text is read, so the two must be
// different strings.
bool GetParenthesizedText(const std::string& text, std::string& args) {
    args.clear();
    size_t open = text.find('(');
    if (open == std::string::npos) return false;
    size_t close = text.find(')', open + 1);
    if (close == std::string::npos) return false;
    std::string inner = text.substr(open + 1, close - open - 1);
    if (!inner.empty()) args = "(" + inner + ")";
    return true;
}

// With count 3 and ',' in chars, 'ab  ,c' becomes 'c' and pos grows by 5. A count beyond the end
// empties s, but pos still grows by the full count. False means that nothing is left.
bool AdvanceText(std::string& s, int32_t count, int32_t& pos, const std::string& chars) {
    if (count > 0) s.erase(0, std::min(s.size(), size_t(count)));
    pos += count;
    size_t drop = 0;
    while (drop < s.size() && (IsBlank(s[drop]) || chars.find(s[drop]) != std::string::npos)) ++drop;
    s.erase(0, drop);
    pos += int32_t(drop);
    return !s.empty();
}

// With ',' as delimiter, ' a, b' gives the token a. With skipAfter the rest is 'b' and pos grows
// by 4; without it the rest is ', b' and pos grows by 2. If s holds no token, s and pos stay
// unchanged.
bool TakeNextToken(std::string& s, int32_t& pos, std::string& token, bool skipAfter, const std::string& delims) {
    token.clear();
    auto isDelim = [&](char c) { return IsBlank(c) || delims.find(c) != std::string::npos; };
    size_t start = 0;
    while (start < s.size() && isDelim(s[start])) ++start;
    if (start >= s.size()) return false;
    size_t end = start;
    while (end < s.size() && !isDelim(s[end])) ++end;
    token = s.substr(start, end - start);
    size_t cut = end;
    while (cut < s.size() && (IsBlank(s[cut]) || (skipAfter && delims.find(s[cut]) != std::string::npos))) ++cut;
    s.erase(0, cut);
    pos += int32_t(cut);
    return true;
}

// Strips runs of either quote character without matching them in pairs, so a text of quotes alone
// gives an empty string. The result is built before it is assigned, so s and result may be the
// same string.
void TrimQuotes(const std::string& s, std::string& result) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == '"' || s[b] == '\'')) ++b;
    while (e > b && (s[e - 1] == '"' || s[e - 1] == '\'')) --e;
    result = s.substr(b, e - b);
}

}  // namespace orvik
