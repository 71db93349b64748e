// The Firefox back-end's execution side: resuming and stepping, pausing, the interrupts older
// Firefox needs to change breakpoints, breakpoints (through the source actor before 67, the thread
// from 67 on, the watcher's breakpoint list today), stops with their call stack and variables,
// evaluation and object members.
#include <algorithm>
#include <climits>

#include "codemodel/files/parsed_file.h"
#include "debug/files/debug_files.h"
#include "debug/firefox/ff_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "debug/paths/paths_manager.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/text/json.h"

namespace orvik {

namespace {

std::string Quote(const std::string& s) { return FFJsonString(s); }

IPtr<IJSONData> Member(IJsonObject* obj, const std::string& name) {
    IPtr<IJSONData> data;
    if (obj && obj->TryGetMember(name, data)) return data;
    return nullptr;
}

}  // namespace

// ---- resuming ------------------------------------------------------------------------------------------

void TFFDebugger40::UpdateThreadConfiguration(bool force) {
    std::string config;
    if (!FindActorByRole(ffThreadConfiguration, config)) return;
    const int pause = Options.Has(TDebuggerOption::IgnoreExceptions) ? 0 : 1;
    if (!force && pause == FPauseOnExceptionsSent) return;
    FPauseOnExceptionsSent = pause;
    IPtr<IJsonObject> reply;
    Request(config, "updateConfiguration", 2000, "", reply,
            std::string("\"configuration\":{\"pauseOnExceptions\":") + (pause ? "true" : "false") +
                ",\"ignoreCaughtExceptions\":false}");
}

void TFFDebugger40::ResumeWithLimit(const std::string& limit) {
    UpdateThreadConfiguration(false);
    std::string args;
    if (!limit.empty()) args = "\"resumeLimit\":{\"type\":" + Quote(limit) + "}";
    if (!Options.Has(TDebuggerOption::IgnoreExceptions)) args += (args.empty() ? "" : ",") + std::string("\"pauseOnExceptions\":true");
    Post(ThreadActor, "resume", args);
}

void TFFDebugger40::DoStepInto() { ResumeWithLimit("step"); }
void TFFDebugger40::DoStepOver() { ResumeWithLimit("next"); }
void TFFDebugger40::DoStepOut() { ResumeWithLimit("finish"); }

void TFFDebugger40::DoPause() { Post(ThreadActor, "interrupt", "\"when\":\"onNext\""); }

void TFFDebugger40::DoResume(bool) {
    ResumeWithLimit(std::string());
    Interrupted = false;
}

void TFFDebugger40::AfterResumed() {
    TSocketDebugger::AfterResumed();
    if (Interrupted) Paused.store(true);
}

// ---- interrupts --------------------------------------------------------------------------------------------

bool TFFDebugger40::InterruptForBreakpoints() {
    if (InInterrupt) return false;
    if (LinkFlags.Has(TFFLinkFlag::NoInterruptNeeded)) return true;
    InInterrupt = true;
    bool paused = Paused.load() || Interrupted;
    if (!paused) {
        IPtr<IJsonObject> reply;
        paused = Request(ThreadActor, "interrupt", 5000, "paused", reply);
    }
    if (paused) {
        Interrupted = true;
        ++InterruptCount;
    }
    InInterrupt = false;
    return paused;
}

void TFFDebugger40::ResumeAfterInterrupt() {
    if (LinkFlags.Has(TFFLinkFlag::NoInterruptNeeded)) return;
    if (InterruptCount > 0) --InterruptCount;
    if (InterruptCount == 0 && !Paused.load()) Continue(false);
}

bool TFFDebugger40::SendBreakpointsOfFile(const std::string& fileName) {
    if (!InterruptForBreakpoints()) return false;
    const bool ok = TSocketDebugger::SendBreakpointsOfFile(fileName);
    ResumeAfterInterrupt();
    return ok;
}

void TFFDebugger40::SendAllBreakpoints() {
    if (!InterruptForBreakpoints()) return;
    TSocketDebugger::SendAllBreakpoints();
    ResumeAfterInterrupt();
}

// ---- breakpoints --------------------------------------------------------------------------------------

std::string TFFDebugger40::BreakpointLocation(const std::string& url, int line, int column) const {
    return std::string("\"location\":{\"") + (FirefoxVersion >= 67 ? "sourceUrl" : "url") + "\":" + Quote(url) +
           ",\"line\":" + std::to_string(line) + ",\"column\":" + std::to_string(column) + "}";
}

int TFFDebugger40::BreakpointColumn(const std::string& fileName, int line, int column) {
    TDebugFileRec rec;
    const std::string key = fileName + ":" + std::to_string(line) + ":" + std::to_string(column);
    if (!GetDebugFileRecByName(fileName, rec, false) || rec.RemoteName.empty()) {
        // the source is not known (yet, or again after a reload): where the browser put it last time
        auto known = FKnownColumns.find(key);
        return known != FKnownColumns.end() ? known->second : column;
    }
    IPtr<IJsonObject> reply;
    const std::string l = std::to_string(line);
    if (!Request(rec.RemoteName, "getBreakpointPositionsCompressed", 2000, "", reply,
                 "\"query\":{\"start\":{\"line\":" + l + ",\"column\":0},\"end\":{\"line\":" + l +
                     ",\"column\":100000}}"))
        return column;
    IPtr<IJsonArray> positions;
    if (!reply->TryGetPathArray("positions/" + l, positions) || !positions || positions->Count() == 0) return column;
    int first = INT_MAX, after = INT_MAX;
    for (int i = 0; i < positions->Count(); ++i) {
        int64_t c = 0;
        if (!positions->TryGetInteger(i, c)) continue;
        first = std::min<int>(first, int(c));
        if (c >= column) after = std::min<int>(after, int(c));
    }
    const int found = after != INT_MAX ? after : first != INT_MAX ? first : column;
    FKnownColumns[key] = found;
    return found;
}

bool TFFDebugger40::DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) {
    std::string url;
    PathsManager->MapFileToUrl(fileName, url);
    auto entryRemoteId = [&](std::string* read, const std::string* write) {
        if (TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, false, -1))
            for (TDebugDocLineInfoRec& e : rec->Lines)
                if (e.Line == line) {
                    if (read) *read = e.RemoteId;
                    if (write) e.RemoteId = *write;
                    return;
                }
    };
    IPtr<IJsonObject> reply;
    std::string list;
    if (WatcherMode && FindActorByRole(ffBreakpointList, list)) {
        // the list breaks only at an exact position, which the source actor knows
        if (!enable) {
            std::string kept;
            entryRemoteId(&kept, nullptr);
            // removed at the position it was set at
            int c = column;
            if (kept.empty() || !TryParseInt(kept, c)) c = column;
            Post(list, "removeBreakpoint", BreakpointLocation(url, line, c));
        } else {
            const int c = BreakpointColumn(fileName, line, column);
            const std::string text = std::to_string(c);
            entryRemoteId(nullptr, &text);
            Request(list, "setBreakpoint", 2000, "", reply, BreakpointLocation(url, line, c));
        }
        return true;
    }
    if (FirefoxVersion >= 67) {
        if (!enable) {
            Post(ThreadActor, "removeBreakpoint", BreakpointLocation(url, line, column));
        } else if (InterruptForBreakpoints()) {
            Request(ThreadActor, "setBreakpoint", 2000, "", reply, BreakpointLocation(url, line, column));
            ResumeAfterInterrupt();
        }
        return true;
    }
    TDebugFileRec rec;
    if (!GetDebugFileRecByName(fileName, rec, false) || rec.RemoteName.empty()) return true;
    if (!enable) {
        std::string id;
        entryRemoteId(&id, nullptr);
        if (!id.empty()) Post(id, "delete");
    } else if (InterruptForBreakpoints()) {
        if (Request(rec.RemoteName, "setBreakpoint", 5000, "", reply, BreakpointLocation(url, line, column))) {
            const std::string actor = reply->ReadString("actor", "");
            entryRemoteId(nullptr, &actor);
        }
        ResumeAfterInterrupt();
    }
    return true;
}

