// The caret-context scanner.
#include "codemodel/scanners/caret_context.h"

#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"

#include <string>
#include <utility>
#include <vector>

namespace orvik {

namespace {

// Reads LineText from its start up to the caret and records in DefInfo what the caret stands in:
// the word, the dotted path before it, the open calls with their earlier arguments, the assignment
// target and the nested object literals. Run takes one character at a time; word characters
// collect in CurWord, and delimiters go to handlers that move CurWord into the path, the call
// stack or the argument list. A handled delimiter leaves TokenPending set, so the next character
// starts a fresh word. The word at the caret is read to its end, and the scan stops at the token
// after it.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

std::string IntsToText(const TIntArray& values) {
    std::string s;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(values[i]);
    }
    return s;
}

TIntArray TextToInts(const std::string& s) {
    TIntArray values;
    if (s.empty()) return values;
    for (const std::string& part : SplitToArray(s, ',', true))
        if (IsInteger(part)) values.push_back(std::stoi(part));
    return values;
}

void CopySegments(const TStringList& from, TStringList& to) {
    to.Clear();
    for (int i = 0; i < from.Count(); ++i) to.AddObject(from.Get(i), from.GetObject(i));
}

// The scan state; positions are counted from 1 here, as offsets after a character read, and
// written to the record 0-based.
class TCaretContextScanner {
public:
    TCaretContextScanner(TLangsItemInfo& info) : Info(info), D(info.DefInfo), Opts(info.Opts) {}
    void Run();

private:
    TLangsItemInfo& Info;
    TLangsDefInfoRec& D;
    TCustomLangOpts* Opts;

    std::string StmtText;
    int32_t StmtLen = 0, StmtPos = 0, Caret = 0;
    char Ch = '\1', PrevCh = '\1';
    // CurWord outlives D.Word: a blank or a new token empties D.Word, while CurWord can stay for
    // the next delimiter's handler, so in foo (x the bracket still finds foo.
    std::string CurWord, LastSegment, LeftName, LeftObject, StmtKeyword;
    bool InString = false;
    char Quote = '\0';
    bool TokenPending = false, CaretReached = false, AfterBlank = false, AtStatementStart = false;
    bool DotPending = true;
    // A dot lowers the count that the next token raises, so a dotted name does not look like
    // several words. In a.Foo x it is -1 at the dot, 0 at F and 1 at x, where ImplicitCalls goes
    // off.
    int32_t TokenCount = 0;
    bool ImplicitCalls = false;
    int32_t ParenDepth = 0, BracketDepth = 0, ObjParenDepth = 0, ObjBracketDepth = 0, BlockDepth = 0;
    std::vector<std::pair<int32_t, int32_t>> ObjectStack;

    char At(int32_t pos1) const { return pos1 >= 1 && pos1 <= StmtLen ? StmtText[size_t(pos1 - 1)] : '\0'; }
    char NextCh() const { return At(StmtPos + 1); }
    char NextNonBlank() const {
        // At gives '\0' past the end, which passes for a blank, so the loop needs its own check of
        // StmtLen.
        int32_t p = StmtPos + 1;
        while (p <= StmtLen && U(At(p)) <= ' ') ++p;
        return At(p);
    }
    // A word after a dot is a member name, so delete in a.delete is not taken as a keyword.
    bool KeywordTest(const std::string& word) const {
        return LastSegment.empty() && !word.empty() && Opts && Opts->IsKeyword(word);
    }
    std::string KeywordCase(const std::string& word) const {
        return Opts && !Opts->CaseSensitive ? UpperCaseUTF8(word) : word;
    }
    bool IsQuoteChar(char c) const {
        return c != '\0' && Opts && Opts->QuoteChars.find(c) != std::string::npos;
    }
    void TakeKeyword(const std::string& word) {
        D.Keyword = KeywordCase(word);
        if (StmtKeyword.empty()) StmtKeyword = D.Keyword;
    }
    bool SkipBlanks() {
        bool any = false;
        while (StmtPos < StmtLen && U(At(StmtPos + 1)) < 33) {
            ++StmtPos;
            any = true;
        }
        CaretReached = StmtPos - 1 >= Caret;
        return any;
    }
    void AppendToWord(char c) {
        CurWord += c;
        D.Word = CurWord;
        ++D.WordEnd;
    }
    void ClearPath() {
        D.ObjectName.clear();
        D.Segments.Clear();
        D.DotPositions.clear();
    }
    void PushCall();
    // Saves the outer object's bracket counts in slot ObjectDepth - 1 and starts the new object at
    // zero. BraceClose lowers ObjectDepth first and then reads that same slot.
    void PushObject() {
        ++D.ObjectDepth;
        if (ObjectStack.size() < size_t(D.ObjectDepth)) ObjectStack.resize(size_t(D.ObjectDepth));
        ObjectStack[size_t(D.ObjectDepth - 1)] = {ObjParenDepth, ObjBracketDepth};
        ObjParenDepth = ObjBracketDepth = 0;
    }
    // BraceClose lowers ObjectDepth beforehand. With the path a.b, leaving the third level gives
    // depth 2 and the path a; leaving the second gives depth 1 and an empty path.
    void ShortenPropertyPath() {
        if (D.ObjectDepth < 2) {
            D.PropertyPath.clear();
        } else {
            size_t dot = D.PropertyPath.rfind('.');
            D.PropertyPath.erase(dot == std::string::npos ? 0 : dot);
        }
    }

