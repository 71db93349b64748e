// WMI classes over the registry of our own. A "connection" is a namespace the registry knows;
// connections are kept per thread (see wmi_classes.h).
#include "platform/com/wmi_classes.h"

#include "platform/com/com_registry_data.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace orvik {

namespace com {

namespace {

// Statics are made on the thread that starts the program.
std::thread::id GMainThread = std::this_thread::get_id();

// One slot of a thread's array. A null Services is a normal state: a placeholder for a namespace
// this thread has not used yet, or a released connection. ServicesOf, GetWbemServices and
// ConnectWbemNamespace fill it on demand. The slot itself must keep its position, because that
// position is the index callers hold.
struct TWbemServicesRec {
    std::string Namespace;                        // "\root\CIMV2" and the like
    std::shared_ptr<const TWmiNamespace> Services;  // nil until connected
};
// The connections of one thread. A worker's Array matches the leading part of the main thread's
// Array, or all of it, name for name; ConnectWbemNamespace extends it at the end and must not
// reorder it.
struct TThreadItem {
    std::thread::id Thread;
    std::vector<TWbemServicesRec> Array;
};

// Lock guards Items and the arrays inside. GListLock guards just the pointer to the current list
// and the main thread id. Callers leave List() before they take Lock, so the two mutexes are not
// held together.
class TWbemServicesList {
public:
    std::mutex Lock;
    std::vector<TThreadItem> Items;  // the main thread's first

