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

// Gives null both for a null object and for a missing member, so callers can hand in the result of
// a failed look-up unchecked. FillGrip takes that null in turn and answers false.
IPtr<IJSONData> Member(IJsonObject* obj, const std::string& name) {
    IPtr<IJSONData> data;
    if (obj && obj->TryGetMember(name, data)) return data;
    return nullptr;
}

}  // namespace

// ---- resuming ------------------------------------------------------------------------------------------

void TFFDebugger40::UpdateThreadConfiguration(bool force, TFFDone done) {
    std::string config;
    // Held as 0 or 1 to be compared with FPauseOnExceptionsSent, the value that last went out.
    const int pause = Options.Has(TDebuggerOption::IgnoreExceptions) ? 0 : 1;
    // Without a configuration actor, or with the same value already sent, there is nothing to ask.
    // Done still runs, at once, because SendResume posts its resume from there. Force sends the
    // value again even when it did not change.
    if (!FindActorByRole(ffThreadConfiguration, config) || (!force && pause == FPauseOnExceptionsSent)) {
        if (done) done();
        return;
    }
    // Noted when sending and not when answered, so a further resume before the answer does not
    // send the same setting twice.
    FPauseOnExceptionsSent = pause;
    // The reply's content is not read: whatever it says, Done lets the resume go on.
    const bool sent = RequestLater(config, "updateConfiguration", 2000, "",
                                   [done](IPtr<IJsonObject>) {
                                       if (done) done();
                                   },
                                   std::string("\"configuration\":{\"pauseOnExceptions\":") + (pause ? "true" : "false") +
                                       ",\"ignoreCaughtExceptions\":false}");
    // A request that did not go out has no answer to continue from, so the caller is continued
    // here.
    if (!sent && done) done();
}

// An empty limit is a plain resume; otherwise the thread runs until the limit stops it. Done ends
// the caller's queue step once the packet is posted, without waiting for the thread's answer.
void TFFDebugger40::SendResume(const std::string& limit, TFFDone done) {
    // the thread resumes with the configuration it was given
    UpdateThreadConfiguration(false, [this, limit, done, epoch = FEpoch] {
        // The epoch is the one at the time of asking. If it has changed while the configuration
        // was on its way, the resume belongs to an earlier state and is not posted, but Done still
        // runs, or the queue would stand still.
        if (epoch == FEpoch) {
            std::string args;
            if (!limit.empty()) args = "\"resumeLimit\":{\"type\":" + Quote(limit) + "}";
            // The comma goes in when a limit came first: "next" gives
            // "resumeLimit":{"type":"next"},"pauseOnExceptions":true, and an empty limit gives
            // "pauseOnExceptions":true alone.
            if (!Options.Has(TDebuggerOption::IgnoreExceptions))
                args += (args.empty() ? "" : ",") + std::string("\"pauseOnExceptions\":true");
            Post(ThreadActor, "resume", args);
        }
        if (done) done();
    });
}

// Sends the resume in one of two ways. Normally it becomes a step of its own behind those already
// queued. While WithInterrupt's closing step is running, FStepResume points to that step's Done,
// and the resume is sent inside the step instead of behind later ones.
void TFFDebugger40::ResumeWithLimit(const std::string& limit) {
    if (FStepResume && *FStepResume) {
        // asked by the step that ends a breakpoint batch: part of that step
        TFFDone done = std::move(*FStepResume);
        *FStepResume = nullptr;
        // SendResume now owns the step's end. The slot was emptied before, so WithInterrupt finds
        // no Done left and does not end the same step a second time.
        SendResume(limit, std::move(done));
        return;
    }
    QueueStep([this, limit](TFFDone done) { SendResume(limit, std::move(done)); });
}

void TFFDebugger40::DoStepInto() { ResumeWithLimit("step"); }
void TFFDebugger40::DoStepOver() { ResumeWithLimit("next"); }
void TFFDebugger40::DoStepOut() { ResumeWithLimit("finish"); }

// The "when":"onNext" argument tells a pause the user asked for from an interrupt made for
// breakpoints, which sends no such argument. HandlePaused looks for why/onNext and shows the stop
// only in the first case.
void TFFDebugger40::DoPause() {
    QueueStep([this](TFFDone done) {
        Post(ThreadActor, "interrupt", "\"when\":\"onNext\"");
        done();
    });
}

void TFFDebugger40::DoResume(bool) {
    ResumeWithLimit(std::string());
    // Cleared right away, though the resume may still wait in the queue. AfterResumed would
    // otherwise set Paused again.
    Interrupted = false;
}

// An interrupt still in force outlives the general handling of a resume: with Interrupted set,
// Paused is true again afterwards.
void TFFDebugger40::AfterResumed() {
    TSocketDebugger::AfterResumed();
    if (Interrupted) Paused.store(true);
}

