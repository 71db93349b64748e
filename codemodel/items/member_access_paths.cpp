// Member-access paths.
#include "codemodel/items/member_access_paths.h"

namespace orvik {

// Stores a path as two parallel lists, Names and Args, with one entry per segment, and a separate
// vector of optional records. The object slot of a Names entry carries the bracket as a number;
// that of an Args entry carries the record's position in Items plus one, or 0 for none. Code that
// adds or clears segments must therefore change both lists together. For an index out of range,
// getters answer with an empty value or false and setters do nothing.
TLangsPathInfo::TLangsPathInfo() : Names(false, true), Args(false, true) {}
TLangsPathInfo::~TLangsPathInfo() = default;

void TLangsPathInfo::GetSegmentName(int index, std::string& name) const {
    name = ValidSegment(index) ? Names.Get(index) : std::string();
}

void TLangsPathInfo::SetSegmentName(int index, const std::string& name) {
    if (ValidSegment(index)) Names.Put(index, name);
}

void TLangsPathInfo::GetSegmentArgs(int index, std::string& text) const {
    text = ValidSegment(index) ? Args.Get(index) : std::string();
}

void TLangsPathInfo::SetSegmentArgs(int index, const std::string& text) {
    if (ValidSegment(index)) Args.Put(index, text);
}

char TLangsPathInfo::GetSegmentBracket(int index) const {
    return ValidSegment(index) ? char(ObjToInt(Names.GetObject(index))) : '\0';
}

void TLangsPathInfo::SetSegmentBracket(int index, char bracket) {
    if (!ValidSegment(index)) return;
    Names.PutObject(index, IntToObj((unsigned char)bracket));
    // HasBrackets only goes up here, since clearing one bracket does not tell whether another
    // segment still has one.
    if (bracket) HasBrackets = true;
}

void TLangsPathInfo::SetLastBracket(char bracket) {
    if (SegmentCount() > 0) Names.PutObject(LastIndex(), IntToObj((unsigned char)bracket));
}

bool TLangsPathInfo::LastSegmentHasBracket() const { return SegmentCount() > 0 && GetSegmentBracket(LastIndex()); }

int TLangsPathInfo::InsertSegment(const std::string& name, const std::string& argText, int pos, char bracket) {
    // With 3 segments, pos 1 inserts before the second one, while -1, 3 and 9 all become 3 and
    // append.
    if (pos < 0 || pos >= SegmentCount()) pos = SegmentCount();
    Names.InsertObject(pos, name, IntToObj((unsigned char)bracket));
    Args.InsertObject(pos, argText, nullptr);
    if (bracket) HasBrackets = true;
    return pos;
}

void TLangsPathInfo::AssignFromStrings(const TStringList& list) {
    ClearSegments();
    for (int i = 0; i < list.Count(); ++i) {
        // Only the low byte of the object is taken as the bracket; the mask drops whatever else
        // the source list keeps there.
        Names.AddObject(list.Get(i), IntToObj(ObjToInt(list.GetObject(i)) & 0xFF));
        Args.AddObject(std::string(), nullptr);
    }
}

// Splits at commas outside double quotes: a,"b,c",d gives the segments a, then b,c, then d. Quote
// characters only toggle the state and are not stored; spaces are kept.
void TLangsPathInfo::AssignCommaText(const std::string& s) {
    ClearSegments();
    if (s.empty()) return;
    std::string part;
    bool quoted = false;
    auto flush = [&] {
        Names.AddObject(part, nullptr);
        Args.AddObject(std::string(), nullptr);
        part.clear();
    };
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) flush();
        else part += c;
    }
    // The last part has no comma after it, so it is added here. Text that ends in a comma thus
    // gets one more segment with an empty name.
    flush();
}

TLangsPathItemInfo* TLangsPathInfo::SegmentRec(int index, bool create) {
    if (!ValidSegment(index)) return nullptr;
    // The stored number is one above the record's position, so an untouched 0 becomes -1 here and
    // means no record.
    intptr_t n = ObjToInt(Args.GetObject(index)) - 1;
    if (n >= 0 && size_t(n) < Items.size()) return &Items[size_t(n)];
    if (!create) return nullptr;
    // Records are appended in the order they are first needed, not in segment order. Growing Items
    // can move them, so a returned pointer holds only until the next record is made.
    Items.emplace_back();
    Args.PutObject(index, IntToObj(intptr_t(Items.size())));
    return &Items.back();
}

const TLangsPathItemInfo* TLangsPathInfo::SegmentRec(int index) const {
    return const_cast<TLangsPathInfo*>(this)->SegmentRec(index, false);
}