    void Blank();
    void Operator();
    void OpenBracket();
    void CloseBracket();
    void Comma();
    void Dot();
    void Assignment();
    void BraceOpen();
    void BraceClose();
    void Other();
};

// Saves the surrounding call's state for CloseBracket and starts the new group at argument 1.
// Entry 0 of the stack is a base that stands for no call, so a size of one means an outermost
// call, whose name is kept as a possible assignment target: b(1) = x assigns to b.
void TCaretContextScanner::PushCall() {
    if (D.CallStack.size() <= 1) {
        LeftName = CurWord;
        LeftObject = LastSegment;
    }
    TLangsParamsInf e;
    e.SegmentsText = D.Segments.GetCommaText();
    e.DotPositionsText = IntsToText(D.DotPositions);
    // The comma text carries the names alone, so segments with a bracket mark are listed by index
    // for CloseBracket to mark again.
    for (int i = 0; i < D.Segments.Count(); ++i)
        if (D.Segments.GetObject(i)) AppendWithSeparatorChar(e.BracketIndexes, std::to_string(i), ',');
    e.ObjectName = LastSegment;
    e.PrevBracket = D.PrevBracket;
    e.PrevBracketPos = D.PrevBracketPos;
    e.CallName = CurWord;
    e.Args = D.PrevArgs;
    e.ArgIndex = D.ArgIndex;
    e.ImplicitCall = ImplicitCalls;
    e.OpenPos = D.BracketOpenPos;
    D.CallStack.push_back(std::move(e));
    ++D.CallDepth;
    D.ArgIndex = 1;
    D.ObjectName.clear();
    CurWord.clear();
    LastSegment.clear();
    D.PrevArgs.clear();
    D.Segments.Clear();
    D.DotPositions.clear();
}

void TCaretContextScanner::Blank() {
    AfterBlank = true;
    // This is the blank that Run appends. No later token start can test the word before it, so an
    // if that ends the line gets its keyword mark here.
    if (StmtPos == StmtLen) D.IsKeyword = KeywordTest(D.Word);
    if (StmtPos >= Caret) return;
    if (PrevCh == '.') --TokenCount;
    if (SkipBlanks() && NextCh() != '.') {
        D.IsKeyword = KeywordTest(CurWord);
        if (D.IsKeyword) TakeKeyword(CurWord);
        CurWord.clear();
    }
    D.Word.clear();
    char next = NextCh();
    // A blank beside a dot does not end the path, and one before '=' must leave it for Assignment
    // to copy.
    if (PrevCh != '.' && next != '.' && next != '=') ClearPath();
    if (ImplicitCalls && (next == '"' || !IsDelimiter(next, TCharSet())) && !(Opts && Opts->IsKeyword(CurWord)))
        PushCall();
}

void TCaretContextScanner::Operator() {
    if (StmtPos >= Caret) return;
    char next = NextCh();
    if (Ch == '/' && Opts && Opts->LangKind == 6 && next != '/' && next != '*') {
        switch (PrevCh) {
            case '\1': case '!': case '&': case '(': case '+': case ',': case ':': case '=': case '[':
                InString = true;
                Quote = '/';
                return;
            default:
                break;
        }
    }
    if (Ch == ':') D.PropertyName = CurWord;
    if (Ch == ';') AtStatementStart = true;
    // In a?: the '?' must leave CurWord alone, because the ':' then takes it as PropertyName.
    if (Ch == '?' && NextNonBlank() == ':') return;
    D.PrevBracket = D.Bracket = '\0';
    D.PrevBracketPos = D.BracketPos = -1;
    CurWord.clear();
    LastSegment.clear();
    ClearPath();
}

void TCaretContextScanner::OpenBracket() {
    // Inside parentheses '[' opens no stack entry; InIndexArg stops Comma from counting there. In
    // f([1,2],3 the list becomes the single argument [] and 3 is argument 2.
    if (Ch == '[' && ParenDepth > 0) {
        D.InIndexArg = true;
        return;
    }
    D.BracketOpenPos = StmtPos - 1;
    D.Bracket = Ch;
    D.BracketPos = StmtPos;
    if (StmtPos < Caret) {
        if (Ch == '(') {
            ++ParenDepth;
            ++ObjParenDepth;
        } else {
            ++BracketDepth;
            ++ObjBracketDepth;
        }
        D.Bracket = '\0';
        D.BracketPos = -1;
        ImplicitCalls = false;
        PushCall();
    } else {
        // A bracket at or after the caret is not entered; Bracket and BracketPos stay set, which
        // shows that one follows the word.
        D.PrevArgs.clear();
    }
}

// Returns to the surrounding call. In f(a,g(b)) the first ')' brings back the word g, PrevArgs a
// and ArgIndex 2, so the inner call reads as one argument of f.
void TCaretContextScanner::CloseBracket() {
    if (StmtPos >= Caret) return;
    if (Ch == ']' && ParenDepth > 0) {
        D.InIndexArg = false;
        CurWord = D.Word = "[]";
        return;
    }
    if (Ch == ']' && ObjBracketDepth > 0) ShortenPropertyPath();
    if (Ch == ']') {
        --BracketDepth;
        --ObjBracketDepth;
    } else {
        --ParenDepth;
        --ObjParenDepth;
    }
    // A closing bracket with no open group finds the base entry, which is read but never popped,
    // so back() stays valid.
    bool isBase = D.CallStack.size() <= 1;
    TLangsParamsInf t = D.CallStack.back();
    D.ObjectName = t.ObjectName;
    D.Word = t.CallName.empty() && Ch == ']' ? std::string("[]") : t.CallName;
    D.PrevArgs = t.Args;
    D.PrevBracket = t.PrevBracket;
    D.PrevBracketPos = t.PrevBracketPos;
    D.Bracket = Ch == ')' ? '(' : '[';
    // The offset after the bracket that opened this group.
    int32_t openPos = !isBase && t.OpenPos >= 0 ? t.OpenPos : D.BracketOpenPos;
    D.BracketPos = openPos >= 0 ? openPos + 1 : -1;
    CurWord = D.Word;
    if (!isBase) {
        D.ArgIndex = t.ArgIndex;
        D.Segments.SetCommaText(t.SegmentsText);
        D.DotPositions = TextToInts(t.DotPositionsText);
        for (int32_t index : TextToInts(t.BracketIndexes))
            if (index >= 0 && index < D.Segments.Count()) D.Segments.PutObject(index, IntToObj('('));
    }
    if (D.CallDepth > 0) --D.CallDepth;
    if (!isBase) D.CallStack.pop_back();
    if (D.CallDepth == 0) D.CallStack.resize(1);
    char next = U(NextCh()) <= ' ' ? NextNonBlank() : NextCh();
    if (next != '.') ClearPath();
}

void TCaretContextScanner::Comma() {
    if (StmtPos >= Caret) return;
    if (D.CallDepth > 0 && !D.InIndexArg) {
        if (D.ArgIndex > 1) D.PrevArgs += ',';
        D.PrevArgs += CurWord;
        ++D.ArgIndex;
    }
    // Only a comma at the object's own level ends the property; in f({ a: g(1, 2 the name a stays.
    if (ObjParenDepth == 0 && ObjBracketDepth == 0) D.PropertyName.clear();
    D.Word.clear();
    CurWord.clear();
    D.ObjectName.clear();
    D.Segments.Clear();
    if (!D.InIndexArg) D.DotPositions.clear();
}

// ObjectName holds the nearest segment and moves into Segments at the next dot: after a.b.
// Segments holds a and ObjectName is b.
void TCaretContextScanner::Dot() {
    --TokenCount;
    if (StmtPos >= Caret) return;
    if (!D.ObjectName.empty() || D.Segments.Count() > 0) {
        if (D.PrevBracket) {
            D.Segments.AddObject(D.ObjectName, IntToObj(U(D.PrevBracket)));
            D.DotPositions.push_back(D.PrevBracketPos);
        } else {
            D.Segments.Add(D.ObjectName);
            // The -1 keeps DotPositions in step with Segments, index by index.
            D.DotPositions.push_back(-1);
        }
    }
    D.PrevBracket = D.Bracket;
    D.PrevBracketPos = D.BracketPos;
    D.Bracket = '\0';
    D.BracketPos = -1;
    D.ObjectName = CurWord;
    if (CurWord.empty()) D.EmptyDotSegment = true;
    DotPending = false;
    LastSegment = D.ObjectName;
    CurWord.clear();
}

// Turns what was read so far into the left side and starts the right side empty. For a.b.c = the
// name is c, the object is b and AssignSegments holds a.
void TCaretContextScanner::Assignment() {
    D.OperatorBracket = D.PrevBracket;
    D.PrevBracket = D.Bracket = '\0';
    D.PrevBracketPos = D.BracketPos = -1;
    TokenPending = true;
    if (StmtPos >= Caret) {
        D.OperatorBracket = '\0';
        return;
    }
    // Reached inside a string only when Info.InString is set, as Run otherwise keeps string text
    // from the handlers.
    if (InString) return;
    if (LeftName.empty()) {
        LeftName = CurWord;
        LeftObject = LastSegment;
    }
    D.AssignName = LeftName;
    D.AssignObject = LeftObject;
    D.CallStack.resize(1);
    D.ArgIndex = D.CallDepth = 0;
    D.AfterOperator = true;
    D.ObjectName.clear();
    if (Ch == '=') CopySegments(D.Segments, D.AssignSegments);
    D.Segments.Clear();
    D.DotPositions.clear();
    CurWord.clear();
    LastSegment.clear();
}

void TCaretContextScanner::BraceOpen() {
    if (StmtPos < Caret) {
        AtStatementStart = true;
        // In f({ a: { the first brace follows '(' and opens level 1; the second follows ':', so a
        // joins PropertyPath and the depth becomes 2.
        if (D.ObjectDepth > 0 && (PrevCh == ':' || PrevCh == '[')) {
            AppendWithSeparatorChar(D.PropertyPath, D.PropertyName, '.');
            PushObject();
        } else if ((D.ObjectDepth == 0 && (PrevCh == '(' || PrevCh == '=')) || PrevCh == ',') {
            PushObject();
        } else if (!D.PropertyName.empty()) {
            // A code block, such as the body in a: function() {, is counted apart so that its '}'
            // does not close the object around it.
            ++BlockDepth;
        }
        D.PropertyName.clear();
        AppendToWord('{');
    }
}

void TCaretContextScanner::BraceClose() {
    if (StmtPos >= Caret) return;
    if (BlockDepth > 0) {
        --BlockDepth;
    } else {
        if (D.ObjectDepth > 0) --D.ObjectDepth;
        if (ObjBracketDepth == 0) ShortenPropertyPath();
        if (size_t(D.ObjectDepth) < ObjectStack.size()) {
            ObjParenDepth = ObjectStack[size_t(D.ObjectDepth)].first;
            ObjBracketDepth = ObjectStack[size_t(D.ObjectDepth)].second;
        }
    }
    CurWord = D.Word = "{}";
    D.WordStart = D.WordEnd;
    ++D.WordEnd;
}

void TCaretContextScanner::Other() {
    if (AfterBlank) {
        AfterBlank = false;
        if (!CurWord.empty()) {
            CurWord.clear();
            LastSegment.clear();
        }
    }
    D.Bracket = '\0';
    D.BracketPos = -1;
    if (IsQuoteChar(Ch)) {
        InString = true;
        Quote = Ch;
        TokenPending = true;
    } else {
        AppendToWord(Ch);
    }
}

// Builds on what DefInfo already holds: apart from WordStart and WordEnd no field is reset first,
// so the record must arrive in its starting state. An empty LineText leaves it untouched.
void TCaretContextScanner::Run() {
    if (Info.LineText.empty()) return;
    StmtText = Info.LineText + ' ';
    StmtLen = int32_t(StmtText.size());
    Caret = Info.CaretCol + 1;
    D.WordStart = D.WordEnd = 0;
    if (D.CallStack.empty()) D.CallStack.resize(1);
    ImplicitCalls = Opts && Opts->CallsWithoutParentheses;
    ObjectStack.assign(1, {0, 0});

    while (StmtPos < StmtLen) {
        if (U(Ch) > ' ') PrevCh = Ch;
        ++StmtPos;
        Ch = At(StmtPos);

        if (InString) {
            if (Ch == Quote) {
                SkipBlanks();
                TokenPending = NextCh() != ',';
                InString = false;
                if (Quote == '/') {
                    CurWord = "/" + CurWord + "/";
                    while (StmtPos < StmtLen && (NextCh() == 'g' || NextCh() == 'i' || NextCh() == 'm')) ++StmtPos;
                } else {
                    // Single-quoted text gets double quotes too, so PrevArgs shows string
                    // arguments in one form.
                    CurWord = "\"" + CurWord + "\"";
                }
                continue;
            }
            if (!Info.InString) {
                AppendToWord(Ch);
                continue;
            }
        }

        if (TokenPending) {
            D.IsKeyword = KeywordTest(CurWord);
            std::string keyword;
            if (D.IsKeyword) keyword = std::exchange(CurWord, std::string());
            // Leaving before the resets below keeps the word at the caret. In a.bcd.e with the
            // caret at offset 3 the loop ends at e, with Word bcd, WordStart 2, WordEnd 5 and
            // ObjectName a.
            if (CaretReached || StmtPos - 1 >= Caret) break;
            if (AtStatementStart) {
                AtStatementStart = false;
                StmtKeyword.clear();
            } else if (!keyword.empty()) {
                TakeKeyword(keyword);
            }
            if (DotPending) D.EmptyDotSegment = false;
            else DotPending = true;
            D.IsKeyword = false;
            TokenPending = false;
            D.Word.clear();
            D.WordStart = D.WordEnd = StmtPos - 1;
            if (++TokenCount > 0) ImplicitCalls = false;
        }

        unsigned char c = U(Ch);
        // 33 is '!', which goes to Blank like white space, although SkipBlanks stops at it.
        if (c <= 33) {
            TokenPending = true;
            Blank();
            continue;
        }
        switch (Ch) {
            case '&': case '*': case '+': case '-': case '/': case ':': case ';': case '?': case '|':
                TokenPending = true;
                Operator();
                break;
            case '(': case '[':
                TokenPending = true;
                OpenBracket();
                break;
            case ')': case ']':
                TokenPending = true;
                CloseBracket();
                break;
            case ',':
                TokenPending = true;
                Comma();
                break;
            case '.':
                TokenPending = true;
                Dot();
                break;
            case '<': case '=': case '>':
                // Assignment cuts the call stack back to its base, so inside parentheses the sign
                // stays part of the argument's text and the open call survives.
                if (ParenDepth > 0) AppendToWord(Ch);
                else Assignment();
                break;
            case '{':
                TokenPending = true;
                BraceOpen();
                break;
            case '}':
                TokenPending = true;
                BraceClose();
                break;
            default:
                Other();
                break;
        }
    }
    D.FirstKeyword = StmtKeyword;
}

}  // namespace

bool ScanCaretContext(TLangsItemInfo& itemInfo) {
    TCaretContextScanner scanner(itemInfo);
    scanner.Run();
    return true;
}

}  // namespace orvik