    TWbemServicesList() {
        Items.push_back(TThreadItem{GMainThread, {}});
        // FindNamespace runs here while List() holds GListLock, and elsewhere while Lock is held.
        // Neither mutex is recursive, so FindNamespace must not call back into this code. A null
        // result still makes the slot, so index 0 exists before the registry knows the namespace.
        Items[0].Array.push_back(TWbemServicesRec{"\\root\\CIMV2", FindNamespace("\\root\\CIMV2")});
    }
    // Under Lock.
    TThreadItem* ItemOf(std::thread::id id) {
        // The pointer points into Items and is good only until an item is added or erased.
        for (TThreadItem& item : Items)
            if (item.Thread == id) return &item;
        return nullptr;
    }
};

// Never destroyed: a worker that ends while the program's statics go still releases its
// connection through them.
std::mutex& GListLock = *new std::mutex;
// Null at start and again after ResetWmiConnections or SetWmiMainThread; the next List() call
// builds a fresh list.
std::shared_ptr<TWbemServicesList>& GList = *new std::shared_ptr<TWbemServicesList>;

// The list, made once also when two threads ask first. Callers hold their reference while they
// use it: a registry loaded meanwhile puts a new list in place without freeing this one under them.
std::shared_ptr<TWbemServicesList> List() {
    std::lock_guard lock(GListLock);
    if (!GList) GList = std::make_shared<TWbemServicesList>();
    return GList;
}

// The position found here serves as the namespace index; -1 when the name is absent. Case is
// ignored.
int FindIn(const std::vector<TWbemServicesRec>& array, const std::string& name) {
    for (size_t i = 0; i < array.size(); ++i)
        if (SameText(array[i].Namespace, name)) return int(i);
    return -1;
}

// The namespace data of an index for the calling thread (a shared reference).
std::shared_ptr<const TWmiNamespace> ServicesOf(int index) {
    // Declared before the lock guard so that it is destroyed after it: the mutex must be unlocked
    // before a replaced list can be freed. The other users of List() keep the same order.
    std::shared_ptr<TWbemServicesList> held = List();
    TWbemServicesList& list = *held;
    std::lock_guard lock(list.Lock);
    TThreadItem* item = list.ItemOf(std::this_thread::get_id());
    // A worker that has not been through ConnectWbemNamespace has no item, so it gets null even
    // for index 0.
    if (!item || index < 0 || size_t(index) >= item->Array.size()) return nullptr;
    TWbemServicesRec& rec = item->Array[size_t(index)];
    // Connects a placeholder or released slot. A failed lookup stays null and is tried again on
    // the next call.
    if (!rec.Services) rec.Services = FindNamespace(rec.Namespace);
    return rec.Services;
}

// The class of a namespace index; Holder keeps the namespace's data while the caller works.
const TWmiClass* ClassOf(int index, const std::string& className, std::shared_ptr<const TWmiNamespace>& holder) {
    holder = ServicesOf(index);
    return holder ? FindWmiClass(*holder, className) : nullptr;
}

const TWmiProperty* FindProperty(const TWmiClass& cls, const std::string& name) {
    for (const TWmiProperty& p : cls.Properties)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

const TWmiMethod* FindMethod(const TWmiClass& cls, const std::string& name) {
    for (const TWmiMethod& m : cls.Methods)
        if (SameText(m.Name, name)) return &m;
    return nullptr;
}

// Without a formatter the kind is dropped, so flag 0x10 then gives the bare name even when flag 1
// is set.
std::string Wrap(const std::string& kind, const std::string& name) {
    return ComItemFormatter ? ComItemFormatter(kind, name, std::string(), std::string()) : name;
}

// In and out parameters in one text; "ReturnValue" gives the return part.
std::string FormatMethodParams(const TWmiMethod& m, uint32_t flags) {
    // The text comes back without its opening bracket, which FormatMethod adds. With flags 6, a
    // string CommandLine, a uint32 ProcessId and a uint32 ReturnValue give "CommandLine: string,
    // ProcessId: uint32) : uint32". With the return value alone the text is ") : uint32".
    std::string params, returnPart;
    auto add = [&](const std::vector<TComParam>& list) {
        for (const TComParam& p : list) {
            if (SameText(p.Name, "ReturnValue")) {
                // Held back until both lists are read, so the return part comes last wherever
                // ReturnValue stands.
                returnPart = ") : " + p.Type;
                continue;
            }
            std::string text = p.Name;
            if (flags & 2) text += ": " + p.Type;
            if (!params.empty()) params += ", ";
            params += text;
        }
    };
    add(m.In);
    add(m.Out);
    if ((flags & 4) && !returnPart.empty()) params += returnPart;
    return params;
}

// Builds the text in the order kind, name, parameters, return part. The other method operations
// cut their answers out of this text, so a change of its punctuation must be matched in
// GetWmiMemberType and DescribeWmiClassMember.
std::string FormatMethod(const TWmiMethod& m, uint32_t flags) {
    std::string text = (flags & 0x40) ? std::string() : m.Name;
    std::string kind = (flags & 1) ? "method" : "";
    // The formatter sees only the name; the parameters are appended behind whatever it returns.
    if (flags & 0x10) text = Wrap(kind, text);
    else if (!kind.empty()) text = kind + " " + text;
    std::string params = FormatMethodParams(m, flags);
    if (!params.empty()) {
        // A leading bracket means there are no parameters, just a return part. Dropping two
        // characters turns ") : uint32" into ": uint32", so the result reads like "Reboot:
        // uint32".
        if (params[0] == ')') params.erase(0, 2);
        else {
            params.insert(params.begin(), '(');
            // The return part brings its own closing bracket; one is added only when the text has
            // none.
            if (params.find(')') == std::string::npos) params += ')';
        }
        text += params;
    }
    return text;
}

}  // namespace

// Drops only the shared pointer, so a thread in the middle of a call finishes on the old list. The
// next list starts with "\root\CIMV2" alone: higher indexes are void and workers must connect
// again.
void ResetWmiConnections() {
    std::lock_guard lock(GListLock);
    GList.reset();
}

}  // namespace com

using namespace com;

// Example: "winmgmts:\\.\root\cimv2:Win32_Process.Handle=1" gives namespace "root\cimv2", class
// "Win32_Process" and type "ISWbemObject".
void ParseWmiMoniker(const std::string& moniker, std::string& nameSpace, std::string& className,
                     std::string& typeName) {
    std::string s = moniker;
    std::replace(s.begin(), s.end(), '/', '\\');
    size_t dbl = s.find("\\\\");
    if (dbl != std::string::npos) {
        // Removes the prefix, any security settings before the double backslash, and then the
        // server name up to the next backslash. A server with nothing behind it leaves an empty
        // namespace, which ConnectWbemNamespace refuses.
        s.erase(0, dbl + 2);
        size_t slash = s.find('\\');
        if (slash != std::string::npos) s.erase(0, slash + 1);
        else s.clear();
    } else {
        // Nine is the length of "winmgmts:"; a shorter text becomes empty.
        s.erase(0, std::min<size_t>(9, s.size()));
    }
    // The colon of the prefix is gone by now, so the first one left separates the namespace from
    // the object path.
    size_t colon = s.find(':');
    if (colon == std::string::npos) {
        nameSpace = TrimText(s);
        className.clear();
        typeName = "ISWbemServices";
        return;
    }
    nameSpace = TrimText(s.substr(0, colon));
    GetWmiClassName(TrimText(s.substr(colon + 1)), className);
    typeName = "ISWbemObject";
}

// Example: the main array holds two namespaces and a worker connects to a third known one. The
// main array gains an unconnected slot at 2, the worker's array grows to three slots, and the
// worker gets index 2 with only that slot connected by this call.
bool ConnectWbemNamespace(const std::string& nameSpace, int& index) {
    index = 0;
    if (TrimText(nameSpace).empty()) return false;
    const std::string name = NormaliseNamespace(nameSpace);
    std::shared_ptr<TWbemServicesList> held = List();
    TWbemServicesList& list = *held;
    std::lock_guard lock(list.Lock);
    const std::thread::id self = std::this_thread::get_id();
    TThreadItem* item = list.ItemOf(self);
    const bool existed = item != nullptr;
    if (!item) {
        // Adding an item may move the others, so item is taken after it, and the reference to the
        // main item further down must stay below this step.
        list.Items.push_back(TThreadItem{self, {}});
        item = &list.Items.back();
    }
    if (existed) {
        const int at = FindIn(item->Array, name);
        if (at >= 0) {
            index = at;
            TWbemServicesRec& rec = item->Array[size_t(at)];
            if (!rec.Services) rec.Services = FindNamespace(name);
            return rec.Services != nullptr;
        }
    }
    std::shared_ptr<const TWmiNamespace> services = FindNamespace(name);
    TThreadItem& main = list.Items[0];
    if (item == &main) {
        // An unknown namespace gets no slot, so it uses up no index.
        if (!services) return false;
        main.Array.push_back(TWbemServicesRec{name, services});
        index = int(main.Array.size() - 1);
        return true;
    }
    // Another thread: the namespace's place in the main array is its index everywhere.
    int at = FindIn(main.Array, name);
    if (services && at < 0) {
        // The slot stays unconnected here; the main thread connects it when it first uses the
        // index.
        main.Array.push_back(TWbemServicesRec{name, nullptr});
        at = int(main.Array.size() - 1);
    }
    // Copies the missing names even when the lookup failed, so the worker can use the known
    // indexes afterwards. Without this step, at could lie beyond the worker's array.
    for (size_t i = item->Array.size(); i < main.Array.size(); ++i)
        item->Array.push_back(TWbemServicesRec{main.Array[i].Namespace, nullptr});
    if (!services) return false;
    index = at;
    item->Array[size_t(at)].Services = services;
    return true;
}

// The name comes back as stored in the slot, and stays empty on failure.
bool GetWbemServices(int index, std::string& nameSpace) {
    nameSpace.clear();
    std::shared_ptr<TWbemServicesList> held = List();
    TWbemServicesList& list = *held;
    std::lock_guard lock(list.Lock);
    TThreadItem* item = list.ItemOf(std::this_thread::get_id());
    if (!item || index < 0 || size_t(index) >= item->Array.size()) return false;
    TWbemServicesRec& rec = item->Array[size_t(index)];
    if (!rec.Services) rec.Services = FindNamespace(rec.Namespace);
    if (!rec.Services) return false;
    nameSpace = rec.Namespace;
    return true;
}

// The list must be rebuilt because its first item carries the old thread id. This discards the
// connections of all threads, so call it before indexes are handed out.
void SetWmiMainThread(std::thread::id id) {
    std::lock_guard lock(GListLock);
    GMainThread = id;
    GList.reset();
}

void GetWmiClassName(const std::string& path, std::string& className) {
    char quote = 0;
    size_t i = 0;
    for (; i < path.size(); ++i) {
        char c = path[i];
        // Inside quotes only the same quote character ends the quoted part, so a '.' or '=' in a
        // quoted key value does not cut the name.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '.' || c == '=') {
            break;
        }
    }
    // Without a separator i equals the length and the whole path is the name.
    className = TrimText(path.substr(0, i));
}