// ---- interrupts --------------------------------------------------------------------------------------------

bool TFFDebugger40::InterruptForBreakpoints(std::function<void(bool paused)> done) {
    // False means that another interrupt is still unanswered and that Done will not run for this
    // call, so the caller has to end its own step. True means that Done has run or is left to the
    // answer.
    if (InInterrupt) return false;
    const auto give = [&done](bool paused) {
        if (done) done(paused);
    };
    // Nothing is counted here; ResumeAfterInterrupt leaves early on the same flag, which keeps
    // InterruptCount balanced.
    if (LinkFlags.Has(TFFLinkFlag::NoInterruptNeeded)) {
        give(true);
        return true;
    }
    // The thread already stands still, so no packet is needed and the interrupt is just counted.
    // At a stop shown to the user the count goes from 0 to 1 and back to 0, and
    // ResumeAfterInterrupt then finds Paused set and leaves the thread stopped.
    if (Paused.load() || Interrupted) {
        Interrupted = true;
        ++InterruptCount;
        give(true);
        return true;
    }
    // Set before the request goes out, since HandlePaused reads it: an "interrupted" pause that
    // comes while it is set does not turn Paused on. With Paused on, ResumeAfterInterrupt would
    // not let the thread run again.
    InInterrupt = true;
    const bool sent = RequestLater(ThreadActor, "interrupt", 5000, "paused",
                                   [this, done, epoch = FEpoch](IPtr<IJsonObject> reply) {
                                       // An answer to a question from an earlier epoch touches
                                       // neither the flags nor Done.
                                       if (epoch != FEpoch) return;
                                       InInterrupt = false;
                                       // A null reply means that no pause came. Nothing is counted
                                       // then, and Done hears false.
                                       if (reply) {
                                           Interrupted = true;
                                           ++InterruptCount;
                                       }
                                       if (done) done(reply != nullptr);
                                   });
    // The flag has to be taken back, or later calls would be turned away as if an interrupt were
    // still under way. The result stays true because Done has been told.
    if (!sent) {
        InInterrupt = false;
        give(false);
    }
    return true;
}

// Puts a bracket of two queue steps around what Body queues: the first interrupts the thread, the
// last lets it run again. Body itself runs at once, before the interrupt is even sent; it is its
// queued steps that wait for the pause. A call made from inside Body finds FBatch set and simply
// adds to the outer bracket, so a whole set of breakpoints costs one interrupt and one resume.
void TFFDebugger40::WithInterrupt(const std::function<void()>& body) {
    if (LinkFlags.Has(TFFLinkFlag::NoInterruptNeeded) || FBatch != 0) {
        body();
        return;
    }
    // The number names this batch for DropBatch. FBatch keeps it until the closing step is queued
    // and then goes back to 0, so later calls open a bracket of their own.
    const int batch = ++FBatchCount;
    FBatch = batch;
    QueueStep([this, batch](TFFDone done) {
        const bool asked = InterruptForBreakpoints([this, batch, done](bool paused) {
            // nothing of the batch goes to a thread that did not pause
            if (!paused) DropBatch(batch);
            done();
        });
        // The callback does not run when the interrupt was turned away, so the batch is dropped
        // and the step ended here.
        if (!asked) {
            DropBatch(batch);
            done();
        }
    });
    body();
    QueueStep([this](TFFDone done) {
        // Points to this step's local Done and is valid just for the call below, hence the reset
        // right after it. A ResumeWithLimit reached from that call takes Done over.
        FStepResume = &done;
        ResumeAfterInterrupt();
        FStepResume = nullptr;
        // Still filled when nothing was resumed, for example at a user's stop; the step then ends
        // here. Otherwise SendResume ends it.
        if (done) done();
    });
    FBatch = 0;
}

// Undoes one interrupt. With two counted, the first call goes from 2 to 1 and leaves the thread
// standing, the second from 1 to 0 lets it run. A thread that is Paused for the user stays stopped
// even at 0, and the count does not go below 0.
void TFFDebugger40::ResumeAfterInterrupt() {
    if (LinkFlags.Has(TFFLinkFlag::NoInterruptNeeded)) return;
    if (InterruptCount > 0) --InterruptCount;
    if (InterruptCount == 0 && !Paused.load()) Continue(false);
}

bool TFFDebugger40::SendBreakpointsOfFile(const std::string& fileName) {
    bool ok = true;
    // Capturing by reference works because WithInterrupt runs the body before it returns. The
    // result therefore says how the queuing went and not whether the browser took the breakpoints.
    WithInterrupt([&] { ok = TSocketDebugger::SendBreakpointsOfFile(fileName); });
    return ok;
}

void TFFDebugger40::SendAllBreakpoints() {
    WithInterrupt([&] { TSocketDebugger::SendAllBreakpoints(); });
}

// ---- breakpoints --------------------------------------------------------------------------------------

