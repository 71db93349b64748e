// The process-wide HTML tag lists.
#include "parsers/markup/tag_lists.h"

#include <mutex>
#include <utility>

#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Keeps the void and optional-close tag names as one constant pair of strings behind a lock.
// CurrentHtmlTagLists hands out shared ownership, and SetHtmlDocType builds a new pair and swaps
// it in, so a pair lives until its last holder lets go. Names are stored in upper case between \1
// bytes, and a name has to be brought to upper case with ToUpperTagName before it is looked up.
std::string Framed(std::initializer_list<const char*> names) {
    std::string s;
    for (const char* n : names) {
        s += '\1';
        s += n;
        s += '\1';
    }
    return s;
}

// Types 1010 and 1110 leave OptionalCloseTags empty, so IsOptionalClose is false for them whatever
// the name.
std::shared_ptr<const THtmlTagLists> MakeLists(int docType) {
    auto lists = std::make_shared<THtmlTagLists>();
    lists->DocType = docType;
    if (docType == 1010) {
        lists->VoidTags = Framed({"!--", "?JOB", "?XML"});
    } else if (docType == 1110) {
        lists->VoidTags = Framed({"!--", "?COMPONENT", "?XML"});
    } else {
        lists->VoidTags = Framed({"!--", "AREA", "BASE", "BASEFONT", "COL", "BR", "FRAME", "HR", "IMG", "INPUT",
                                  "ISINDEX", "LINK", "META", "PARAM", "!DOCTYPE", "QX-INC-FILE", "QX-INC-CONTENT"});
        lists->OptionalCloseTags =
            Framed({"P", "TR", "TD", "TH", "LI", "OPTION", "COLGROUP", "THEAD", "TFOOT", "DD", "DT"});
    }
    return lists;
}

// A lock rather than std::atomic<std::shared_ptr>: this standard library's atomic form lets go of
// its inner lock after a load without ordering it before the next store, so a reader's copy and a
// new store race. A scan takes the lists once, so the lock costs nothing that shows.
struct TCurrentLists {
    std::mutex Lock;
    std::shared_ptr<const THtmlTagLists> Lists = MakeLists(10);
};

TCurrentLists& Current() {
    // Built at the first call; the language lets one thread do it while others wait.
    static TCurrentLists current;
    return current;
}

}  // namespace

bool InFramedList(const std::string& list, std::string_view upperName) {
    if (upperName.empty() || list.empty()) return false;
    size_t from = 0;
    while (true) {
        size_t at = list.find(upperName, from);
        if (at == std::string::npos) return false;
        const size_t end = at + upperName.size();
        // A hit counts when both neighbours are \1. "D" is first found inside "TD", where "T"
        // stands before it, so the search goes on one byte later.
        if (at > 0 && list[at - 1] == '\1' && end < list.size() && list[end] == '\1') return true;
        from = at + 1;
    }
}

bool THtmlTagLists::IsVoid(std::string_view upperName) const { return InFramedList(VoidTags, upperName); }

bool THtmlTagLists::IsOptionalClose(std::string_view upperName) const {
    return InFramedList(OptionalCloseTags, upperName);
}

std::shared_ptr<const THtmlTagLists> CurrentHtmlTagLists() {
    auto& current = Current();
    std::lock_guard<std::mutex> lock(current.Lock);
    return current.Lists;
}

void SetHtmlDocType(int docType) {
    auto& current = Current();
    {
        std::lock_guard<std::mutex> lock(current.Lock);
        // The lock is let go before the new pair is built, so another thread may set a type in
        // between; the later swap then stands.
        if (current.Lists->DocType == docType) return;
    }
    std::shared_ptr<const THtmlTagLists> lists = MakeLists(docType);
    std::shared_ptr<const THtmlTagLists> old;  // freed outside the lock
    std::lock_guard<std::mutex> lock(current.Lock);
    // Locals die in reverse order: the lock goes first, then OLD drops its reference.
    old = std::exchange(current.Lists, std::move(lists));
}

int GetHtmlDocType() { return CurrentHtmlTagLists()->DocType; }

void ToUpperTagName(std::string_view name, std::string& upper) {
    bool ascii = true;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) {
            // One byte outside ASCII sends the whole name through the UTF-8 mapping, since
            // changing single bytes could not map such letters.
            ascii = false;
            break;
        }
    if (!ascii) {
        upper = UpperCaseUTF8(name);
        return;
    }
    upper.assign(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

bool IsVoidTag(std::string_view name) {
    std::string upper;
    ToUpperTagName(name, upper);
    return CurrentHtmlTagLists()->IsVoid(upper);
}

}  // namespace orvik