void ListWmiClassProperties(int index, const std::string& className, TComList& list, uint32_t flags) {
    std::shared_ptr<const TWmiNamespace> holder;
    const TWmiClass* cls = ClassOf(index, className, holder);
    if (!cls) return;
    for (const TWmiProperty& p : cls->Properties) {
        std::string kind = (flags & 1) ? "property" : "";
        std::string text = p.Name;
        if (flags & 0x10) text = Wrap(kind, text);
        else if (!kind.empty()) text = kind + " " + text;
        // The type goes behind the finished entry, after the formatter has run. Flags 5 give
        // "property Name: string".
        if ((flags & 4) && !p.Type.empty()) text += ": " + p.Type;
        list.push_back(TComListEntry{text, 2});
    }
}

void ListWmiClassMethods(int index, const std::string& className, TComList& list, uint32_t flags) {
    std::shared_ptr<const TWmiNamespace> holder;
    const TWmiClass* cls = ClassOf(index, className, holder);
    if (!cls) return;
    for (const TWmiMethod& m : cls->Methods) list.push_back(TComListEntry{FormatMethod(m, flags), 2});
}

void GetWmiMethodSignature(int index, const std::string& className, const std::string& methodName, uint32_t,
                           std::string& text) {
    text.clear();
    std::shared_ptr<const TWmiNamespace> holder;
    const TWmiClass* cls = ClassOf(index, className, holder);
    const TWmiMethod* m = cls ? FindMethod(*cls, methodName) : nullptr;
    // The caller's flags are ignored: 0x44 gives the parameter names and the return part without
    // the method name, as in "(CommandLine, ProcessId) : uint32".
    if (m) text = FormatMethod(*m, 0x44);
}