std::string TFFDebugger40::BreakpointLocation(const std::string& url, int line, int column) const {
    return std::string("\"location\":{\"") + (FirefoxVersion >= 67 ? "sourceUrl" : "url") + "\":" + Quote(url) +
           ",\"line\":" + std::to_string(line) + ",\"column\":" + std::to_string(column) + "}";
}

void TFFDebugger40::BreakpointColumn(const std::string& fileName, int line, int column,
                                     std::function<void(int column)> done) {
    TDebugFileRec rec;
    // The asked position is the key, not the found one, so the same breakpoint finds its column
    // again after a reload.
    const std::string key = fileName + ":" + std::to_string(line) + ":" + std::to_string(column);
    if (!GetDebugFileRecByName(fileName, rec, false) || rec.RemoteName.empty()) {
        // the source is not known (yet, or again after a reload): where the browser put it last time
        auto known = FKnownColumns.find(key);
        done(known != FKnownColumns.end() ? known->second : column);
        return;
    }
    const std::string l = std::to_string(line);
    const auto answered = [this, done, key, l, column](IPtr<IJsonObject> reply) {
        IPtr<IJsonArray> positions;
        // The reply lists the columns by line, under "positions". Without columns for this line
        // the asked one is kept, and nothing is remembered.
        if (!reply || !reply->TryGetPathArray("positions/" + l, positions) || !positions || positions->Count() == 0) {
            done(column);
            return;
        }
        // INT_MAX stands for "none found". First becomes the line's smallest column, After the
        // smallest at or behind the asked one; the order of the list does not matter.
        int first = INT_MAX, after = INT_MAX;
        for (int i = 0; i < positions->Count(); ++i) {
            int64_t c = 0;
            if (!positions->TryGetInteger(i, c)) continue;
            first = std::min<int>(first, int(c));
            if (c >= column) after = std::min<int>(after, int(c));
        }
        // With columns 4, 10 and 20 an asked 8 gives 10. An asked 25 has nothing behind it and
        // falls back to the line's first, 4.
        const int found = after != INT_MAX ? after : first != INT_MAX ? first : column;
        FKnownColumns[key] = found;
        done(found);
    };
    // The query covers the single line from column 0 to 100000. If it cannot be sent, the callback
    // does not run and Done gets the asked column here, so Done is called on this path too.
    if (!RequestLater(rec.RemoteName, "getBreakpointPositionsCompressed", 2000, "", answered,
                      "\"query\":{\"start\":{\"line\":" + l + ",\"column\":0},\"end\":{\"line\":" + l +
                          ",\"column\":100000}}"))
        done(column);
}

