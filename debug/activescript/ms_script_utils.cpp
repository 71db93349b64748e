// Process Debug Manager utilities.
#include "debug/activescript/ms_script_utils.h"

#include "debug/comserver/ole_check.h"
#include "debug/framework/debug_hooks.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/system/process.h"
#include "foundation/system/system_calls.h"
#include "foundation/system/system_helpers.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/system/versions.h"
#include "foundation/text/strings.h"
#include "platform/com/com_runtime.h"

namespace orvik {

namespace {

// Finds running script applications through COM debug services and works on their documents,
// frames and breakpoints. Callers may pass a manager or provider, or null to have one created
// silently; enumerations then run through ForEach, which treats a missing enumerator as an empty
// list. ListApplications takes the snapshot that FindNewApplication later compares with the
// current applications to pick out a new one. The last functions locate the Windows script host
// and its version through replaceable hooks shared by the whole program.
constexpr int kHelpContextNoDebugManager = 5001;

// A null object ends up here like one lacking the interface, since the cast gives null for both.
// Callers keep this inside a try block and turn the error into a plain failure result.
template <class T>
std::shared_ptr<T> QueryOrRaise(const std::shared_ptr<IComObject>& obj) {
    auto result = std::dynamic_pointer_cast<T>(obj);
    if (!result) OleError(E_NOINTERFACE);
    return result;
}

void ShowCreateError(const std::exception& e) {
    DebugShowMessageDlg(GetExceptionMessage(e), dbgMtError, dbgMbOK | dbgMbHelp, kHelpContextNoDebugManager);
}

// A null node gives an empty name, so callers need no check of their own.
std::string NodeName(const std::shared_ptr<IDebugApplicationNode>& node, DOCUMENTNAMETYPE kind) {
    std::u16string name;
    if (node) node->GetName(kind, name);
    return WideToUTF8(name);
}

// Walks an enumerator from its start: Visit gets each item; it returns false to stop.
template <class Item, class Visit>
void ForEach(const std::shared_ptr<IEnumDebugItems<Item>>& items, Visit visit) {
    if (!items) return;
    items->Reset();
    Item item{};
    // Any result other than S_OK ends the walk, a failure as well as the normal end of the list.
    while (items->Next(item) == S_OK) {
        if (!visit(item)) return;
        // Clears the item so that nothing from the previous round is still held when Next fills it
        // again.
        item = Item{};
    }
}

std::shared_ptr<IEnumRemoteDebugApplications> Applications(IMachineDebugManager& mdm) {
    std::shared_ptr<IEnumRemoteDebugApplications> items;
    // A failed enumeration is turned into null, which ForEach accepts as nothing to visit.
    if (mdm.EnumApplications(items) != S_OK) items.reset();
    return items;
}

}  // namespace

const std::vector<std::string>& ScriptEngineFilter() {
    // Built once and kept until the program ends, so the returned reference stays valid.
    static const std::vector<std::string> filter{GUID_ScriptDebugEngine};
    return filter;
}

// Errors do not leave this function as exceptions: the provider is null and the result false. The
// message box appears only when silent is off.
bool CreateProgramProvider(std::shared_ptr<IDebugProgramProvider2>& provider, bool silent) {
    provider.reset();
    try {
        std::shared_ptr<IComObject> obj;
        OleCheck(CoCreateInstance(CLSID_ProgramProvider, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IID_IUnknown, obj));
        provider = QueryOrRaise<IDebugProgramProvider2>(obj);
    } catch (const std::exception& e) {
        provider.reset();
        if (!silent) ShowCreateError(e);
    }
    return static_cast<bool>(provider);
}

bool IsProgramProviderAvailable(bool silent) {
    std::shared_ptr<IDebugProgramProvider2> provider;
    // Availability is tested by really creating the object; the pointer is then dropped.
    return CreateProgramProvider(provider, silent);
}

bool CreateMachineDebugManager(std::shared_ptr<IMachineDebugManager>& mdm, bool silent) {
    mdm.reset();
    try {
        // The machine debug manager is asked for on this machine by its loopback name.
        const std::u16string server = u"localhost";
        // Normally only a remote server is asked for. The in-process and local kinds are added
        // when this computer's own name is the server name.
        std::uint32_t context = CLSCTX_REMOTE_SERVER;
        if (SameTextUTF8(WideToUTF8(server), GetComputerNameStr()))
            context = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
        std::shared_ptr<IComObject> obj;
        OleCheck(CoCreateInstanceEx(CLSID_MachineDebugManager, nullptr, context, server, IID_IUnknown, obj));
        mdm = QueryOrRaise<IMachineDebugManager>(obj);
    } catch (const std::exception& e) {
        mdm.reset();
        if (!silent) ShowCreateError(e);
    }
    return static_cast<bool>(mdm);
}

bool IsMachineDebugManagerAvailable(bool silent) {
    std::shared_ptr<IMachineDebugManager> mdm;
    return CreateMachineDebugManager(mdm, silent);
}

// Asks the provider about each process in turn and collects the script application found there.
// False means either that no provider could be created or that nothing was found.
bool EnumProcessApplications(std::shared_ptr<IDebugProgramProvider2> provider, TRDAInfo1Array& list) {
    list.clear();
    if (!provider && !CreateProgramProvider(provider, true)) return false;
    const std::uint32_t flags = PFLAG_DEBUGGEE | PFLAG_ATTACHED_TO_DEBUGGEE | PFLAG_GET_PROGRAM_NODES;
    // Every process of the table: a fixed-size table would lose the applications of later ones.
    for (const TProcessEntry& process : ListProcesses()) {
        AD_PROCESS_ID id;
        id.ProcessIdType = AD_PROCESS_ID_SYSTEM;
        id.dwProcessId = static_cast<std::uint32_t>(process.Pid);
        PROVIDER_PROCESS_DATA data;
        // Processes that cannot be queried are skipped, so one refusal does not end the search.
        if (Failed(provider->GetProviderProcessData(flags, nullptr, id, ScriptEngineFilter(), data))) continue;
        // Only a process with exactly one program node is taken; none or several are passed over.
        if (data.ProgramNodes.size() != 1) continue;
        auto node = std::dynamic_pointer_cast<IDebugProviderProgramNode2>(data.ProgramNodes[0]);
        if (!node) continue;
        std::shared_ptr<IComObject> obj;
        // The node refers to an application in another process, so its interface has to be
        // unmarshalled before it can be used here.
        if (Failed(node->UnmarshalDebuggeeInterface(IID_IRemoteDebugApplication, obj))) continue;
        if (auto app = std::dynamic_pointer_cast<IRemoteDebugApplication>(obj))
            list.push_back(TRDAInfo1Rec{static_cast<int>(process.Pid), app});
    }
    return !list.empty();
}

bool EnumAllApplications(std::shared_ptr<IMachineDebugManager> mdm, TRDAInfo1Array& list) {
    list.clear();
    if (!mdm && !CreateMachineDebugManager(mdm, true)) return false;
    ForEach(Applications(*mdm), [&](const std::shared_ptr<IRemoteDebugApplication>& app) {
        // The process id is set to 0 because this route does not supply one, unlike
        // EnumProcessApplications.
        list.push_back(TRDAInfo1Rec{0, app});
        return true;
    });
    return !list.empty();
}

int CountApplications(std::shared_ptr<IMachineDebugManager> mdm) {
    if (!mdm && !CreateMachineDebugManager(mdm, true)) return 0;
    int count = 0;
    ForEach(Applications(*mdm), [&](const std::shared_ptr<IRemoteDebugApplication>& app) {
        std::shared_ptr<IDebugApplicationNode> root;
        // Counts under the same condition by which ListApplications adds an entry: a non-null
        // application that yields its root node.
        if (app && app->GetRootNode(root) == S_OK) ++count;
        return true;
    });
    return count;
}

// Counts all descendants, leaving out the node itself; count carries the running total through the
// recursion. For a root with children A and B, where A has one child, A's subtree brings it to 1,
// A to 2 and B to 3.
int CountDocumentNodes(const std::shared_ptr<IDebugApplicationNode>& node, int count) {
    if (!node) return count;
    std::shared_ptr<IEnumDebugApplicationNodes> children;
    node->EnumChildren(children);
    ForEach(children, [&](const std::shared_ptr<IDebugApplicationNode>& child) {
        count = CountDocumentNodes(child, count) + 1;
        return true;
    });
    return count;
}

void ListApplications(TRDAInfoArray& list) {
    list.clear();
    std::shared_ptr<IMachineDebugManager> mdm;
    if (!CreateMachineDebugManager(mdm, true)) return;
    ForEach(Applications(*mdm), [&](const std::shared_ptr<IRemoteDebugApplication>& app) {
        std::shared_ptr<IDebugApplicationNode> root;
        // Returning true here only skips this application; the walk goes on.
        if (!app || app->GetRootNode(root) != S_OK) return true;
        list.push_back(TRDAInfoRec{CountDocumentNodes(root, 0), NodeName(root, DOCUMENTNAMETYPE_APPNODE), app});
        return true;
    });
}

namespace {

// A descendant of Node (searched depth first, a child's own subtree before the child) whose URL
// names the file Target.
bool HasDocument(const std::shared_ptr<IDebugApplicationNode>& node, const std::string& target) {
    std::shared_ptr<IEnumDebugApplicationNodes> children;
    // The node is used unchecked, so callers must pass a non-null one. The loop below checks each
    // child before recursing.
    node->EnumChildren(children);
    bool found = false;
    ForEach(children, [&](const std::shared_ptr<IDebugApplicationNode>& child) {
        if (!child) return true;
        if (HasDocument(child, target)) {
            found = true;
            return false;
        }
        const std::string url = NodeName(child, DOCUMENTNAMETYPE_URL);
        // The URL is converted to a file path first, so the document matches the target however
        // its URL is written. Nodes without a URL never match.
        if (!url.empty() && IsSameFileName(UrlToFilePath(url, true), target)) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace

// Compares applications by their position in the enumeration with the entries of oldList, and
// returns the first that looks new. The order of oldList therefore matters and must be kept as
// ListApplications filled it.
bool FindNewApplication(std::shared_ptr<IRemoteDebugApplication>& app, const std::string& docName,
                        const TRDAInfoArray& oldList) {
    app.reset();
    const int oldCount = static_cast<int>(oldList.size());
    int index = -1;
    // The wanted name gets the same conversion as the node URLs in HasDocument, so both sides are
    // compared as paths.
    const std::string target = UrlToFilePath(docName, true);
    std::shared_ptr<IMachineDebugManager> mdm;
    if (!CreateMachineDebugManager(mdm, true)) return false;
    ForEach(Applications(*mdm), [&](const std::shared_ptr<IRemoteDebugApplication>& candidate) {
        // The try block sits inside the visit, so an exception costs one candidate and not the
        // whole search.
        try {
            std::shared_ptr<IDebugApplicationNode> root;
            if (!candidate || candidate->QueryAlive() != S_OK || candidate->GetRootNode(root) != S_OK || !root)
                return true;
            // Advances only for a live candidate with a root node. It comes before the node calls,
            // so a candidate that throws in them has still used up its index.
            ++index;
            const int nodeCount = CountDocumentNodes(root, 0);
            const std::string name = NodeName(root, DOCUMENTNAMETYPE_APPNODE);
            bool isNew;
            if (oldCount > 0 && index < oldCount) {
                const TRDAInfoRec& old = oldList[index];
                // An old entry that had no documents is never taken as new. Otherwise a changed
                // name or node count marks a new application, and when both are unchanged the
                // target document must be found in it.
                if (old.NodeCount == 0) isNew = false;
                else if (!SameTextUTF8(name, old.Name)) isNew = true;
                else if (old.NodeCount == nodeCount) isNew = HasDocument(root, target);
                else isNew = true;
            } else {
                // Beyond the old list, an application counts as new while it has no documents yet,
                // or once it holds the target. With two old entries this applies from index 2 on.
                isNew = nodeCount == 0 || HasDocument(root, target);
            }
            if (isNew) {
                app = candidate;
                return false;
            }
        } catch (...) {
            // An application that fails to answer is passed over.
        }
        return true;
    });
    return static_cast<bool>(app);
}

bool GetFrameLocalsProperty(const std::shared_ptr<IRemoteDebugApplicationThread>& thread,
                            std::shared_ptr<IDebugProperty>& prop) {
    prop.reset();
    if (!thread) return false;
    std::shared_ptr<IEnumDebugStackFrames> frames;
    thread->EnumStackFrames(frames);
    if (!frames) return false;
    frames->Reset();
    DebugStackFrameDescriptor descriptor;
    // Only the first frame the enumerator gives is used. A thread with no frames, or a descriptor
    // without a frame object, yields false and a null property.
    if (frames->Next(descriptor) != S_OK || !descriptor.pdsf) return false;
    return descriptor.pdsf->GetDebugProperty(prop) == S_OK && prop;
}

// Goes from line to character position, to document context, to code contexts; a missing link
// gives false. Exceptions, such as for a document without the text interface, are logged and also
// give false.
bool IsCodeAtLine(const std::shared_ptr<IComObject>& doc, int line) {
    try {
        auto text = QueryOrRaise<IDebugDocumentText>(doc);
        std::uint32_t position = 0;
        text->GetPositionOfLine(static_cast<std::uint32_t>(line), position);
        std::shared_ptr<IDebugDocumentContext> context;
        text->GetContextOfPosition(position, 1, context);
        if (!context) return false;
        std::shared_ptr<IEnumDebugCodeContexts> codes;
        context->EnumCodeContexts(codes);
        return static_cast<bool>(codes);
    } catch (...) {
        LogCaught("Looking for code at a line");
        return false;
    }
}

// Returns the line on success and -1 on any failure, exceptions included. The state is passed on
// as given, so the same path serves to set, disable or remove a breakpoint.
int SetBreakPointAtLine(const std::shared_ptr<IComObject>& doc, int line, int column, BREAKPOINT_STATE state) {
    try {
        auto text = QueryOrRaise<IDebugDocumentText>(doc);
        std::uint32_t position = 0;
        // The sign is tested before the cast, because -1 would turn into 4294967295.
        if (line < 0 || text->GetPositionOfLine(static_cast<std::uint32_t>(line), position) != S_OK) return -1;
        std::shared_ptr<IDebugDocumentContext> context;
        // The column is an offset from the start of the line: if the line starts at position 120,
        // column 4 asks for the context at 124.
        text->GetContextOfPosition(position + static_cast<std::uint32_t>(column), 1, context);
        if (!context) return -1;
        std::shared_ptr<IEnumDebugCodeContexts> codes;
        context->EnumCodeContexts(codes);
        if (!codes) return -1;
        codes->Reset();
        std::shared_ptr<IDebugCodeContext> code;
        // When several code contexts belong to the position, only the first gets the breakpoint.
        if (codes->Next(code) != S_OK || !code) return -1;
        return code->SetBreakPoint(state) == S_OK ? line : -1;
    } catch (...) {
        LogCaught("Setting a breakpoint in a script document");
        return -1;
    }
}

TScriptHostHooks& ScriptHostHooks() {
    // Set up on first use and then shared; the reference is writable, so a replaced hook affects
    // every later lookup. ResetScriptHostHooks repeats these defaults, and the two must be changed
    // together.
    static TScriptHostHooks hooks = [] {
        TScriptHostHooks h;
        h.SystemFolder = &GetSystemFolder;
        h.WindowsFolder = &GetWindowsFolder;
        h.ProgramVersion = [](const std::string& fileName) { return GetProgramVersion(fileName, std::string()); };
        return h;
    }();
    return hooks;
}

void ResetScriptHostHooks() {
    // Assigns into the shared object instead of replacing it, so references obtained earlier see
    // the restored defaults.
    ScriptHostHooks().SystemFolder = &GetSystemFolder;
    ScriptHostHooks().WindowsFolder = &GetWindowsFolder;
    ScriptHostHooks().ProgramVersion = [](const std::string& fileName) {
        return GetProgramVersion(fileName, std::string());
    };
}

void GetScriptHostPath(bool console, std::string& path) {
    const std::string name = console ? "cscript.exe" : "wscript.exe";
    path.clear();
    // The system folder is tried before the Windows folder, and the first existing file wins. If
    // neither has it, the path stays empty.
    for (const auto& folder : {ScriptHostHooks().SystemFolder, ScriptHostHooks().WindowsFolder}) {
        // An unset hook is skipped, since calling an empty function object would throw.
        if (!folder) continue;
        const std::string candidate = IncludeTrailingPathDelimiter(folder()) + name;
        if (CheckFileExists(candidate, false)) {
            path = candidate;
            return;
        }
    }
}

std::string GetScriptHostPath(bool console) {
    std::string path;
    GetScriptHostPath(console, path);
    return path;
}

void GetWSHVersion(std::string& version) {
    version.clear();
    const std::string host = GetScriptHostPath(false);
    // The version is taken from wscript.exe. The host path may be empty when no such file was
    // found, and a replacement hook must cope with that; without a hook the version stays empty.
    if (ScriptHostHooks().ProgramVersion) version = ScriptHostHooks().ProgramVersion(host);
}

}  // namespace orvik