void GetWmiMemberType(int index, const std::string& className, const std::string& memberName,
                      std::string& typeName) {
    typeName.clear();
    std::shared_ptr<const TWmiNamespace> holder;
    const TWmiClass* cls = ClassOf(index, className, holder);
    if (!cls) return;
    if (const TWmiMethod* m = FindMethod(*cls, memberName)) {
        // Flag 2 is left out so that parameter types add no colons; the last colon then belongs to
        // the return part. A method without a ReturnValue leaves the type empty.
        std::string text = FormatMethod(*m, 4);
        size_t colon = text.rfind(':');
        if (colon != std::string::npos) typeName = TrimText(text.substr(colon + 1));
    } else if (const TWmiProperty* p = FindProperty(*cls, memberName)) {
        typeName = p->Type;
    }
}

bool DescribeWmiClassMember(int index, const std::string& className, const std::string& memberName,
                            TComMemberDescription& description) {
    std::shared_ptr<const TWmiNamespace> holder;
    const TWmiClass* cls = ClassOf(index, className, holder);
    if (!cls) return false;
    if (const TWmiProperty* p = FindProperty(*cls, memberName)) {
        // ResultType and HasParams are not set for a property, so pass a fresh record.
        description.ItemKind = 10;
        description.HelpText = p->Description;
        description.Hint = "property " + className + "." + memberName;
        if (!p->Type.empty()) description.Hint += ": " + p->Type;
        description.Hint += " - WMI Class";
        return true;
    }
    const TWmiMethod* m = FindMethod(*cls, memberName);
    if (!m) return false;
    // Flags 7 give kind, parameter types and return part, for example "method Create(CommandLine:
    // string) : uint32". What follows the name becomes the signature.
    std::string text = FormatMethod(*m, 7);
    size_t at = text.find(memberName);
    if (at == std::string::npos) return false;
    std::string sig = text.substr(at + memberName.size());
    description.ItemKind = 9;
    description.HelpText = m->Description;
    description.HasParams = !sig.empty() && sig[0] == '(';
    // With parameters the search needs ") :", because a plain colon could belong to a parameter
    // type. Without them the signature is just ": uint32". The offsets 3 and 1 skip the separator
    // found.
    size_t cut = description.HasParams ? sig.rfind(") :") : sig.rfind(':');
    if (cut != std::string::npos)
        description.ResultType = TrimText(sig.substr(cut + (description.HasParams ? 3 : 1)));
    description.Hint = "method " + className + "." + memberName + " " + sig + " - WMI Class";
    return true;
}