// ---- pauses --------------------------------------------------------------------------------------------

void TFFDebugger40::HandlePaused(IJsonObject& packet) {
    if (LinkFlags.Has(TFFLinkFlag::Attaching)) {
        DoResume(false);
        return;
    }
    if (Status.Has(TDebuggerStatus::PausedAfterReload)) {
        Status.Exclude(TDebuggerStatus::PausedAfterReload);
        Refresh(false);
        return;
    }
    const std::string why = packet.ReadPathString("why/type", "");
    if (why == "attached") {
        Attached = true;
        Interrupted = true;
    } else if (why == "interrupted") {
        IPtr<IJSONData> onNext;
        if (packet.TryGetPathData("why/onNext", onNext)) {
            Paused.store(true);
            ShowStop(packet);
        } else {
            Interrupted = true;
            if (!InInterrupt) Paused.store(true);
        }
    } else {
        ShowStop(packet);
    }
}

void TFFDebugger40::ShowStop(IJsonObject& packet) {
    IPtr<IJsonObject> why = packet.GetMemberObject("why");
    IPtr<IJsonObject> frameFinished;
    bool isException = false;
    const std::string whyType = why ? why->ReadString("type", "") : std::string();
    if (why && why->TryGetMemberObject("frameFinished", frameFinished) && frameFinished) {
        IPtr<IJsonObject> preview;
        if (frameFinished->TryGetPathObject("throw/preview", preview) && preview) {
            isException = true;
            std::vector<std::string> lines{preview->ReadString("name", "") + ": " +
                                           preview->ReadString("message", "")};
            const std::string stack = preview->ReadString("stack", "");
            size_t start = 0;
            while (start < stack.size()) {
                size_t end = stack.find('\n', start);
                std::string l = stack.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (!l.empty()) lines.push_back(l);
                if (end == std::string::npos) break;
                start = end + 1;
            }
            for (const std::string& l : lines) DebuggerManager().AddLine(l, this, false);
        }
    }
    IPtr<IJsonObject> frame, where;
    if (!packet.TryGetMemberObject("frame", frame) || !frame || !frame->TryGetMemberObject("where", where) || !where)
        return;
    std::string actor;
    if (FirefoxVersion < 67) actor = where->ReadPathString("source/actor", "");
    if (actor.empty()) actor = where->ReadString("actor", "");
    int64_t line = 0, column = 0;
    if (!where->TryGetMemberInteger("line", line) || !where->TryGetMemberInteger("column", column)) return;
    TDebugFileRec rec;
    bool found = !actor.empty() && FindDebugFileByRemoteName(actor, rec);
    if (!found && !actor.empty() && !ThreadActor.empty()) {
        // a load-time stop comes before its script's "newSource"
        IPtr<IJsonObject> reply;
        IPtr<IJsonArray> sources;
        if (Request(ThreadActor, "sources", 5000, "", reply) && reply->TryGetMemberArray("sources", sources) &&
            sources)
            for (int i = 0; i < sources->Count(); ++i) {
                IPtr<IJsonObject> s;
                if (sources->TryGetObject(i, s) && s) {
                    std::string map;
                    const bool hasMap = s->TryGetMemberString("sourceMapURL", map);
                    NewSourceForm(*s, map, hasMap);
                }
            }
        found = FindDebugFileByRemoteName(actor, rec);
    }
    if (!found && !GetDebugFileRecByName(MainFile, rec, false)) return;
    if (rec.FileName.empty()) return;
    if (whyType == "debuggerStatement") Status.Include(TDebuggerStatus::ShowNextStop);
    else if (!isException) isException = whyType == "exception";
    // the frame's variables are asked for before the stop is shown: the windows read them when
    // they hear of it, which may be while a request waits
    IPtr<IJsonObject> environment;
    if (!frame->TryGetMemberObject("environment", environment) || !environment) {
        const std::string frameActor = frame->ReadString("actor", "");
        IPtr<IJsonObject> reply;
        if (!frameActor.empty() && Request(frameActor, "getEnvironment", 5000, "", reply)) environment = reply;
    }
    DoPaused(rec.FileName, int(line), int(column), isException);
    if (Paused.load()) FillFrame(*frame, environment ? environment.get() : nullptr);
}