void TLangsPathInfo::SetSegmentItem(int index, const std::string& text, int32_t start, int32_t end,
                                    const IPtr<ILangsPathInfo>& path) {
    if (TLangsPathItemInfo* r = SegmentRec(index, true)) {
        r->Text = text;
        r->Start = start;
        r->End = end;
        r->Path = path;
    }
}

bool TLangsPathInfo::GetSegmentItem(int index, std::string& text, int32_t& start, int32_t& end) const {
    const TLangsPathItemInfo* r = SegmentRec(index);
    if (!r) {
        text.clear();
        return false;
    }
    text = r->Text;
    start = r->Start;
    end = r->End;
    return true;
}

bool TLangsPathInfo::GetSegmentPath(int index, IPtr<ILangsPathInfo>& path) const {
    const TLangsPathItemInfo* r = SegmentRec(index);
    path = r ? r->Path : nullptr;
    return bool(path);
}

void TLangsPathInfo::SetSegmentCallKind(int index, uint8_t kind) {
    // Sets nothing on a segment without a record; SetSegmentItem or SetSegmentArg must have made
    // one first.
    if (TLangsPathItemInfo* r = SegmentRec(index, false)) r->CallKind = kind;
}

bool TLangsPathInfo::GetSegmentCallKind(int index, uint8_t& kind) const {
    const TLangsPathItemInfo* r = SegmentRec(index);
    kind = r ? r->CallKind : 0;
    return r != nullptr;
}

void TLangsPathInfo::SetSegmentArg(int index, int argIndex, const std::string& text, int32_t start, int32_t end,
                                   int32_t kind, const IPtr<IInterface>& node, int32_t itemIndex) {
    if (argIndex < 0) return;
    TLangsPathItemInfo* r = SegmentRec(index, true);
    if (!r) return;
    // Arguments may come in any order: setting argument 2 first makes three, with 0 and 1 at their
    // defaults until they are set.
    if (size_t(argIndex) >= r->Args.size()) r->Args.resize(size_t(argIndex) + 1);
    TLangsPathArgInfo& a = r->Args[size_t(argIndex)];
    a.Text = text;
    a.Start = start;
    a.End = end;
    a.Kind = kind;
    a.Node = node;
    a.ItemIndex = itemIndex;
}

bool TLangsPathInfo::GetSegmentArg(int index, int argIndex, TLangsPathArgInfo& arg) const {
    const TLangsPathItemInfo* r = SegmentRec(index);
    if (!r || argIndex < 0 || size_t(argIndex) >= r->Args.size()) {
        arg = TLangsPathArgInfo();
        return false;
    }
    arg = r->Args[size_t(argIndex)];
    return true;
}

int TLangsPathInfo::GetSegmentArgCount(int index) const {
    const TLangsPathItemInfo* r = SegmentRec(index);
    return r ? int(r->Args.size()) : 0;
}

void TLangsPathInfo::Clear(bool clearSegments) {
    ResolverMark = false;
    ResolverMode = false;
    Flags = 0;
    ExprFlag = 0;
    if (clearSegments) ClearSegments();
}

void TLangsPathInfo::ClearSegments() {
    HasBrackets = false;
    Index = -1;
    TargetIndex = -1;
    Names.Clear();
    Args.Clear();
    Text.clear();
    Items.clear();
}

void TLangsPathInfo::Assign(const TLangsPathInfo& source) {
    if (&source == this) return;
    Flags = source.Flags;
    ResolverMark = source.ResolverMark;
    ResolverMode = source.ResolverMode;
    HasBrackets = source.HasBrackets;
    Index = source.Index;
    TargetIndex = source.TargetIndex;
    ExprFlag = source.ExprFlag;
    Names.Clear();
    Args.Clear();
    // The object slots are copied as plain numbers; they stay right because Items is copied whole
    // and in the same order.
    for (int i = 0; i < source.SegmentCount(); ++i) {
        Names.AddObject(source.Names.Get(i), source.Names.GetObject(i));
        Args.AddObject(source.Args.Get(i), source.Args.GetObject(i));
    }
    Text = source.Text;
    Items = source.Items;
}

TILangsPathInfo::TILangsPathInfo(TLangsPathInfo* pathInfo)
    : FPathInfo(pathInfo ? pathInfo : new TLangsPathInfo()) {}

// A pointer obtained from GetPathInfo does not keep the wrapper alive and dangles once the wrapper
// is gone.
TILangsPathInfo::~TILangsPathInfo() { delete FPathInfo; }

}  // namespace orvik