void ListWmiPropertyValueMap(int index, const std::string& className, const std::string& propertyName,
                             TComList& list) {
    std::shared_ptr<const TWmiNamespace> holder;
    const TWmiClass* cls = ClassOf(index, className, holder);
    const TWmiProperty* p = cls ? FindProperty(*cls, propertyName) : nullptr;
    if (!p) return;
    // Object 0 marks these entries as constants, unlike the 2 of class members.
    for (const std::string& v : p->ValueMap) list.push_back(TComListEntry{v, 0});
}

void ReleaseWbemConnection(std::thread::id threadId) {
    std::shared_ptr<TWbemServicesList> held = List();
    TWbemServicesList& list = *held;
    std::lock_guard lock(list.Lock);
    for (size_t i = 0; i < list.Items.size(); ++i) {
        if (list.Items[i].Thread != threadId) continue;
        if (i == 0) {
            // The slots stay, since their positions are the indexes of every thread; only the data
            // references go. The next use connects them again.
            for (TWbemServicesRec& rec : list.Items[0].Array) rec.Services = nullptr;
        } else {
            // The worker's item goes completely; the thread must call ConnectWbemNamespace before
            // its indexes work again. The main array keeps the names, so their indexes do not
            // change.
            list.Items.erase(list.Items.begin() + long(i));
        }
        return;
    }
}

// ---- the UTF-16 forms ----

void ParseWmiMonikerW(const std::u16string& moniker, std::u16string& nameSpace, std::u16string& className,
                      std::u16string& typeName) {
    std::string n, c, t;
    ParseWmiMoniker(Utf16ToUtf8(moniker), n, c, t);
    nameSpace = Utf8ToUtf16(n);
    className = Utf8ToUtf16(c);
    typeName = Utf8ToUtf16(t);
}

bool ConnectWbemNamespaceW(const std::u16string& nameSpace, int& index) {
    return ConnectWbemNamespace(Utf16ToUtf8(nameSpace), index);
}

void GetWmiClassNameW(const std::u16string& path, std::u16string& className) {
    std::string c;
    GetWmiClassName(Utf16ToUtf8(path), c);
    className = Utf8ToUtf16(c);
}

void ListWmiClassPropertiesW(int index, const std::u16string& className, TComWideList& list, uint32_t flags) {
    // AppendWideList appends, so the clearing here makes the result replace the old content, also
    // when the class is unknown.
    list.clear();
    TComList l;
    ListWmiClassProperties(index, Utf16ToUtf8(className), l, flags);
    AppendWideList(l, list);
}

void ListWmiClassMethodsW(int index, const std::u16string& className, TComWideList& list, uint32_t flags) {
    list.clear();
    TComList l;
    ListWmiClassMethods(index, Utf16ToUtf8(className), l, flags);
    AppendWideList(l, list);
}

void GetWmiMethodSignatureW(int index, const std::u16string& className, const std::u16string& methodName,
                            uint32_t flags, std::u16string& text) {
    std::string t;
    GetWmiMethodSignature(index, Utf16ToUtf8(className), Utf16ToUtf8(methodName), flags, t);
    text = Utf8ToUtf16(t);
}

void GetWmiMemberTypeW(int index, const std::u16string& className, const std::u16string& memberName,
                       std::u16string& typeName) {
    std::string t;
    GetWmiMemberType(index, Utf16ToUtf8(className), Utf16ToUtf8(memberName), t);
    typeName = Utf8ToUtf16(t);
}

bool DescribeWmiClassMemberW(int index, const std::u16string& className, const std::u16string& memberName,
                             TComMemberDescription& description) {
    // Only the arguments are converted; the texts in the description stay UTF-8.
    return DescribeWmiClassMember(index, Utf16ToUtf8(className), Utf16ToUtf8(memberName), description);
}

void ListWmiPropertyValueMapW(int index, const std::u16string& className, const std::u16string& propertyName,
                              TComWideList& list) {
    list.clear();
    TComList l;
    ListWmiPropertyValueMap(index, Utf16ToUtf8(className), Utf16ToUtf8(propertyName), l);
    AppendWideList(l, list);
}

}  // namespace orvik