// ---- sources ---------------------------------------------------------------------------------------------

void TFFDebugger40::NewSource(IJsonObject& packet) {
    IPtr<IJsonObject> source;
    if (!packet.TryGetMemberObject("source", source) || !source) return;
    std::string map;
    bool hasMap = source->TryGetMemberString("sourceMapURL", map);
    if (!hasMap) hasMap = packet.TryGetMemberString("sourceMapURL", map);
    NewSourceForm(*source, map, hasMap);
}

void TFFDebugger40::NewSourceForm(IJsonObject& source, const std::string& sourceMapUrl, bool hasMapUrl) {
    std::string url;
    if (!source.TryGetMemberString("url", url) || url.empty()) return;
    std::string actor;
    if (!RegisterActor(&source, "actor", &actor, ffSource)) return;
    std::string fileName;
    PathsManager->MapUrlToFile(url, fileName);
    if (fileName.empty()) return;
    TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, true, -1);
    if (!rec || rec->RemoteName == actor) return;
    rec->RemoteName = actor;
    if (!rec->Model || rec->Model->HasSourceMap() || !hasMapUrl || sourceMapUrl.empty()) return;
    std::string mapUrl = sourceMapUrl;
    if (mapUrl.find("://") == std::string::npos && mapUrl.rfind("data:", 0) != 0) {
        const size_t slash = url.rfind('/');
        mapUrl = (slash == std::string::npos ? std::string() : url.substr(0, slash + 1)) + mapUrl;
    }
    std::string mapFile;
    PathsManager->MapUrlToFile(mapUrl, mapFile);
    if (!mapFile.empty() && CheckFileExists(mapFile)) rec->Model->SetSourceMapFile(mapFile);
}

