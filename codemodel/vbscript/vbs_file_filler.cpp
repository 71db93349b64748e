// The VBScript file filler.
#include "codemodel/vbscript/vbs_file_filler.h"

#include "codemodel/caret/caret_hooks.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/objectdb/global_definitions.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/vbscript/vbs_library.h"
#include "codemodel/vbscript/vbs_statements.h"
#include "foundation/text/strings.h"

#include <algorithm>
#include <vector>

namespace orvik {

// Reads VBScript source statement by statement and files its classes, procedures, variables and
// constants, with positions, scopes and types, in the file's item store. Run goes over the range
// twice: the first pass adds classes, members, procedures and top-level names, the second adds
// parameters and locals and works out types, so a body can use names declared further down.
// Statement strips the modifiers, Dispatch picks the handler and decides in which pass it acts.
// The handlers share the current class, procedure and With stacks, which both passes rebuild from
// the headers and End lines. Between statements the host can stop the work through
// KeepRunningCheck.
TKeepRunningCheck KeepRunningCheck;

// With no check installed the work goes on.
bool KeepRunning() { return !KeepRunningCheck || KeepRunningCheck(); }

namespace {

constexpr uint32_t ifPrivateMember = 0x1000;
constexpr uint32_t ifParameter = 0x8000000;
// This value contains the ifParameter bit (0x18000000 = 0x10000000 + 0x8000000), so a test of that
// bit alone also matches accessors.
constexpr uint32_t ifAccessor = 0x18000000;
constexpr uint32_t ifTyped = 0x10000;
constexpr uint32_t ifEntryType = 0x40;
constexpr uint32_t afRelativeWith = 128;
constexpr uint8_t vtConstCode = 12;
constexpr uint8_t skProcedure = 0, skWith = 6, skClass = 7;
// Top-level items carry one of these negative numbers as parent instead of an item index.
// CatOffset is subtracted from it: with an offset of 100 a top-level variable gets parent -103.
constexpr int32_t pcVariables = -3, pcFunctions = -4, pcConstants = -6, pcSubs = -10;

// The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there and
// count as blanks.
inline bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool StartsWith(const std::string& s, size_t at, const char* word) {
    size_t n = std::char_traits<char>::length(word);
    return s.size() >= at + n && s.compare(at, n, word) == 0;
}

size_t SkipBlanks(const std::string& s, size_t i) {
    while (i < s.size() && IsBlankChar(s[i])) ++i;
    return i;
}

// A part of a statement: its text, its upper-case copy and the source offset of its first byte.
struct TPart {
    // Text and Up are cut at the same offsets, so a position found in Up is used directly in Text.
    // The two must keep the same length.
    std::string Text, Up;
    int32_t Pos = 0;
    // Moves Pos along with the cut: "Dim a, b" at 100 gives "a, b" at 104 for Sub(4). From is
    // limited to the length, because substr throws beyond it; a cut past the end is therefore an
    // empty part.
    TPart Sub(size_t from, size_t count = std::string::npos) const {
        TPart p;
        from = std::min(from, Text.size());
        p.Text = Text.substr(from, count);
        p.Up = Up.substr(from, count);
        p.Pos = Pos + int32_t(from);
        return p;
    }
    // Without blanks at both ends.
    TPart Trimmed() const {
        // For a text of blanks a reaches the end, the loop below does not run, and the result is
        // empty.
        size_t a = SkipBlanks(Text, 0);
        size_t b = Text.size();
        while (b > a && IsBlankChar(Text[b - 1])) --b;
        return Sub(a, b - a);
    }
};

// Serves one fill request. The members from Pass on describe where the scan stands and are valid
// only for the statement being read.
class TVbsFill {
public:
    TVbsFill(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler)
        : Request(request), Items(request.Items), Ctx(false) {}

    bool Run();

private:
    // ---- statements ----
    void Statement(const TPart& part);
    void Dispatch(const TPart& part);
    void ClassHeader(const TPart& part);
    void EndStatement(const TPart& part);
    void ConstStatement(const TPart& rest);
    void ForStatement(const TPart& rest);
    void ProcedureHeader(const TPart& rest, uint8_t kind, int32_t topParent, const std::string& accessor);
    void PropertyHeader(const TPart& rest);
    void SetStatement(const TPart& rest);
    void WithStatement(const TPart& rest);
    void Assignment(const TPart& part);
    void ClassMembers(const TPart& names);
    void EndProcedure(int32_t pos);

    // ---- names ----
    void DeclareList(const TPart& list);
    // With declaring set, as for Dim lists and parameters, a procedure gets its own variable even
    // if an outer one has the name. Without it, as for For and Set, a visible name is used again.
    int32_t DeclareVar(const std::string& rawName, int32_t pos, bool declaring = false);
    int32_t FindVisible(const std::string& name, bool withClass);
    int32_t FindClassInFile(const std::string& name);
    void AttachToProc(int32_t index);
    void ApplyEntryTypes(int32_t index);
    void CopyLocatedType(TLangsVarInfRec& item);
    // Gives null for a negative index, so the result of a failed lookup can be passed straight in.
    TLangsVarInfRec* Rec(int32_t index) { return index >= 0 ? Items->GetItem(index) : nullptr; }

