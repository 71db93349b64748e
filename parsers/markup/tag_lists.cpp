// The process-wide HTML tag lists.
#include "parsers/markup/tag_lists.h"

#include <atomic>

#include "foundation/text/strings.h"

namespace orvik {

namespace {

std::string Framed(std::initializer_list<const char*> names) {
    std::string s;
    for (const char* n : names) {
        s += '\1';
        s += n;
        s += '\1';
    }
    return s;
}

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

std::atomic<std::shared_ptr<const THtmlTagLists>>& Current() {
    static std::atomic<std::shared_ptr<const THtmlTagLists>> current{MakeLists(10)};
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
        if (at > 0 && list[at - 1] == '\1' && end < list.size() && list[end] == '\1') return true;
        from = at + 1;
    }
}

bool THtmlTagLists::IsVoid(std::string_view upperName) const { return InFramedList(VoidTags, upperName); }

bool THtmlTagLists::IsOptionalClose(std::string_view upperName) const {
    return InFramedList(OptionalCloseTags, upperName);
}

std::shared_ptr<const THtmlTagLists> CurrentHtmlTagLists() { return Current().load(std::memory_order_acquire); }

void SetHtmlDocType(int docType) {
    auto& current = Current();
    if (current.load(std::memory_order_acquire)->DocType == docType) return;
    current.store(MakeLists(docType), std::memory_order_release);
}

int GetHtmlDocType() { return CurrentHtmlTagLists()->DocType; }

void ToUpperTagName(std::string_view name, std::string& upper) {
    bool ascii = true;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) {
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