// ---- values --------------------------------------------------------------------------------------------------

bool TFFDebugger40::FillGrip(const std::string& name, IJSONData* grip, TDebugPropertyInfo& prop) {
    if (!grip) return false;
    prop = TDebugPropertyInfo();
    prop.Name = name;
    if (grip->IsObject()) {
        IPtr<IJsonObject> obj = grip->AsObject();
        const std::string type = obj->ReadString("type", "");
        if (type == "object") {
            const std::string cls = obj->ReadString("class", "");
            prop.Kind = cls == "Error" ? 5 : cls == "Function" ? 2 : 1;
            prop.Value = "object [" + cls + "]";
            prop.Ref = obj->ReadString("actor", "");
            prop.HasChildren = true;
        } else {
            prop.Value = type;
        }
        return true;
    }
    TJsonValue* v = grip->GetJsonData();
    if (!v) return false;
    switch (v->Kind()) {
        case jkString:
            prop.Value = v->StringValue();
            break;
        case jkBoolean:
            prop.Value = v->BooleanValue() ? "true" : "false";
            break;
        case jkNull:
            prop.Value = "null";
            break;
        default:
            prop.Value = v->Format(0, 0);
            break;
    }
    return true;
}

void TFFDebugger40::FillBindings(IJsonObject* obj, TDebugPropertyInfoArray& props) {
    if (!obj) return;
    for (const std::string& name : obj->GetNames()) {
        IPtr<IJsonObject> descriptor = obj->GetMemberObject(name);
        IPtr<IJSONData> value = descriptor ? Member(descriptor.get(), "value") : nullptr;
        if (!value) continue;  // an accessor
        TDebugPropertyInfo p;
        if (FillGrip(name, value.get(), p)) props.push_back(p);
    }
}

