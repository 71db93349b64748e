// A debugger back-end for the tests: records run, step and stop calls in a log shared by every
// object of it (side runs make new ones), and plays the session state and the paused location the
// test sets.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_session.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/threads/thread.h"

namespace orvik::test {

class TStandInDebugger : public TCustomDebugger {
public:
    using TLog = std::shared_ptr<std::vector<std::string>>;
    TStandInDebugger(const std::string& id, TLog log) : Log(std::move(log)) { Name = id; }

    // Registers one with the manager under its id name; the manager owns it.
    static TStandInDebugger* Register(const std::string& id, TLog log) {
        auto* d = static_cast<TStandInDebugger*>(
            DebuggerManager().RegisterDebugger(std::make_unique<TStandInDebugger>(id, std::move(log))));
        DebuggerManager().AddDebuggerName(id, d);
        return d;
    }

    std::unique_ptr<TCustomDebugger> NewInstance() const override {
        return std::make_unique<TStandInDebugger>(Name, Log);
    }
    bool Run(const std::string& fileName, bool, bool, const std::string&, int32_t cmdId, bool noDebug,
             const std::string&, bool, bool interactive, const std::string&) override {
        Log->push_back(Name + (noDebug ? " run " : " debug ") + fileName + " " + std::to_string(cmdId) +
                       (IsSideRun() ? " side" : ""));
        Interactive = interactive;
        return true;
    }
    void DoStepInto() override { Log->push_back(Name + " step into"); }
    void DoStepOver() override { Log->push_back(Name + " step over"); }
    bool Disconnect() override {
        Log->push_back(Name + " stop");
        return true;
    }
    bool RunsInConsole(uint8_t fileType) override { return Console; }
    TqxMenuItem* GetFileTypeMenu(uint8_t fileType, bool noDebug) override {
        return fileType == MenuFileType ? Menu : nullptr;
    }

    // ---- values while paused, from the test's tables ----
    // Variables by path ("" the stop's own) and members by reference; evaluations by expression and
    // by numeric id ("#7"). With Later every request given a record is answered later, through the
    // main-thread queue (CheckSynchronize delivers).
    std::map<std::string, TDebugPropertyInfoArray> VarsByPath;
    std::map<std::string, TDebugPropertyInfoArray> VarsByRef;
    std::map<std::string, TDebugPropertyInfo> Evals;
    bool Later = false;

    // The run the test plays: the back-end's session begins as a started run's would (the windows
    // read the session), without the state's event; a run's back-end is the active one.
    void BeginSession() {
        if (GetActiveDebugger() != this) DebuggerManager().SetActiveDebugger(this);
        const TDebugSession* s = DebuggerManager().Session();
        if (!s || s->Debugger() != this) DebuggerManager().NoteDebuggerState(*this, TDebuggerState::Starting);
    }
    void SetPaused(bool paused) {
        BeginSession();
        Paused.store(paused);
    }
    bool AnswersLater() override { return Later; }
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool, TDebugAsyncRequest* request) override {
        Log->push_back("vars " + path);
        return Answer(VarsByPath, path, vars, request);
    }
    bool DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool, TDebugAsyncRequest* request) override {
        Log->push_back("props " + ref);
        return Answer(VarsByRef, ref, vars, request);
    }
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override {
        Log->push_back("eval " + expr);
        auto it = Evals.find(expr);
        if (it == Evals.end()) return false;
        TDebugPropertyInfo found = it->second;
        found.Name = expr;
        if (Later && request) {
            request->Pending = true;
            TDebugAsyncRequest r = *request;
            TThread::ForceQueue(nullptr, [r, found] { r.Callback(r.Tag, {found}); });
            return true;
        }
        info = found;
        return true;
    }
    bool DoEvaluateByRef(int id, TDebugPropertyInfo& info, TDebugAsyncRequest*) override {
        Log->push_back("evalid " + std::to_string(id));
        auto it = Evals.find("#" + std::to_string(id));
        if (it == Evals.end()) return false;
        info = it->second;
        return true;
    }
    bool DoSetValue(const std::string& expr, const std::string& value) override {
        Log->push_back("set " + expr + " " + value);
        Evals[expr].Value = value;
        return true;
    }
    bool DoSetValueById(int id, const std::string& value) override {
        Log->push_back("setid " + std::to_string(id) + " " + value);
        auto it = Evals.find("#" + std::to_string(id));
        if (it == Evals.end()) return false;
        it->second.Value = value;
        return true;
    }
    // The log entries that start with Prefix.
    std::vector<std::string> Logged(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : *Log)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    // The session as the test plays it.
    void PlayState(TDebuggerState state, bool running) {
        Running.store(running);
        SetState(state);
    }
    void SetRunningOnly(bool running) {
        BeginSession();
        Running.store(running);
    }
    void SetPausedAt(const std::string& file, int line) {
        BeginSession();
        Location->FileName = file;
        Location->Line = line;
    }

    TLog Log;
    bool Console = false;

private:
    bool Answer(const std::map<std::string, TDebugPropertyInfoArray>& table, const std::string& key,
                TDebugPropertyInfoArray& vars, TDebugAsyncRequest* request) {
        auto it = table.find(key);
        const TDebugPropertyInfoArray found = it == table.end() ? TDebugPropertyInfoArray() : it->second;
        if (Later && request) {
            request->Pending = true;
            TDebugAsyncRequest r = *request;
            TThread::ForceQueue(nullptr, [r, found] { r.Callback(r.Tag, found); });
            return false;
        }
        vars = found;
        return !found.empty();
    }

public:
    TqxMenuItem* Menu = nullptr;
    uint8_t MenuFileType = 0;
};

}  // namespace orvik::test
