// WMI classes over the registry of our own. A "connection" is a namespace the registry knows;
// indexes are positions in the list of namespaces connected so far, "\root\CIMV2" first.
#include "platform/com/wmi_classes.h"

#include "platform/com/com_registry_data.h"

#include <algorithm>
#include <map>
#include <set>

namespace orvik {

namespace com {

namespace {

std::vector<std::string>& NamespaceList() {
    static std::vector<std::string> list;
    return list;
}

std::map<std::thread::id, std::set<int>>& Connections() {
    static std::map<std::thread::id, std::set<int>> connections;
    return connections;
}

void EnsureList() {
    if (NamespaceList().empty()) NamespaceList().push_back("\\root\\CIMV2");
}

// The class of a connected namespace index; nil when the index or the class is unknown.
const TWmiClass* ClassOf(int index, const std::string& className) {
    EnsureList();
    if (index < 0 || size_t(index) >= NamespaceList().size()) return nullptr;
    const TWmiClass* cls = FindWmiClass(NamespaceList()[size_t(index)], className);
    if (cls) Connections()[std::this_thread::get_id()].insert(index);
    return cls;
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

std::string Wrap(const std::string& kind, const std::string& name) {
    return ComItemFormatter ? ComItemFormatter(kind, name, std::string(), std::string()) : name;
}

// In and out parameters in one text; "ReturnValue" gives the return part.
std::string FormatMethodParams(const TWmiMethod& m, uint32_t flags) {
    std::string params, returnPart;
    auto add = [&](const std::vector<TComParam>& list) {
        for (const TComParam& p : list) {
            if (SameText(p.Name, "ReturnValue")) {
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

std::string FormatMethod(const TWmiMethod& m, uint32_t flags) {
    std::string text = (flags & 0x40) ? std::string() : m.Name;
    std::string kind = (flags & 1) ? "method" : "";
    if (flags & 0x10) text = Wrap(kind, text);
    else if (!kind.empty()) text = kind + " " + text;
    std::string params = FormatMethodParams(m, flags);
    if (!params.empty()) {
        if (params[0] == ')') params.erase(0, 2);
        else {
            params.insert(params.begin(), '(');
            if (params.find(')') == std::string::npos) params += ')';
        }
        text += params;
    }
    return text;
}

}  // namespace

void ResetWmiConnections() {
    NamespaceList().clear();
    Connections().clear();
}

}  // namespace com

using namespace com;

void ParseWmiMoniker(const std::string& moniker, std::string& nameSpace, std::string& className,
                     std::string& typeName) {
    std::string s = moniker;
    std::replace(s.begin(), s.end(), '/', '\\');
    size_t dbl = s.find("\\\\");
    if (dbl != std::string::npos) {
        s.erase(0, dbl + 2);
        size_t slash = s.find('\\');
        if (slash != std::string::npos) s.erase(0, slash + 1);
        else s.clear();
    } else {
        s.erase(0, std::min<size_t>(9, s.size()));
    }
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

bool ConnectWbemNamespace(const std::string& nameSpace, int& index) {
    index = 0;
    if (TrimText(nameSpace).empty()) return false;
    std::string name = NormaliseNamespace(nameSpace);
    std::lock_guard lock(RegistryLock());
    EnsureList();
    if (!FindNamespace(name)) return false;
    auto& list = NamespaceList();
    auto it = std::find_if(list.begin(), list.end(), [&](const std::string& n) { return SameText(n, name); });
    if (it == list.end()) it = list.insert(list.end(), name);
    index = int(it - list.begin());
    Connections()[std::this_thread::get_id()].insert(index);
    return true;
}

void GetWmiClassName(const std::string& path, std::string& className) {
    char quote = 0;
    size_t i = 0;
    for (; i < path.size(); ++i) {
        char c = path[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '.' || c == '=') {
            break;
        }
    }
    className = TrimText(path.substr(0, i));
}

void ListWmiClassProperties(int index, const std::string& className, TComList& list, uint32_t flags) {
    std::lock_guard lock(RegistryLock());
    const TWmiClass* cls = ClassOf(index, className);
    if (!cls) return;
    for (const TWmiProperty& p : cls->Properties) {
        std::string kind = (flags & 1) ? "property" : "";
        std::string text = p.Name;
        if (flags & 0x10) text = Wrap(kind, text);
        else if (!kind.empty()) text = kind + " " + text;
        if ((flags & 4) && !p.Type.empty()) text += ": " + p.Type;
        list.push_back(TComListEntry{text, 2});
    }
}

void ListWmiClassMethods(int index, const std::string& className, TComList& list, uint32_t flags) {
    std::lock_guard lock(RegistryLock());
    const TWmiClass* cls = ClassOf(index, className);
    if (!cls) return;
    for (const TWmiMethod& m : cls->Methods) list.push_back(TComListEntry{FormatMethod(m, flags), 2});
}

void GetWmiMethodSignature(int index, const std::string& className, const std::string& methodName, uint32_t,
                           std::string& text) {
    text.clear();
    std::lock_guard lock(RegistryLock());
    const TWmiClass* cls = ClassOf(index, className);
    const TWmiMethod* m = cls ? FindMethod(*cls, methodName) : nullptr;
    if (m) text = FormatMethod(*m, 0x44);
}

void GetWmiMemberType(int index, const std::string& className, const std::string& memberName,
                      std::string& typeName) {
    typeName.clear();
    std::lock_guard lock(RegistryLock());
    const TWmiClass* cls = ClassOf(index, className);
    if (!cls) return;
    if (const TWmiMethod* m = FindMethod(*cls, memberName)) {
        std::string text = FormatMethod(*m, 4);
        size_t colon = text.rfind(':');
        if (colon != std::string::npos) typeName = TrimText(text.substr(colon + 1));
    } else if (const TWmiProperty* p = FindProperty(*cls, memberName)) {
        typeName = p->Type;
    }
}

bool DescribeWmiClassMember(int index, const std::string& className, const std::string& memberName,
                            TComMemberDescription& description) {
    std::lock_guard lock(RegistryLock());
    const TWmiClass* cls = ClassOf(index, className);
    if (!cls) return false;
    if (const TWmiProperty* p = FindProperty(*cls, memberName)) {
        description.ItemKind = 10;
        description.HelpText = p->Description;
        description.Hint = "property " + className + "." + memberName;
        if (!p->Type.empty()) description.Hint += ": " + p->Type;
        description.Hint += " - WMI Class";
        return true;
    }
    const TWmiMethod* m = FindMethod(*cls, memberName);
    if (!m) return false;
    std::string text = FormatMethod(*m, 7);
    size_t at = text.find(memberName);
    if (at == std::string::npos) return false;
    std::string sig = text.substr(at + memberName.size());
    description.ItemKind = 9;
    description.HelpText = m->Description;
    description.HasParams = !sig.empty() && sig[0] == '(';
    size_t cut = description.HasParams ? sig.rfind(") :") : sig.rfind(':');
    if (cut != std::string::npos)
        description.ResultType = TrimText(sig.substr(cut + (description.HasParams ? 3 : 1)));
    description.Hint = "method " + className + "." + memberName + " " + sig + " - WMI Class";
    return true;
}

void ListWmiPropertyValueMap(int index, const std::string& className, const std::string& propertyName,
                             TComList& list) {
    std::lock_guard lock(RegistryLock());
    const TWmiClass* cls = ClassOf(index, className);
    const TWmiProperty* p = cls ? FindProperty(*cls, propertyName) : nullptr;
    if (!p) return;
    for (const std::string& v : p->ValueMap) list.push_back(TComListEntry{v, 0});
}

void ReleaseWbemConnection(std::thread::id threadId) {
    std::lock_guard lock(RegistryLock());
    Connections().erase(threadId);
}

}  // namespace orvik