void TFFDebugger40::FillFrame(IJsonObject& frame, IJsonObject* known) {
    Location->Frames.clear();
    const std::string type = frame.ReadString("type", "");
    IPtr<IJsonObject> environment(known);
    if (!environment && (!frame.TryGetMemberObject("environment", environment) || !environment)) {
        // today's frames carry no environment: their actor hands it out
        IPtr<IJsonObject> reply;
        const std::string actor = frame.ReadString("actor", "");
        if (!actor.empty() && Request(actor, "getEnvironment", 5000, "", reply)) environment = reply;
    }
    TDebugFrameStack first;
    if (type == "call") {
        first.Name = frame.ReadPathString("callee/name", "");
        if (first.Name.empty()) first.Name = frame.ReadString("displayName", "");
        TDebugPropertyInfo p;
        if (FillGrip("this", Member(&frame, "this").get(), p)) first.Properties.push_back(p);
        IPtr<IJsonObject> bindings;
        if (environment && environment->TryGetMemberObject("bindings", bindings) && bindings) {
            IPtr<IJsonArray> args;
            if (bindings->TryGetMemberArray("arguments", args) && args)
                for (int i = 0; i < args->Count(); ++i) {
                    IPtr<IJsonObject> a;
                    if (args->TryGetObject(i, a)) FillBindings(a.get(), first.Properties);
                }
            FillBindings(bindings->GetMemberObject("variables").get(), first.Properties);
        }
    } else if (type == "global") {
        first.Name = "global";
        IPtr<IJsonObject> env = environment;
        for (int depth = 0; env && depth < 100; ++depth) {
            IPtr<IJSONData> object = Member(env.get(), "object");
            if (object) {
                TDebugPropertyInfo p;
                if (FillGrip("global", object.get(), p)) first.Properties.push_back(p);
                break;
            }
            IPtr<IJsonObject> parent;
            if (!env->TryGetMemberObject("parent", parent)) break;
            env = parent;
        }
    }
    first.Id = frame.ReadString("actor", "");
    first.Line = Location->Line;
    first.FileIndex = Location->FileIndex;
    Location->Frames.push_back(first);
    if (type == "call") Location->Frames.emplace_back();
}

namespace {

// The caller's answer, kept while the browser is asked.
struct TFFLaterAnswer {
    void* Tag = nullptr;
    std::function<void(void*, const TDebugPropertyInfoArray&)> Callback;
    void Give(const TDebugPropertyInfoArray& answer) const {
        if (Callback) Callback(Tag, answer);
    }
};

bool AsksLater(const TDebugAsyncRequest* request) { return request && request->Callback; }

TFFLaterAnswer TakeRequest(TDebugAsyncRequest* request) {
    request->Pending = true;
    return TFFLaterAnswer{request->Tag, request->Callback};
}

}  // namespace

bool TFFDebugger40::DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
    info.Value.clear();
    if (!Location || Location->Frames.empty()) return false;
    const std::string frameId = Location->Frames[0].Id;
    std::string console;
    if (AsksLater(request) && FirefoxVersion >= 67 && FindActorByRole(ffConsole, console)) {
        const TFFLaterAnswer answer{request->Tag, request->Callback};
        const bool sent = RequestLater(
            console, "evaluateJSAsync", 2000, "evaluationResult",
            [this, expr, answer](IPtr<IJsonObject> reply) {
                TDebugPropertyInfo value;
                if (!reply) {
                    answer.Give({});
                    return;
                }
                if (FillGrip(expr, Member(reply.get(), "result").get(), value)) answer.Give({value});
                else {
                    HandlePacket(*reply);
                    answer.Give({});
                }
            },
            "\"text\":" + Quote(expr) + ",\"frameActor\":" + Quote(frameId));
        if (sent) TakeRequest(request);
        return sent;
    }
    Status.Include(TDebuggerStatus::BackEndFlag3);
    bool ok = false;
    IPtr<IJsonObject> reply;
    try {
        if (FirefoxVersion >= 67) {
            std::string console;
            if (FindActorByRole(ffConsole, console) &&
                Request(console, "evaluateJSAsync", 2000, "evaluationResult", reply,
                        "\"text\":" + Quote(expr) + ",\"frameActor\":" + Quote(frameId))) {
                ok = FillGrip(expr, Member(reply.get(), "result").get(), info);
                if (!ok) HandlePacket(*reply);
            }
        } else if (Request(ThreadActor, "clientEvaluate", 2000, "paused", reply,
                           "\"expression\":" + Quote(expr) + ",\"frame\":" + Quote(frameId))) {
            IPtr<IJsonObject> finished;
            if (reply->TryGetPathObject("why/frameFinished", finished) && finished) {
                IPtr<IJSONData> grip = Member(finished.get(), "return");
                if (!grip) grip = Member(finished.get(), "throw");
                ok = FillGrip(expr, grip.get(), info);
            } else {
                Status.Exclude(TDebuggerStatus::BackEndFlag3);
                HandlePacket(*reply);
            }
        }
    } catch (...) {
        Status.Exclude(TDebuggerStatus::BackEndFlag3);
        throw;
    }
    Status.Exclude(TDebuggerStatus::BackEndFlag3);
    if (!ok) {
        info.Value.clear();
        info.Kind = 0;
        info.Ref.clear();
        info.HasChildren = false;
    }
    return ok;
}