// Queues the change in one of three ways: through the watcher's breakpoint list, through the
// thread from Firefox 67 on, or through the source's actor before that. True does not mean that
// the browser accepted it.
bool TFFDebugger40::DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) {
    std::string url;
    PathsManager->MapFileToUrl(fileName, url);
    // read and written when the step runs
    auto entryRemoteId = [this, fileName, line](std::string* read, const std::string* write) {
        // Either pointer may be null. RemoteId has two uses: with the watcher's list it holds the
        // column the breakpoint was really set at, as text; before Firefox 67 it holds the
        // breakpoint's own actor.
        if (TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, false, -1))
            for (TDebugDocLineInfoRec& e : rec->Lines)
                if (e.Line == line) {
                    if (read) *read = e.RemoteId;
                    if (write) e.RemoteId = *write;
                    return;
                }
    };
    // A step that sends one request. Its answer is taken by it; the next step waits for the answer
    // only when OnReply reads it: an actor handles its packets in the order they came.
    const auto ask = [this](const std::string& to, const std::string& type, const std::string& args, int timeoutMs,
                            TFFDone done, std::function<void(IPtr<IJsonObject>)> onReply = nullptr) {
        const bool waits = onReply != nullptr;
        const bool sent = RequestLater(to, type, timeoutMs, "",
                                       [this, done, onReply, epoch = FEpoch](IPtr<IJsonObject> reply) {
                                           // Without OnReply the step has already been ended
                                           // below, and calling Done here would end it twice.
                                           if (!onReply) return;
                                           // An answer from an earlier epoch is not read, but the
                                           // step still ends so that the queue moves on.
                                           if (epoch == FEpoch) onReply(reply);
                                           done();
                                       },
                                       args);
        if (!sent || !waits) done();
    };
    std::string list;
    if (WatcherMode && FindActorByRole(ffBreakpointList, list)) {
        // the list breaks only at an exact position, which the source actor knows
        if (!enable) {
            QueueStep([this, list, url, line, column, entryRemoteId](TFFDone done) {
                std::string kept;
                entryRemoteId(&kept, nullptr);
                // removed at the position it was set at
                int c = column;
                // A breakpoint asked for at column 8 but set at 10 has "10" stored, and 10 is what
                // must be removed. With nothing stored, or text that is no number, the asked
                // column is used; C is set again because the parse may have changed it.
                if (kept.empty() || !TryParseInt(kept, c)) c = column;
                Post(list, "removeBreakpoint", BreakpointLocation(url, line, c));
                done();
            });
        } else {
            QueueStep([this, list, url, fileName, line, column, entryRemoteId, ask](TFFDone done) {
                BreakpointColumn(fileName, line, column,
                                 [this, list, url, line, entryRemoteId, ask, done, epoch = FEpoch](int c) {
                                     // The step ends without sending: the list actor was looked up
                                     // in an earlier epoch.
                                     if (epoch != FEpoch) return done();
                                     const std::string text = std::to_string(c);
                                     // Stored before the request goes out, so a removal queued
                                     // behind this step finds the column even though the answer is
                                     // not waited for.
                                     entryRemoteId(nullptr, &text);
                                     ask(list, "setBreakpoint", BreakpointLocation(url, line, c), 2000, done);
                                 });
            });
        }
        return true;
    }
    // Here the thread takes breakpoints by URL, so neither the source's actor nor a RemoteId is
    // needed, and the asked column goes out as it is. A removal is sent without an interrupt;
    // setting one needs the bracket.
    if (FirefoxVersion >= 67) {
        if (!enable) {
            QueueStep([this, url, line, column](TFFDone done) {
                Post(ThreadActor, "removeBreakpoint", BreakpointLocation(url, line, column));
                done();
            });
        } else {
            // The outer lambda may capture by reference since it runs at once. The step inside
            // runs later, after this method has returned, and must hold copies.
            WithInterrupt([&] {
                QueueStep([this, url, line, column, ask](TFFDone done) {
                    ask(ThreadActor, "setBreakpoint", BreakpointLocation(url, line, column), 2000, std::move(done));
                });
            });
        }
        return true;
    }
    TDebugFileRec rec;
    // This way needs the source's actor, which NewSourceForm puts into RemoteName. As long as it
    // is not known nothing is queued, and the answer is still true.
    if (!GetDebugFileRecByName(fileName, rec, false) || rec.RemoteName.empty()) return true;
    if (!enable) {
        QueueStep([this, entryRemoteId](TFFDone done) {
            std::string id;
            // Read when the step runs and not when it is queued: a set queued just before has by
            // then had its answer stored. An empty id means there is no actor to delete.
            entryRemoteId(&id, nullptr);
            if (!id.empty()) Post(id, "delete");
            done();
        });
    } else {
        WithInterrupt([&] {
            QueueStep([this, source = rec.RemoteName, url, line, column, ask, entryRemoteId](TFFDone done) {
                // Passing a reply handler makes the step wait, because the actor in the answer is
                // what a later "delete" is sent to.
                ask(source, "setBreakpoint", BreakpointLocation(url, line, column), 5000, std::move(done),
                    [entryRemoteId](IPtr<IJsonObject> reply) {
                        // Without an answer the entry keeps the RemoteId it had.
                        if (!reply) return;
                        const std::string actor = reply->ReadString("actor", "");
                        entryRemoteId(nullptr, &actor);
                    });
            });
        });
    }
    return true;
}

// ---- pauses --------------------------------------------------------------------------------------------

void TFFDebugger40::HandlePaused(IJsonObject& packet) {
    // Pauses during the attaching are not shown; the thread is sent on at once.
    if (LinkFlags.Has(TFFLinkFlag::Attaching)) {
        DoResume(false);
        return;
    }
    // The flag counts for one pause: it is cleared first, and that pause leads to a refresh in
    // place of a shown stop.
    if (Status.Has(TDebuggerStatus::PausedAfterReload)) {
        Status.Exclude(TDebuggerStatus::PausedAfterReload);
        Refresh(false);
        return;
    }
    const std::string why = packet.ReadPathString("why/type", "");
    // The thread stands still after attaching, but not for the user: Interrupted is set and Paused
    // is left alone.
    if (why == "attached") {
        Attached = true;
        Interrupted = true;
    } else if (why == "interrupted") {
        // The member is there for a pause asked by DoPause, and that one is shown.
        IPtr<IJSONData> onNext;
        if (packet.TryGetPathData("why/onNext", onNext)) {
            Paused.store(true);
            ShowStop(packet);
        } else {
            Interrupted = true;
            // With InInterrupt set this is the pause InterruptForBreakpoints waits for, and Paused
            // must stay off so that the thread can be resumed afterwards. Otherwise nobody here is
            // waiting for it, and it counts as a real pause.
            if (!InInterrupt) Paused.store(true);
        }
    } else {
        ShowStop(packet);
    }
}