    void CollectVarTypeLines();
    void ResetPass(int pass);

    TLangsFillFileItemsRec& Request;
    IPtr<ILangsFileItems> Items;
    TLangsItemInfo Ctx;
    TCustomLangOpts* Opts = nullptr;
    std::string Text;
    // Byte offsets into Text; the end is exclusive.
    int32_t RangeStart = 0, RangeEnd = 0;
    int32_t CatOffset = 0;
    bool Running = true;

    int Pass = 1;
    bool InClass = false;
    // ClassItem is -1 inside a class whose name was not usable or not found; its members and
    // methods are then skipped. ClassScope is set in the first pass only.
    int32_t ClassItem = -1, ClassScope = -1;
    bool InProc = false;
    int32_t ProcItem = -1, ProcStart = 0;
    // Two stacks that grow and shrink together: the scope range and the alias item of each open
    // With block, innermost last.
    std::vector<int32_t> WithScopes, WithItems;
    // Set by "Private" for the statement at hand and cleared by each call of Statement.
    uint32_t StmtFlags = 0;
    bool PublicSeen = false, PrivateSeen = false;
    // True just while the parameter list of a header is declared, so that DeclareVar marks those
    // names as parameters.
    bool InParams = false;
};

// Both passes must start from the same state, because an unclosed class or procedure at the end of
// the first would otherwise swallow the top-level code of the second.
void TVbsFill::ResetPass(int pass) {
    Pass = pass;
    InClass = InProc = false;
    ClassItem = ClassScope = ProcItem = -1;
    ProcStart = RangeStart;
    WithScopes.clear();
    WithItems.clear();
    Ctx.MoveTo(RangeStart);
}

// Returns false when the host stopped the work. What was filed up to then stays in the store.
bool TVbsFill::Run() {
    if (!Items) return KeepRunning();
    Text = Items->GetSourceText();
    // Offsets are 32-bit, so a longer text is read only up to this limit.
    const int32_t size = int32_t(std::min<size_t>(Text.size(), size_t(INT32_MAX - 1)));
    RangeStart = std::clamp(Request.Value1, 0, size);
    // A length below 1 means the whole text, whatever Value1 says. Otherwise the range is cut to
    // the text: start 50 and length 20 in a text of 60 bytes give 50 to 60.
    RangeEnd = Request.TextLength < 1 ? size : std::clamp(RangeStart + Request.TextLength, RangeStart, size);
    if (Request.TextLength < 1) RangeStart = 0;
    CatOffset = Request.Value3;
    Opts = GetLangsOptsList()->GetOpts(5);

    // The VBScript model serves the file (beside a page's own model for a range of a page), and
    // the VBScript globals are linked in.
    TVbsLib* lib = GetLangsLibList()->GetLib<TVbsLib>();
    const bool wholeFile = RangeStart == 0 && RangeEnd >= size;
    if (Items->GetLib() != lib) Items->AddLib(lib, wholeFile);
    if (LoadLinkedFileHook) {
        IPtr<ILangsFile> global;
        LoadLinkedFileHook(VbsGlobalFile, Items, global, true, false, false);
    }
    // Comes before the passes, because DeclareVar looks these entries up as soon as it adds a
    // variable.
    CollectVarTypeLines();

    Ctx.SetFileItems(Items);
    Ctx.SetLanguage(5);
    for (int pass = 1; pass <= 2 && Running; ++pass) {
        ResetPass(pass);
        TGetLangStringInfoRec rec;
        rec.Pos = RangeStart;
        rec.Len = RangeEnd;
        rec.SkipEmpty = true;
        for (;;) {
            rec.CaretPos = rec.Pos;
            const int32_t before = rec.Pos;
            if (!GetVbsStatement(Text, rec)) break;
            // Names are resolved as seen from this position, and ProcedureHeader takes it as the
            // start of a procedure's scope.
            Ctx.MoveTo(rec.StartPos);
            TPart part;
            // Only the right end is trimmed: cutting blanks on the left would make the text
            // disagree with its start offset.
            part.Text = TrimRight(rec.Text);
            if (!part.Text.empty()) {
                if (!KeepRunning()) {
                    Running = false;
                    break;
                }
                part.Up = UpperCase(part.Text);
                part.Pos = rec.StartPos;
                Statement(part);
            }
            // A statement that did not move the position would be read again without end.
            if (rec.Pos <= before) break;
        }
    }
    return Running && KeepRunning();
}

// "'@varType " comment lines type the names they list, in the line form of the settings files.
void TVbsFill::CollectVarTypeLines() {
    std::vector<std::string> lines;
    size_t i = size_t(RangeStart);
    const size_t end = size_t(RangeEnd);
    while (i < end) {
        size_t eol = Text.find_first_of("\r\n", i);
        if (eol == std::string::npos || eol > end) eol = end;
        size_t k = i;
        while (k < eol && IsBlankChar(Text[k])) ++k;
        if (k < eol && Text[k] == '\'') {
            std::string rest = Text.substr(k + 1, eol - k - 1);
            size_t at = SkipBlanks(rest, 0);
            if (SameText(rest.substr(at, 9), "@varType ")) {
                std::string line = Trim(rest.substr(at + 9));
                if (!line.empty()) lines.push_back(line);
            }
        }
        // After "\r\n" the next round starts at "\n" and sees an empty line, which adds nothing.
        i = eol + 1;
    }
    if (!lines.empty()) Items->LoadCompletionEntries(lines, Opts->CaseSensitive);
}

// Takes off the modifiers, splits a one-line If and hands the rest to Dispatch. It calls itself
// for the parts of an If, so flags are reset here and not in Run.
void TVbsFill::Statement(const TPart& whole) {
    StmtFlags = 0;
    InParams = false;
    PublicSeen = PrivateSeen = false;
    TPart part = whole;
    if (StartsWith(part.Up, 0, "PRIVATE ")) {
        PrivateSeen = true;
        StmtFlags |= ifPrivateMember;
        part = part.Sub(8).Trimmed();
    } else if (StartsWith(part.Up, 0, "PUBLIC ")) {
        PublicSeen = true;
        part = part.Sub(7).Trimmed();
    }
    if (StartsWith(part.Up, 0, "DEFAULT ")) part = part.Sub(8).Trimmed();
    if (part.Text.empty()) return;

    // After a modifier comes either a declaring keyword, which goes on to Dispatch with the flags
    // set, or a bare list of names, which is finished here.
    if (PublicSeen || PrivateSeen) {
        static const char* const keywords[] = {"CONST ", "DIM ", "FUNCTION ", "PROPERTY ", "SUB "};
        bool keyword = false;
        for (const char* k : keywords) keyword = keyword || StartsWith(part.Up, 0, k);
        if (!keyword) {
            // Member declarations of a class; outside a class "Public x" declares variables.
            if (InClass && !InProc) ClassMembers(part);
            else if (!InClass && !InProc && Pass == 1) DeclareList(part);
            return;
        }
    }
    if (StartsWith(part.Up, 0, "IF ")) {
        // A block If ends in "Then" after the trimming in Run, so the search, which wants a blank
        // behind the word, fails and no body is split off.
        size_t then = part.Up.find(" THEN ");
        if (then != std::string::npos) {
            // Both passes: each part keeps the pass rules of its own keyword.
            TPart body = part.Sub(then + 6).Trimmed();
            // Traced for "b = 1 Else c = 2": " ELSE " is found at 5, so the first part is "b = 1"
            // and the second starts at 11 with "c = 2".
            size_t otherwise = body.Up.find(" ELSE ");
            if (otherwise != std::string::npos) {
                TPart first = body.Sub(0, otherwise).Trimmed(), second = body.Sub(otherwise + 6).Trimmed();
                if (!first.Text.empty()) Statement(first);
                if (!second.Text.empty()) Statement(second);
            } else if (!body.Text.empty()) {
                Statement(body);
            }
            return;
        }
    }
    Dispatch(part);
}

// The order of passes is settled here. Names outside procedures are added in pass 1; locals wait
// for pass 2, when ProcItem has been looked up and the top-level names are there to be found.
// Class, End and procedure headers run in both passes, as they keep the state the other branches
// test.
void TVbsFill::Dispatch(const TPart& part) {
    const std::string& up = part.Up;
    if (StartsWith(up, 0, "CLASS ")) return ClassHeader(part);
    if (StartsWith(up, 0, "CONST ")) {
        if ((Pass == 1 && !InProc) || (Pass == 2 && InProc)) ConstStatement(part.Sub(6));
        return;
    }
    if (StartsWith(up, 0, "DIM ")) {
        if (Pass == 1 && !InProc) {
            if (InClass) ClassMembers(part.Sub(4).Trimmed());  // "Dim" in a class declares public members
            else DeclareList(part.Sub(4));
        } else if (Pass == 2 && InProc) {
            DeclareList(part.Sub(4));
        }
        return;
    }
    // A lone "End" also stops here: EndStatement finds no word behind it and changes nothing.
    if (StartsWith(up, 0, "END ") || up == "END") return EndStatement(part);
    if (StartsWith(up, 0, "FOR ")) {
        if (Pass == 2) ForStatement(part.Sub(4).Trimmed());
        return;
    }
    if (StartsWith(up, 0, "FUNCTION ")) return ProcedureHeader(part.Sub(9), ikFunction, pcFunctions, std::string());
    if (StartsWith(up, 0, "SUB ")) return ProcedureHeader(part.Sub(4), ikSub, pcSubs, std::string());
    if (StartsWith(up, 0, "PROPERTY ")) {
        if (InClass) PropertyHeader(part.Sub(9).Trimmed());
        return;
    }
    if (StartsWith(up, 0, "SET ")) {
        // Top-level objects get their type in pass 1, so procedure bodies read in pass 2 can build
        // on it.
        if ((Pass == 1 && !InClass && !InProc) || (Pass == 2 && InProc)) SetStatement(part.Sub(4));
        return;
    }
    if (StartsWith(up, 0, "WITH ")) {
        if (Pass == 2) WithStatement(part.Sub(5).Trimmed());
        return;
    }
    // What matched no keyword is tried as an assignment, which gives types to known names but adds
    // none.
    if (Pass == 2) Assignment(part);
}

// Pass 1 files the class and opens its scope; pass 2 just finds the item again.
void TVbsFill::ClassHeader(const TPart& part) {
    const TPart rest = part.Sub(6).Trimmed();
    InClass = true;
    ClassItem = -1;
    const bool oneWord = Opts->IsWordText(rest.Text);
    if (Pass == 1 && oneWord) {
        std::string name = rest.Text;
        // A class already in the store is used again, and its position moves to this header.
        int32_t index = FindClassInFile(name);
        if (index < 0) index = Items->FindOrAddClass(name, Opts, -1, 0, false);
        TLangsVarInfRec* rec = Rec(index);
        rec->StartPos = rest.Pos;
        rec->EndPos = rest.Pos + int32_t(rest.Text.size());
        ClassItem = index;
        // The scope runs to the end of the range for now; "End Class" shortens it. A class without
        // that line keeps the long scope.
        ClassScope = Items->AddScopeRange(-1, index, skClass, nullptr, 0, part.Pos, RangeEnd, nullptr);
        return;
    }
    ClassScope = -1;
    if (oneWord) ClassItem = FindClassInFile(rest.Text);
}

// The word behind "End" is trimmed and upper-case, so several blanks between the two do no harm.
void TVbsFill::EndStatement(const TPart& part) {
    const std::string word = part.Sub(3).Trimmed().Up;
    if (word == "CLASS") {
        if (Pass == 1 && ClassScope >= 0)
            if (TScopeRangeRec* scope = Items->GetScopeRec(ClassScope)) scope->EndPos = part.Pos;
        InClass = false;
        ClassItem = ClassScope = -1;
    } else if (word == "WITH") {
        // With blocks are opened in pass 2 only, so in pass 1 the stacks are empty and this does
        // nothing.
        if (!WithScopes.empty()) {
            if (TScopeRangeRec* scope = Items->GetScopeRec(WithScopes.back())) scope->EndPos = part.Pos + 4;
            WithScopes.pop_back();
            WithItems.pop_back();
        }
    } else if ((word == "SUB" || word == "FUNCTION" || word == "PROPERTY") && InProc) {
        EndProcedure(part.Pos);
    }
}

// The scope of a procedure is added here, when its end is known, and just once, in pass 1. It lies
// inside the class scope when there is one, else at the top level.
void TVbsFill::EndProcedure(int32_t pos) {
    if (Pass == 1 && ProcItem >= 0)
        Items->AddScopeRange(InClass ? ClassScope : -1, ProcItem, skProcedure, nullptr, 0, ProcStart, pos, nullptr);
    InProc = false;
    ProcItem = -1;
}

// The first "=" splits name and value: "Const Max = 5" gives the name "Max" and the text "5". The
// text is kept as DefText, from which CopyLocatedType later infers the type of a variable set to
// the constant.
void TVbsFill::ConstStatement(const TPart& rest) {
    size_t eq = rest.Text.find('=');
    if (eq == std::string::npos) return;
    TPart name = rest.Sub(0, eq).Trimmed();
    std::string value = Trim(rest.Text.substr(eq + 1));
    if (!Opts->IsWordText(name.Text)) return;
    const int32_t parent = InProc ? ProcItem : pcConstants - CatOffset;
    int32_t index = Items->AddItem(name.Text, parent, Opts, ikConst, StmtFlags);
    TLangsVarInfRec* rec = Rec(index);
    rec->ValueType = vtConstCode;
    rec->TypeName = value;
    rec->EditRare().DefText = value;
    rec->StartPos = name.Pos;
    rec->EndPos = name.Pos + int32_t(name.Text.size());
    if (InProc) AttachToProc(index);
}

// Handles "Each x In list" and "i = 1 To 10". The counting form just declares its variable; the
// other also tries to learn the element type.
void TVbsFill::ForStatement(const TPart& rest) {
    if (StartsWith(rest.Up, 0, "EACH ")) {
        TPart tail = rest.Sub(5).Trimmed();
        size_t blank = tail.Text.find(' ');
        if (blank == std::string::npos) return;
        TPart name = tail.Sub(0, blank);
        TPart after = tail.Sub(blank).Trimmed();
        if (!StartsWith(after.Up, 0, "IN ")) return;
        std::string collection = Trim(after.Text.substr(3));
        // An existing visible variable is taken as the loop variable; -1 comes back when the name
        // is not a word, and the statement is dropped.
        int32_t index = DeclareVar(name.Text, name.Pos);
        TLangsVarInfRec* rec = Rec(index);
        if (!rec) return;
        rec->ValueType = vtObject;
        if (InProc) AttachToProc(index);
        if (collection.empty()) return;
        // A COM collection is a value without an item: the answer must stand without one.
        if (ResolveExpression(collection, Ctx, 0, Ctx.CaretPos, -1, nullptr, reKeepAnswer)) {
            // Works from the answer that ResolveExpression left in Ctx, so nothing may resolve
            // another expression in between.
            std::string element;
            GetCollectionItemType(Ctx, element);
            if (!element.empty()) SetItemObjectType(*Rec(index), element);
        }
        return;
    }
    size_t eq = rest.Text.find('=');
    if (eq == std::string::npos) return;
    TPart name = rest.Sub(0, eq).Trimmed();
    if (Opts->IsWordText(name.Text)) DeclareVar(name.Text, name.Pos);
}

// Files two kinds of items for "Property Get Size": a property "Size", shared by its Get, Let and
// Set forms, and through ProcedureHeader a method for each accessor, which holds the parameters
// and locals.
void TVbsFill::PropertyHeader(const TPart& rest) {
    if (rest.Up.size() < 4 || rest.Up[3] != ' ') return;
    std::string accessor = rest.Up.substr(0, 3);
    if (accessor != "GET" && accessor != "LET" && accessor != "SET") return;
    TPart tail = rest.Sub(4);
    if (Pass == 1 && ClassItem >= 0) {
        size_t paren = tail.Text.find('(');
        std::string name = Trim(tail.Text.substr(0, paren));
        int32_t existing;
        // The second accessor of a name finds the property of the first and adds no other.
        if (!name.empty() && !Items->FindMember(name, Opts->CaseSensitive, Rec(ClassItem), existing)) {
            TPart trimmed = tail.Trimmed();
            int32_t index = Items->AddItem(name, ClassItem, Opts, ikProperty, StmtFlags);
            Rec(index)->StartPos = trimmed.Pos;
            Rec(index)->EndPos = trimmed.Pos + int32_t(name.size());
        }
    }
    // The accessor keeps the spelling of the source, so both passes build the same name from the
    // same line.
    ProcedureHeader(tail, ikMethod, -1, rest.Text.substr(0, 3));
}

// Pass 1 adds the procedure and remembers where it starts. Pass 2 finds that item, sets its
// position and parameter text, and declares the parameters under it.
void TVbsFill::ProcedureHeader(const TPart& rest, uint8_t kind, int32_t topParent, const std::string& accessor) {
    size_t paren = rest.Text.find('(');
    TPart namePart = rest.Sub(0, paren).Trimmed();
    if (namePart.Text.empty()) return;
    InProc = true;
    Ctx.Path->ResolverMark = true;
    std::string name = namePart.Text;
    uint32_t flags = StmtFlags;
    int32_t parent;
    if (InClass) {
        kind = ikMethod;
        parent = ClassItem;
        if (!accessor.empty()) {
            // The control characters at the end cannot occur in a script name, so the accessor of
            // "Size" does not collide with a method written as "GetSize".
            name = accessor + name + "\x01\x02\x03";
            flags |= ifAccessor;
        }
    } else {
        parent = topParent - CatOffset;
    }
    if (InClass && ClassItem < 0) {
        InProc = false;  // a class this file does not know
        return;
    }
    if (Pass == 1) {
        ProcItem = Items->AddItem(name, parent, Opts, kind, flags);
        ProcStart = Ctx.CaretPos;
        return;
    }
    int32_t index = -1;
    bool found = InClass ? Items->FindMember(name, Opts->CaseSensitive, Rec(ClassItem), index)
                         : Items->FindGlobal(name, Opts, index);
    // With no item to own them, the names in the body must not be filed as locals, so the state
    // goes back to outside a procedure.
    if (!found || !Rec(index)) {
        InProc = false;
        ProcItem = -1;
        return;
    }
    ProcItem = index;
    TLangsVarInfRec* rec = Rec(index);
    rec->StartPos = namePart.Pos;
    rec->EndPos = namePart.Pos + int32_t(namePart.Text.size());
    if (paren == std::string::npos) return;
    // For "Add(a, ByVal b)" Params becomes "(a, ByVal b)" with its parentheses, and the inner part
    // "a, ByVal b" is declared. Without a closing parenthesis the rest of the statement is taken.
    size_t close = rest.Text.find(')', paren);
    std::string params = rest.Text.substr(paren, close == std::string::npos ? std::string::npos : close - paren + 1);
    rec->Params = params;
    InParams = true;
    TPart inner = rest.Sub(paren + 1, close == std::string::npos ? std::string::npos : close - paren - 1);
    DeclareList(inner);
    InParams = false;
}

// Reads its list by searching for commas, and keeps the first of two equal names.
void TVbsFill::ClassMembers(const TPart& names) {
    if (Pass != 1 || ClassItem < 0) return;
    // "Public a, b(3)": each name becomes a property of the class.
    size_t i = 0;
    const std::string& t = names.Text;
    while (i < t.size()) {
        size_t start = SkipBlanks(t, i);
        size_t end = start;
        while (end < t.size() && t[end] != ',' && t[end] != '(' && t[end] != '\'' && !IsBlankChar(t[end])) ++end;
        std::string name = t.substr(start, end - start);
        if (Opts->IsWordText(name)) {
            int32_t existing;
            if (!Items->FindMember(name, Opts->CaseSensitive, Rec(ClassItem), existing)) {
                int32_t index = Items->AddItem(name, ClassItem, Opts, ikProperty, StmtFlags);
                Rec(index)->StartPos = names.Pos + int32_t(start);
                Rec(index)->EndPos = names.Pos + int32_t(end);
            }
        }
        size_t comma = t.find(',', end);
        if (comma == std::string::npos || (t.find('\'', end) < comma)) break;
        // skip array bounds up to the comma
        size_t open = t.find('(', end);
        // A comma inside array bounds does not separate names. In "b(3, 4), c" the comma at 3 lies
        // behind the "(" at 1, so the search restarts from the ")" at 6 and finds the one at 7.
        if (open != std::string::npos && open < comma) {
            size_t close = t.find(')', open);
            if (close != std::string::npos) comma = t.find(',', close);
            if (comma == std::string::npos) break;
        }
        i = comma + 1;
    }
}

// A list of names read character by character: blanks, '\'', '(' and ',' end a name, ')' drops
// what was collected (array bounds), '\'' ends the list. Nothing between the parentheses is a
// name: "Dim m(N, 2)" must not declare a local N that hides a constant.
void TVbsFill::DeclareList(const TPart& list) {
    std::string name;
    int32_t nameStart = 0;
    int depth = 0;
    // Safe to call with nothing collected, as happens between a comma and the blank after it.
    auto flush = [&]() {
        if (!name.empty()) DeclareVar(name, nameStart, true);
        name.clear();
    };
    for (size_t i = 0; i < list.Text.size(); ++i) {
        char c = list.Text[i];
        if (c == '\'') break;
        if (c == '(') {
            flush();
            ++depth;
        } else if (c == ')') {
            name.clear();
            if (depth > 0) --depth;
        } else if (depth > 0) {
            continue;
        } else if (IsBlankChar(c) || c == ',') {
            flush();
        } else {
            // The offset is taken at the first character only: in "a, b" at 104 the name "b"
            // starts at 107.
            if (name.empty()) nameStart = list.Pos + int32_t(i);
            name += c;
        }
    }
    flush();
}

// Returns the index of the existing or new variable, or -1 for a text that is no word and for the
// parameter modifiers, which DeclareList passes on like names.
int32_t TVbsFill::DeclareVar(const std::string& rawName, int32_t pos, bool declaring) {
    std::string name = Trim(rawName);
    if (!Opts->IsWordText(name) || SameText(name, "byval") || SameText(name, "byref")) return -1;
    // A parameter or a "Dim" of a procedure is its own name, even where the top level has one.
    int32_t index = -1;
    if (declaring && InProc) {
        if (ProcItem >= 0) Items->FindMember(name, Opts->CaseSensitive, Rec(ProcItem), index);
    } else {
        index = FindVisible(name, true);
    }
    // A known name keeps its first position and its type; what follows applies to new variables.
    if (index >= 0) return index;
    const int32_t parent = InProc ? ProcItem : pcVariables - CatOffset;
    index = Items->AddItem(name, parent, Opts, ikVar, InParams ? ifParameter : 0);
    TLangsVarInfRec* rec = Rec(index);
    rec->StartPos = pos;
    rec->EndPos = pos + int32_t(name.size());
    if (InProc) {
        AttachToProc(index);
        ResolveItemDeclaredType(Ctx, index);
    }
    ApplyEntryTypes(index);
    return index;
}

// Files a name declared in the procedure under it. A name found elsewhere (the top level, the
// class) is only used here: taking it over would hide it from the rest of the file.
void TVbsFill::AttachToProc(int32_t index) {
    TLangsVarInfRec* rec = Rec(index);
    if (!rec || ProcItem < 0 || rec->ParentIndex != ProcItem) return;
    Items->AddChildByParent(index, ProcItem, Opts->CaseSensitive);
}

// The completion settings' type of a name; without the settings helper the file's own
// "@varType" entries.
void TVbsFill::ApplyEntryTypes(int32_t index) {
    TLangsVarInfRec* rec = Rec(index);
    if (!rec) return;
    // With the hook installed, the file's own entries are not consulted here.
    if (FindEntryTypesHook) {
        FindEntryTypesHook(rec->Name, *rec, 5, Items);
        return;
    }
    TCodeCompletionEntryTypeInfo entry;
    bool own = false;
    if (!Items->FindCompletionEntry(rec->Name, Opts->CaseSensitive, own, entry) || !own) return;
    SetItemObjectType(*rec, entry.TypeName);
    rec->Flags |= ifEntryType;
    rec->SetMarker(1);
    rec->SetTypeIndex(entry.TypeLibIndex);
}

// The item a name stands for here: the procedure's own names, then (WithClass) the class's
// members, then the top-level names of the file.
int32_t TVbsFill::FindVisible(const std::string& name, bool withClass) {
    int32_t index;
    if (InProc && ProcItem >= 0 && Items->FindMember(name, Opts->CaseSensitive, Rec(ProcItem), index)) return index;
    if (withClass && InClass && ClassItem >= 0 && Items->FindMember(name, Opts->CaseSensitive, Rec(ClassItem), index))
        return index;
    if (Items->FindGlobal(name, Opts, index)) return index;
    return -1;
}

int32_t TVbsFill::FindClassInFile(const std::string& name) {
    TVarNameIndexRec classes = Items->GetClassIndex();
    TIntArray sorted = GetSortedChildIndexes(classes, Items.get(), Opts->CaseSensitive);
    TLangsVarInfRec* rec = nullptr;
    // The kind is tested too, so a name that leads to another sort of item counts as not found.
    if (Items->FindNameRec(name, rec, Opts->CaseSensitive, sorted) && rec && rec->Kind == ikClass) return rec->Index;
    return -1;
}

// Declares the variable when it is new, marks it as an object and tries to name its class from the
// right side.
void TVbsFill::SetStatement(const TPart& rest) {
    size_t eq = rest.Text.find('=');
    if (eq == std::string::npos) return;
    TPart name = rest.Sub(0, eq).Trimmed();
    std::string expr = Trim(rest.Text.substr(eq + 1));
    int32_t index = DeclareVar(name.Text, name.Pos);
    TLangsVarInfRec* rec = Rec(index);
    // The first Set that yields a type decides; later ones leave the variable alone.
    if (!rec || (rec->Flags & ifTyped)) return;
    rec->ValueType = vtObject;
    rec->LangKind = 5;
    if (InProc) AttachToProc(index);
    std::string up = UpperCase(expr);
    // "Nothing" tells no class. The typed flag stays clear, so a later Set can still give one.
    if (up == "NOTHING") return;
    bool typed = false;
    if (StartsWith(up, 0, "NEW ")) {
        std::string className = Trim(expr.substr(4));
        size_t paren = className.find('(');
        if (paren != std::string::npos) className = Trim(className.substr(0, paren));
        // Classes of this file come first; other files are searched only when there is none. The
        // stored type name is the one in the class's record, not the spelling after New.
        int32_t cls = FindClassInFile(className);
        if (cls >= 0) {
            SetItemObjectType(*Rec(index), Rec(cls)->Name);
            typed = true;
        } else if (FindDefinitionInFiles(className, Ctx, 0, 0, -1, nullptr, true)) {
            const TLangsLocateRec& found = *Ctx.CurLocate;
            TLangsVarInfRec* target = found.Items ? found.Items->GetItem(found.ItemIndex) : nullptr;
            if (target && target->Kind == ikClass) {
                SetItemObjectType(*Rec(index), target->Name);
                typed = true;
            }
        }
    } else {
        uint8_t answer = TypeItemFromExpression(expr, *Rec(index), Ctx, false, -1, 0);
        if (answer == tiTyped) {
            typed = true;
        } else if (answer == tiLocatedOnly) {
            // The expression led to an item but set no type itself, so the type is taken over from
            // that item. It counts only if there was one to take.
            CopyLocatedType(*Rec(index));
            typed = Rec(index)->ValueType != 0 || !Rec(index)->TypeName.empty();
        }
    }
    if (typed) Rec(index)->Flags |= ifTyped;
}

// Makes an unnamed alias item for the block's object and a scope in which it applies. An
// expression that cannot be resolved opens no scope.
void TVbsFill::WithStatement(const TPart& rest) {
    std::string expr = rest.Text;
    uint32_t flags = 0;
    // In a nested "With .Font" the dot is cut off, and "Font" is resolved against the item of the
    // enclosing block.
    if (!expr.empty() && expr[0] == '.') {
        expr.erase(0, 1);
        flags |= afRelativeWith;
    }
    if (Trim(expr).empty()) return;
    const int32_t parent = WithItems.empty() ? -1 : WithItems.back();
    TLangsVarInfRec alias;
    if (!MakeAliasItemFromExpression(Trim(expr), alias, Ctx, flags, parent)) return;
    // A variable of this file (not a COM object) is aliased itself: following the alias then gives
    // the value with its type, as for a member after a bare dot.
    const std::string word = Trim(expr);
    if (alias.TypeIndex() == -1 && !(flags & afRelativeWith) && Opts->IsWordText(word)) {
        const int32_t named = FindVisible(word, true);
        if (TLangsVarInfRec* value = Rec(named); value && IsValueItem(*value)) alias.EditAlias().AliasMode = named;
    }
    int32_t index = Items->AddItem(std::string(), -1, Opts, ikInstance);
    TLangsVarInfRec* rec = Rec(index);
    // The whole record is overwritten with the alias next, so the item's own index and flags are
    // saved first; the index must still match its place in the store.
    const int32_t own = rec->Index;
    const uint32_t ownFlags = rec->Flags;
    *rec = alias;
    rec->Index = own;
    // The block's object stays an alias of its expression: that is what the resolver follows for
    // a member after a bare dot, go to declaration and the parameter hint.
    rec->Kind = ikAlias;
    rec->ParentIndex = -1;
    rec->Flags = alias.Flags | ownFlags;
    rec->StartPos = posInstance;
    const int32_t parentScope = WithScopes.empty() ? -1 : WithScopes.back();
    // The scope begins behind the expression, so the expression itself is still resolved in the
    // enclosing block.
    const int32_t start = rest.Pos + int32_t(rest.Text.size());
    int32_t scope = Items->AddScopeRange(parentScope, index, skWith, nullptr, 0, start, RangeEnd, nullptr);
    WithScopes.push_back(scope);
    WithItems.push_back(index);
}

void TVbsFill::CopyLocatedType(TLangsVarInfRec& item) {
    const TLangsLocateRec& found = *Ctx.CurLocate;
    TLangsVarInfRec* src = found.Items ? found.Items->GetItem(found.ItemIndex) : nullptr;
    if (!src) return;
    // A constant's own value type is only the marker vtConstCode, so the type comes from its text:
    // for "Const N = 5" the variable becomes a number.
    if (src->Kind == ikConst) {
        uint8_t vt;
        if (InferVbsValueType(src->Rare().DefText, vt)) item.ValueType = vt;
        return;
    }
    item.ValueType = src->ValueType;
    if (!src->TypeName.empty()) item.TypeName = src->TypeName;
}

// Types a variable from the value assigned to it. Member assignments such as "a.b = 1" and unknown
// names are passed over.
void TVbsFill::Assignment(const TPart& part) {
    size_t eq = part.Text.find('=');
    if (eq == std::string::npos) return;
    std::string name = Trim(part.Text.substr(0, eq));
    if (name.find('.') != std::string::npos || !Opts->IsWordText(name)) return;
    std::string expr = Trim(part.Text.substr(eq + 1));
    int32_t index = FindVisible(name, true);
    TLangsVarInfRec* rec = Rec(index);
    // Only an untyped item is changed, so the first assignment that can be judged wins: after "x =
    // 5" a later text leaves x a number.
    if (!rec || rec->ValueType != 0 || rec->Kind == ikConst) return;
    uint8_t vt;
    if (InferVbsValueType(expr, vt)) {
        rec->ValueType = vt;
        return;
    }
    if (TypeItemFromExpression(expr, *rec, Ctx, false, -1, 0) == tiLocatedOnly) CopyLocatedType(*Rec(index));
}

// Accepts one sign and then digits: "-12" passes, while "-", "1.5" and an empty text do not.
bool IsIntegerText(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

// Each request gets a new TVbsFill, so no scan state passes from one file to the next.
bool FillVbsFileItems(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler) {
    TVbsFill fill(request, filler);
    return fill.Run();
}

// Judges the text alone, without looking up names. On false valueType is 0.
bool InferVbsValueType(const std::string& expr, uint8_t& valueType) {
    valueType = 0;
    const std::string e = Trim(expr);
    if (e.empty()) return false;
    // A leading quote or an "&" anywhere settles it as text, before "+" is considered.
    if (e[0] == '"' || e.find('&') != std::string::npos) {
        valueType = vtString;
        return true;
    }
    if (e.find('+') == std::string::npos) {
        if (IsIntegerText(e)) valueType = vtNumber;
        else if (SameText(e, "true") || SameText(e, "false")) valueType = vtBoolean;
        return valueType != 0;
    }
    if (e.find('"') != std::string::npos) {
        valueType = vtString;
        return true;
    }
    std::vector<std::string> parts = SplitToArray(e, '+', true);
    if (parts.size() < 2) return false;
    // The first part that can be judged decides: "x + 1" skips x and gives a number, "x + y" gives
    // false. The parts hold no "+", so the recursion goes one level deep.
    for (const std::string& p : parts) {
        std::string t = Trim(p);
        if (!t.empty() && InferVbsValueType(t, valueType)) return true;
    }
    valueType = 0;
    return false;
}

}  // namespace orvik