void TFFDebugger40::DoEvaluateHint(const std::string& expr, TDebugPropertyInfo& info,
                                   TDebugPropertyInfoArray& children, std::string& text) {
    TSocketDebugger::DoEvaluateHint(expr, info, children, text);
    if (info.Kind != 5) return;
    for (const TDebugPropertyInfo& child : children)
        if (child.Name == "message") {
            text = child.Value;
            return;
        }
}

std::string TFFDebugger40::HintText(const TDebugPropertyInfo& info, const TDebugPropertyInfoArray& children) {
    // the hint of an error is its message
    if (info.Kind == 5)
        for (const TDebugPropertyInfo& child : children)
            if (child.Name == "message") return child.Value;
    return TSocketDebugger::HintText(info, children);
}

bool TFFDebugger40::DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                                   TDebugAsyncRequest* request) {
    bool ok = TSocketDebugger::DoGetVariables(path, vars, flag, request);
    if (path.empty()) {
        if (Location && !Location->Frames.empty()) {
            vars = Location->Frames[0].Properties;
            ok = true;
        }
        return ok;
    }
    if (AsksLater(request)) {
        // the path's value, then its members
        const TFFLaterAnswer answer{request->Tag, request->Callback};
        TDebugAsyncRequest value;
        value.Callback = [this, answer, flag](void*, const TDebugPropertyInfoArray& got) {
            if (got.empty() || got.front().Ref.empty()) {
                answer.Give({});
                return;
            }
            TDebugAsyncRequest members;
            members.Callback = [answer](void*, const TDebugPropertyInfoArray& list) { answer.Give(list); };
            TDebugPropertyInfoArray none;
            if (!DoGetProperties(got.front().Ref, none, flag, &members) || !members.Pending) answer.Give(none);
        };
        TDebugPropertyInfo info;
        info.Name = path;
        if (Evaluate(path, info, &value) && value.Pending) {
            request->Pending = true;
            return true;
        }
        if (!info.Ref.empty()) return DoGetProperties(info.Ref, vars, flag, nullptr);
        return ok;
    }
    TDebugPropertyInfo info;
    info.Name = path;
    if (Evaluate(path, info, nullptr) && !info.Ref.empty()) ok = DoGetProperties(info.Ref, vars, flag, nullptr);
    return ok;
}

void TFFDebugger40::ReadMembers(IJsonObject& reply, TDebugPropertyInfoArray& vars) {
    vars.clear();
    FillBindings(reply.GetMemberObject("ownProperties").get(), vars);
    IPtr<IJsonObject> proto;
    if (reply.TryGetMemberObject("prototype", proto) && proto) {
        TDebugPropertyInfo p;
        if (FillGrip("__proto__", Member(&reply, "prototype").get(), p)) vars.push_back(p);
    }
}

bool TFFDebugger40::DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool,
                                    TDebugAsyncRequest* request) {
    if (ref.empty()) return false;
    if (AsksLater(request)) {
        const TFFLaterAnswer answer{request->Tag, request->Callback};
        const bool sent = RequestLater(ref, "prototypeAndProperties", 5000, "", [this, answer](IPtr<IJsonObject> reply) {
            TDebugPropertyInfoArray members;
            if (reply) ReadMembers(*reply, members);
            answer.Give(members);
        });
        if (sent) TakeRequest(request);
        return sent;
    }
    IPtr<IJsonObject> reply;
    if (!Request(ref, "prototypeAndProperties", 5000, "", reply)) return false;
    ReadMembers(*reply, vars);
    return true;
}

}  // namespace orvik