// A stop on its way to be shown.
struct TFFDebugger40::TFFStop {
    // The stop is shared by callbacks that may run after the packet's handler has returned, so it
    // holds counted references to the packet and its parts.
    IPtr<IJsonObject> Packet, Frame, Environment;
    std::string Actor, WhyType;
    int64_t Line = 0, Column = 0;
    bool IsException = false;
    // Compared with FEpoch when an answer comes; a stop from an earlier epoch is then dropped.
    uint64_t Epoch = 0;
};

// First stage of showing a stop: reads the reason and the position, and asks the thread for its
// sources when the stop's source is not known yet. ShowStopFound then gets the variables, and
// ShowStopNow shows the stop. Either stage may wait for an answer, so the stop can appear well
// after this method has returned.
void TFFDebugger40::ShowStop(IJsonObject& packet) {
    IPtr<IJsonObject> why = packet.GetMemberObject("why");
    IPtr<IJsonObject> frameFinished;
    auto stop = std::make_shared<TFFStop>();
    stop->Packet = IPtr<IJsonObject>(&packet);
    stop->Epoch = FEpoch;
    stop->WhyType = why ? why->ReadString("type", "") : std::string();
    if (why && why->TryGetMemberObject("frameFinished", frameFinished) && frameFinished) {
        IPtr<IJsonObject> preview;
        // The frame was left by a throw. The error's name and message are put out as the first
        // line, with the non-empty lines of its stack below.
        if (frameFinished->TryGetPathObject("throw/preview", preview) && preview) {
            stop->IsException = true;
            std::vector<std::string> lines{preview->ReadString("name", "") + ": " +
                                           preview->ReadString("message", "")};
            const std::string stack = preview->ReadString("stack", "");
            size_t start = 0;
            // Cuts the stack at line breaks. A text ending in a break leaves Start at its size and
            // ends the loop there; one without a final break ends at the check for npos, after its
            // last piece was added.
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
    IPtr<IJsonObject> where;
    if (!packet.TryGetMemberObject("frame", stop->Frame) || !stop->Frame ||
        !stop->Frame->TryGetMemberObject("where", where) || !where)
        return;
    // Before Firefox 67 the actor is looked for inside the position's "source"; the plain "actor"
    // member is read for later versions and when the first look-up gave nothing.
    if (FirefoxVersion < 67) stop->Actor = where->ReadPathString("source/actor", "");
    if (stop->Actor.empty()) stop->Actor = where->ReadString("actor", "");
    if (!where->TryGetMemberInteger("line", stop->Line) || !where->TryGetMemberInteger("column", stop->Column)) return;
    TDebugFileRec rec;
    const bool found = !stop->Actor.empty() && FindDebugFileByRemoteName(stop->Actor, rec);
    // Waiting helps only when there is an actor to find and a thread to ask. In the other cases
    // the stop goes on as it is.
    if (found || stop->Actor.empty() || ThreadActor.empty()) {
        ShowStopFound(stop);
        return;
    }
    // a load-time stop comes before its script's "newSource"
    // the thread's plain answers to a resume or a breakpoint may come first
    const bool sent = RequestLater(
        ThreadActor, "sources", 5000, "",
        [this, stop](IPtr<IJsonObject> reply) {
        if (stop->Epoch != FEpoch) return;
        IPtr<IJsonArray> sources;
        // The listed sources are registered as if they had been announced, which lets the next
        // stage find the file by its actor. Without a usable reply the stop still goes on and
        // falls back to the main file.
        if (reply && reply->TryGetMemberArray("sources", sources) && sources)
            for (int i = 0; i < sources->Count(); ++i) {
                IPtr<IJsonObject> s;
                if (sources->TryGetObject(i, s) && s) {
                    std::string map;
                    const bool hasMap = s->TryGetMemberString("sourceMapURL", map);
                    NewSourceForm(*s, map, hasMap);
                }
            }
        ShowStopFound(stop);
        },
        std::string(), "sources");
    if (!sent) ShowStopFound(stop);
}

void TFFDebugger40::ShowStopFound(const std::shared_ptr<TFFStop>& stop) {
    TDebugFileRec rec;
    const bool found = !stop->Actor.empty() && FindDebugFileByRemoteName(stop->Actor, rec);
    // A stop in an unknown source is placed in the main file; without a file name it goes no
    // further.
    if ((!found && !GetDebugFileRecByName(MainFile, rec, false)) || rec.FileName.empty()) return;
    // the frame's variables are asked for before the stop is shown: the windows read them when
    // they hear of it
    if (stop->Frame->TryGetMemberObject("environment", stop->Environment) && stop->Environment) {
        ShowStopNow(stop);
        return;
    }
    const std::string frameActor = stop->Frame->ReadString("actor", "");
    // An empty actor skips the request, and the stop is then shown without an environment.
    const bool sent = !frameActor.empty() &&
                      RequestLater(frameActor, "getEnvironment", 5000, "", [this, stop](IPtr<IJsonObject> reply) {
                          if (stop->Epoch != FEpoch) return;
                          // Null when no answer came in time; FillFrame copes with that and leaves
                          // the frame's variables out.
                          stop->Environment = reply;
                          ShowStopNow(stop);
                      });
    if (!sent) ShowStopNow(stop);
}

void TFFDebugger40::ShowStopNow(const std::shared_ptr<TFFStop>& stop) {
    TDebugFileRec rec;
    // Looked up anew, as the stop carries just the actor and answers may have been waited for
    // since the last look-up.
    const bool found = !stop->Actor.empty() && FindDebugFileByRemoteName(stop->Actor, rec);
    if ((found || GetDebugFileRecByName(MainFile, rec, false)) && !rec.FileName.empty()) {
        bool isException = stop->IsException;
        if (stop->WhyType == "debuggerStatement") Status.Include(TDebuggerStatus::ShowNextStop);
        else if (!isException) isException = stop->WhyType == "exception";
        // Comes before FillFrame, which takes the line and the file index from Location. FillFrame
        // is left out if Paused is not set after the call.
        DoPaused(rec.FileName, int(stop->Line), int(stop->Column), isException);
        if (Paused.load()) FillFrame(*stop->Frame, stop->Environment ? stop->Environment.get() : nullptr);
    }
}

// ---- sources ---------------------------------------------------------------------------------------------

void TFFDebugger40::NewSource(IJsonObject& packet) {
    IPtr<IJsonObject> source;
    if (!packet.TryGetMemberObject("source", source) || !source) return;
    std::string map;
    bool hasMap = source->TryGetMemberString("sourceMapURL", map);
    // The map's URL may stand in the source or beside it in the packet; the source's own comes
    // first.
    if (!hasMap) hasMap = packet.TryGetMemberString("sourceMapURL", map);
    NewSourceForm(*source, map, hasMap);
}

// Ties a source's actor to the local file its URL maps to; breakpoints and stops find each other
// through that RemoteName. The same source can arrive twice, by announcement and by the list
// ShowStop asks for.
void TFFDebugger40::NewSourceForm(IJsonObject& source, const std::string& sourceMapUrl, bool hasMapUrl) {
    std::string url;
    if (!source.TryGetMemberString("url", url) || url.empty()) return;
    std::string actor;
    if (!RegisterActor(&source, "actor", &actor, ffSource)) return;
    std::string fileName;
    PathsManager->MapUrlToFile(url, fileName);
    if (fileName.empty()) return;
    TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, true, -1);
    // The same actor again changes nothing. A different one, as after a reload, replaces the old.
    if (!rec || rec->RemoteName == actor) return;
    rec->RemoteName = actor;
    if (!rec->Model || rec->Model->HasSourceMap() || !hasMapUrl || sourceMapUrl.empty()) return;
    std::string mapUrl = sourceMapUrl;
    // A relative map URL is taken from the script's folder: for a script at js/app.js the map
    // app.js.map becomes js/app.js.map. Full URLs and "data:" URLs stay as they are.
    if (mapUrl.find("://") == std::string::npos && mapUrl.rfind("data:", 0) != 0) {
        const size_t slash = url.rfind('/');
        mapUrl = (slash == std::string::npos ? std::string() : url.substr(0, slash + 1)) + mapUrl;
    }
    std::string mapFile;
    PathsManager->MapUrlToFile(mapUrl, mapFile);
    // The model gets a map only when it has none yet and the mapped file exists on disk.
    if (!mapFile.empty() && CheckFileExists(mapFile)) rec->Model->SetSourceMapFile(mapFile);
}

// ---- values --------------------------------------------------------------------------------------------------

bool TFFDebugger40::FillGrip(const std::string& name, IJSONData* grip, TDebugPropertyInfo& prop) {
    // Turns a value as the protocol sends it into a property: objects come as a description with a
    // type, plain values as JSON itself. False means there was no value to read.
    if (!grip) return false;
    prop = TDebugPropertyInfo();
    prop.Name = name;
    if (grip->IsObject()) {
        IPtr<IJsonObject> obj = grip->AsObject();
        const std::string type = obj->ReadString("type", "");
        if (type == "object") {
            const std::string cls = obj->ReadString("class", "");
            // Kind 5 is what HintText looks for to show an error's message.
            prop.Kind = cls == "Error" ? 5 : cls == "Function" ? 2 : 1;
            prop.Value = "object [" + cls + "]";
            // The object's actor; DoGetProperties sends its request for the members there.
            prop.Ref = obj->ReadString("actor", "");
            prop.HasChildren = true;
        } else {
            // Values with a type but no members show the type as text: {"type":"undefined"} gives
            // "undefined".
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
            // Numbers come here and are written as JSON text.
            prop.Value = v->Format(0, 0);
            break;
    }
    return true;
}

// Reads an object that maps names to descriptors, the form shared by a frame's arguments and
// variables and by an object's own properties. The found values are added to what Props already
// holds.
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

// Rebuilds the call stack from the stop's top frame. Known is the environment fetched beforehand
// and may be null, in which case the frame's own is tried. A call gets "this", its arguments and
// its variables, in that order; global code gets the global object.
void TFFDebugger40::FillFrame(IJsonObject& frame, IJsonObject* known) {
    Location->Frames.clear();
    const std::string type = frame.ReadString("type", "");
    IPtr<IJsonObject> environment(known);
    // today's frames carry no environment: their actor handed it out before the stop was shown
    if (!environment) frame.TryGetMemberObject("environment", environment);
    TDebugFrameStack first;
    if (type == "call") {
        first.Name = frame.ReadPathString("callee/name", "");
        if (first.Name.empty()) first.Name = frame.ReadString("displayName", "");
        TDebugPropertyInfo p;
        if (FillGrip("this", Member(&frame, "this").get(), p)) first.Properties.push_back(p);
        IPtr<IJsonObject> bindings;
        if (environment && environment->TryGetMemberObject("bindings", bindings) && bindings) {
            IPtr<IJsonArray> args;
            // The arguments are an array with an object for each argument, which keeps their
            // order; the variables are one object.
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
        // Climbs from the innermost scope to the first one that has an object. The limit of 100
        // ends the climb should the chain of parents not end by itself.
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
    // DoEvaluate hands this actor back to the browser, so that the expression is evaluated in this
    // frame.
    first.Id = frame.ReadString("actor", "");
    first.Line = Location->Line;
    first.FileIndex = Location->FileIndex;
    Location->Frames.push_back(first);
    // Just the top frame is read from the packet; below a call stands one empty entry.
    if (type == "call") Location->Frames.emplace_back();
}

namespace {

// The caller's answer, kept while the browser is asked.
struct TFFLaterAnswer {
    // Tag and Callback are copied out of the request, so the answer does not depend on the
    // caller's request object still being there.
    void* Tag = nullptr;
    std::function<void(void*, const TDebugPropertyInfoArray&)> Callback;
    void Give(const TDebugPropertyInfoArray& answer) const {
        if (Callback) Callback(Tag, answer);
    }
};

bool AsksLater(const TDebugAsyncRequest* request) { return request && request->Callback; }

// Pending tells the caller that the callback will bring the answer. DoEvaluate and DoGetProperties
// come here after the request has been handed on, so a refused one stays unmarked.
TFFLaterAnswer TakeRequest(TDebugAsyncRequest* request) {
    request->Pending = true;
    return TFFLaterAnswer{request->Tag, request->Callback};
}

}  // namespace

// Starts the evaluation in the top frame and returns before the value is known. True means that
// the answer comes through the request's callback, as a list with one value or an empty list on
// failure. Info is just cleared here.
bool TFFDebugger40::DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
    info.Value.clear();
    if (!Location || Location->Frames.empty()) return false;
    // the answer comes only through a request: nothing waits for the browser
    if (!AsksLater(request)) return false;
    const std::string frameId = Location->Frames[0].Id;
    const TFFLaterAnswer answer{request->Tag, request->Callback};
    // Older versions evaluate on the thread, in the queue of steps; later ones ask the console
    // actor, without a queue step.
    if (FirefoxVersion < 67) {
        if (ThreadActor.empty()) return false;
        ClientEvaluate(expr, frameId, [answer](const TDebugPropertyInfoArray& got) { answer.Give(got); });
        TakeRequest(request);
        return true;
    }
    std::string console;
    if (!FindActorByRole(ffConsole, console)) return false;
    const bool sent = RequestLater(
        console, "evaluateJSAsync", FirefoxTestHooks().EvaluateMs, "evaluationResult",
        [this, expr, answer](IPtr<IJsonObject> reply) {
            TDebugPropertyInfo value;
            if (!reply) {
                answer.Give({});
                return;
            }
            if (FillGrip(expr, Member(reply.get(), "result").get(), value)) answer.Give({value});
            else {
                // A reply without a readable "result" is handled like any other packet, and the
                // caller gets an empty list.
                HandlePacket(*reply);
                answer.Give({});
            }
        },
        "\"text\":" + Quote(expr) + ",\"frameActor\":" + Quote(frameId));
    if (sent) TakeRequest(request);
    return sent;
}

void TFFDebugger40::EndClientEvaluation() {
    // The flag stands as long as one evaluation is open: from 2 to 1 it stays, from 1 to 0 it
    // goes. An extra call at 0 does nothing.
    if (FClientEvaluations > 0 && --FClientEvaluations == 0) Status.Exclude(TDebuggerStatus::BackEndFlag3);
}

void TFFDebugger40::ClientEvaluate(const std::string& expr, const std::string& frameId,
                                   std::function<void(const TDebugPropertyInfoArray&)> give) {
    // the thread runs one evaluation at a time, and a resume sent meanwhile would find it running
    QueueStep([this, expr, frameId, give](TFFDone done) {
        // Counted before sending; both the answer and a failed sending take it back through
        // EndClientEvaluation.
        ++FClientEvaluations;
        Status.Include(TDebuggerStatus::BackEndFlag3);
        const bool sent = RequestLater(
            ThreadActor, "clientEvaluate", FirefoxTestHooks().EvaluateMs, "paused",
            [this, expr, give, done](IPtr<IJsonObject> reply) {
                EndClientEvaluation();
                TDebugPropertyInfo value;
                IPtr<IJsonObject> finished;
                // The result arrives as a pause whose reason is a finished frame. A thrown value
                // is given as the result just like a returned one.
                if (reply && reply->TryGetPathObject("why/frameFinished", finished) && finished) {
                    IPtr<IJSONData> grip = Member(finished.get(), "return");
                    if (!grip) grip = Member(finished.get(), "throw");
                    if (FillGrip(expr, grip.get(), value)) give({value});
                    else give({});
                } else {
                    // another pause (a breakpoint the evaluation ran into) is a stop
                    if (reply) HandlePacket(*reply);
                    give({});
                }
                done();
            },
            "\"expression\":" + Quote(expr) + ",\"frame\":" + Quote(frameId));
        if (!sent) {
            EndClientEvaluation();
            give({});
            done();
            return;
        }
        // an answer after the time-out (to the waiter RequestLater just added): a result is
        // dropped, another pause is a stop
        FLater.back()->OnLate = [this](IPtr<IJsonObject> reply) {
            IPtr<IJsonObject> finished;
            if (!reply->TryGetPathObject("why/frameFinished", finished) || !finished) HandlePacket(*reply);
        };
    }, [give] { give({}); });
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
        // An empty path means the top frame's variables, which FillFrame has already stored, so
        // they are given at once and no callback is needed.
        if (Location && !Location->Frames.empty()) {
            vars = Location->Frames[0].Properties;
            ok = true;
        }
        return ok;
    }
    if (AsksLater(request)) {
        // the path's value, then its members
        const TFFLaterAnswer answer{request->Tag, request->Callback};
        // These two requests are locals and end with their blocks; that works because the methods
        // they go to copy Tag and Callback before returning.
        TDebugAsyncRequest value;
        value.Callback = [this, answer, flag](void*, const TDebugPropertyInfoArray& got) {
            // No value, or a plain one such as a number, has no actor to ask and so no members.
            if (got.empty() || got.front().Ref.empty()) {
                answer.Give({});
                return;
            }
            TDebugAsyncRequest members;
            members.Callback = [answer](void*, const TDebugPropertyInfoArray& list) { answer.Give(list); };
            TDebugPropertyInfoArray none;
            // If the members cannot be asked for, the caller still gets an empty list, since it
            // was already told that an answer would come.
            if (!DoGetProperties(got.front().Ref, none, flag, &members) || !members.Pending) answer.Give(none);
        };
        TDebugPropertyInfo info;
        info.Name = path;
        if (Evaluate(path, info, &value) && value.Pending) {
            request->Pending = true;
            return true;
        }
    }
    return ok;
}

void TFFDebugger40::ReadMembers(IJsonObject& reply, TDebugPropertyInfoArray& vars) {
    vars.clear();
    FillBindings(reply.GetMemberObject("ownProperties").get(), vars);
    IPtr<IJsonObject> proto;
    // A prototype that is null is not an object and adds no "__proto__" entry.
    if (reply.TryGetMemberObject("prototype", proto) && proto) {
        TDebugPropertyInfo p;
        if (FillGrip("__proto__", Member(&reply, "prototype").get(), p)) vars.push_back(p);
    }
}

// Asks the object's actor for its members; Ref is the actor FillGrip stored. False means that
// nothing was sent and that the callback will not run.
bool TFFDebugger40::DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool,
                                    TDebugAsyncRequest* request) {
    if (ref.empty()) return false;
    if (AsksLater(request)) {
        const TFFLaterAnswer answer{request->Tag, request->Callback};
        const bool sent = RequestLater(ref, "prototypeAndProperties", FirefoxTestHooks().MembersMs, "",
                                       [this, answer](IPtr<IJsonObject> reply) {
                                           TDebugPropertyInfoArray members;
                                           // Without a reply the list stays empty but is still
                                           // given, so the caller does not wait for good.
                                           if (reply) ReadMembers(*reply, members);
                                           answer.Give(members);
                                       });
        if (sent) TakeRequest(request);
        return sent;
    }
    // the answer comes only through a request: nothing waits for the browser
    return false;
}

}  // namespace orvik
