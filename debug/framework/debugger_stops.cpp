// The paused side of a debugger: which reported stops are shown, stepping, pausing and resuming,
// page reloads, and the evaluation wrappers the windows call.
#include "codemodel/files/parsed_file.h"
#include "codemodel/files/source_map.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "foundation/files/files.h"

namespace orvik {

// Carries out the commands sent as MainCmdDebugEvent messages; other messages are ignored. At the
// entry point the program runs on unless a pause was requested, in which case one step over makes
// the next stop come right away.
void TCustomDebugger::HandleMessage(TDebugMessage& msg) {
    if (msg.WParam != MainCmdDebugEvent) return;
    switch (int(msg.LParam.AsInt())) {
        case deStepInto:
            StepInto();
            break;
        case deStepOver:
            StepOver();
            break;
        case deEntryPoint:
            if (BreakRequested) StepOver();
            else Continue(false);
            break;
        case deContinue:
            Continue(false);
            break;
        case deUIClosed:
        case deStop:
            DoStopped();
            break;
        default:
            break;
    }
}

// Resolves the file name for a reported stop. A false result means the stop has no usable file or
// line and the back-end has already been told to move on, so the caller must not resume it again.
bool TCustomDebugger::MapLocation(std::string& fileName, int& line, int column) {
    if (!fileName.empty()) fileName = ResolveLinkedPath(fileName);
    if (fileName.empty() || line == 0) {
        // These call the Do methods directly, so StepMode, Location and Paused stay as they are
        // and the command in progress goes on. A requested pause comes first, because it has to
        // end at the next place that has a source line.
        if (BreakRequested) DoStepInto();
        else if (StepMode == smRun) DoResume(false);
        else DoStepOver();
        return false;
    }
    return true;
}

// Decides whether a reported stop is shown to the user or passed over by stepping or continuing. A
// stop passes the file check, the main file check and the line filter in that order; only one that
// gets through all of them fills Location and sets Paused.
void TCustomDebugger::DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) {
    if (InStop || !Running.load()) return;
    int fileIndex = GetDebugFileIndex(fileOrUrl, true, -1);
    TDebugFileRec rec;
    GetDebugFileRec(fileIndex, rec);
    std::string fileName = fileOrUrl;
    if (rec.HasSourceMap && rec.Model) {
        TCustomSourceMap* map = nullptr;
        std::string source;
        int32_t srcLine = 0, srcColumn = 0;
        // The position is replaced only when the map loads, knows the position and names a file
        // that can be found. If one of these fails, the stop keeps the generated file, line and
        // column.
        if (rec.Model->GetSourceMap(map) && map && map->Refresh() &&
            map->OriginalPositionFor(line, column, source, srcLine, srcColumn)) {
            std::string srcFile;
            int srcIndex = -1;
            if (FindGeneratedFile(fileIndex, source, srcFile, srcIndex) && srcIndex >= 0) {
                fileIndex = srcIndex;
                fileName = srcFile;
                line = srcLine;
                column = srcColumn;
                // Read the record again for the source file, since the tests of HasSourceMap below
                // must be about the file that will be shown.
                GetDebugFileRec(fileIndex, rec);
            }
        }
    }
    // Without a file there is nothing to show, so leave the function. This holds for exceptions as
    // well, as it comes before the exception test.
    if (!CheckFileExists(fileName)) {
        StepOut();
        return;
    }
    if (Status.Has(TDebuggerStatus::SkipToMainFile)) {
        if (StepMode == smStepOver && !IsSameFileName(fileOrUrl, MainFile)) {
            StepOut();
            // StepOut has just set smStepOut. Putting smStepOver back lets the next stop outside
            // the main file meet the same condition, so stepping out repeats until the main file
            // is reached.
            StepMode = smStepOver;
            return;
        }
        Status.Exclude(TDebuggerStatus::SkipToMainFile);
    }
    // With ShowNextStop set and FilterForcedStops off, the stop skips the whole filter and is
    // shown wherever it is. AfterResume clears ShowNextStop, so it has to be set again after a
    // resume.
    if (!Status.Has(TDebuggerStatus::ShowNextStop) || Options.Has(TDebuggerOption::FilterForcedStops)) {
        bool show = false;
        // The same position reported again while already paused is dropped, so no second pause
        // event is posted.
        if (Paused.load() && Location && Location->Line == line && Location->Column == column &&
            Location->FileIndex == fileIndex)
            return;
        if (isException) {
            show = true;
        } else if (BreakRequested && !rec.HasSourceMap) {
            // The request is used up by the stop it leads to; left set, it would also force later
            // stops to be shown.
            BreakRequested = false;
            show = true;
        } else {
            TDebugDocLineInfoRec entry;
            const bool found = FindLineInfo(fileIndex, line, column, entry);
            // An active, unmapped entry is a line where stopping is wanted, so neither running nor
            // stepping passes it over here. It can still be skipped by the StepOverLine test
            // below.
            if (!(found && entry.Active && !entry.Mapped)) {
                if (StepMode == smRun) {
                    ++AutoContinueCount;
                    if (found) {
                        column = entry.Column;
                        // A found entry that is unmapped must be inactive to get here. Its own
                        // column is used for the breakpoint call, because the reported column may
                        // differ from the one the entry holds.
                        if (!entry.Mapped) DoSetBreakpoint(fileName, line, column, false);
                    }
                    Continue(false);
                    StepOverLine = -1;
                    return;
                }
                // While stepping, a line of a mapped file with no active entry is left by stepping
                // out. In a file without a map the same line goes on to be shown.
                if (rec.HasSourceMap) {
                    ++AutoContinueCount;
                    StepOut();
                    BreakRequested = false;
                    StepOverLine = -1;
                    return;
                }
            }
        }
        if (!show && StepOverLine == line) {
            StepOver();
            StepOverLine = -1;
            return;
        }
    }
    // Counts the filtered stops since the last one shown, so a shown stop starts it again at zero.
    AutoContinueCount = 0;
    Location->FileIndex = fileIndex;
    Location->FileName = fileName;
    Location->Line = line;
    Location->Column = column;
    // Set only after Location is filled, so code that sees Paused as true finds the new position.
    // The event comes last for the same reason.
    Paused.store(true);
    PostDebugEvent(isException ? dePausedOnException : dePaused);
}

// Decides what a fresh page does: pause again after a reload that was pending while Watching is
// on, or when the launched process is in the foreground. Otherwise breakpoints are switched off,
// and BreakpointsDeactivated records it so that a later pause here can switch them on again.
void TCustomDebugger::OnPageReloaded() {
    FilesChanged.store(0);
    auto pauseAgain = [this] {
        if (Status.Has(TDebuggerStatus::BreakpointsDeactivated)) {
            DoSetBreakpointsActive(true);
            Status.Exclude(TDebuggerStatus::BreakpointsDeactivated);
        }
        Status.Include(TDebuggerStatus::PausedAfterReload);
        // DoPause is called instead of Pause, so BreakRequested stays unchanged and the call is
        // made even if Paused is still true.
        DoPause();
    };
    if (Status.Has(TDebuggerStatus::ReloadPending)) {
        Status.Exclude(TDebuggerStatus::ReloadPending);
        if (!Watching) return;
        pauseAgain();
        return;
    }
    // The hook may be unset, so it is tested before the call; unset counts as not in the
    // foreground.
    if (DebugHooks().IsLaunchedProcessInForeground && DebugHooks().IsLaunchedProcessInForeground()) {
        pauseAgain();
        return;
    }
    DoSetBreakpointsActive(false);
    Status.Include(TDebuggerStatus::BreakpointsDeactivated);
}

void TCustomDebugger::Pause() {
    if (Paused.load()) return;
    // Set before the back-end is asked, so the resulting stop already finds the request. DoPaused
    // would otherwise pass over a stop on a line with no active entry while running.
    BreakRequested = true;
    DoPause();
}

// With repeatLastStep the last kind of step is issued again through its full method; if the last
// command was a run, or with false, the program runs freely.
void TCustomDebugger::Continue(bool repeatLastStep) {
    if (repeatLastStep) {
        switch (StepMode) {
            case smStepInto:
                StepInto();
                return;
            case smStepOver:
                StepOver();
                return;
            case smStepOut:
                StepOut();
                return;
            default:
                StepMode = smRun;
                break;
        }
    } else {
        StepOverLine = -1;
        StepMode = smRun;
    }
    if (StepMode == smRun) {
        DoResume(false);
        AfterResume();
    }
}

void TCustomDebugger::StepInto() {
    StepOverLine = -1;
    StepMode = smStepInto;
    DoStepInto();
    AfterResume();
}

void TCustomDebugger::StepOver() {
    // Read the position before AfterResume clears Location. DoPaused compares the line with the
    // next stop; -1 means there is no line to skip.
    StepOverLine = Location ? Location->Line : -1;
    StepOverFileIndex = Location ? GetDebugFileIndex(Location->FileName, false, -1) : -1;
    StepMode = smStepOver;
    DoStepOver();
    AfterResume();
}

void TCustomDebugger::StepOut() {
    StepOverLine = -1;
    StepMode = smStepOut;
    DoStepOut();
    AfterResume();
}

// Shared end of each resume and step: drops the old position and marks the program as running.
// Paused is false before listeners are notified, so an evaluation they start is refused instead of
// reaching a running program.
void TCustomDebugger::AfterResume() {
    if (Location) Location->Clear();
    Status.Exclude(TDebuggerStatus::ShowNextStop);
    Paused.store(false);
    NotifyDebugEvent(deResumed);
    AfterResumed();
}

// ---- evaluation ----------------------------------------------------------------------------------------

void TCustomDebugger::DoEvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text) {
    TDebugPropertyInfo info;
    info.Name = expr;
    text = DoEvaluate(expr, info, request) ? info.Value : std::string();
}

// Builds the hint from the value and, if there are members, one line for each that has a value. A
// value Object with a = 1, an empty b and c = 3 gives three lines: Object, a = 1, c = 3.
void TCustomDebugger::DoEvaluateHint(const std::string& expr, TDebugPropertyInfo& info,
                                     TDebugPropertyInfoArray& children, std::string& text) {
    text.clear();
    info.Name = expr;
    if (!DoEvaluate(expr, info, nullptr) || info.Kind == kdEvaluationError) return;
    text = info.Value;
    if (!info.HasChildren) return;
    children.clear();
    // Members are listed through the reference when the value has one, otherwise by the expression
    // itself.
    const bool listed = !info.Ref.empty() ? DoGetProperties(info.Ref, children, true, nullptr)
                                          : DoGetVariables(expr, children, true, nullptr);
    if (!listed && children.empty()) return;
    std::string lines;
    for (const TDebugPropertyInfo& child : children) {
        if (child.Value.empty()) continue;
        if (!lines.empty()) lines += "\n";
        lines += child.Name + " = " + child.Value;
    }
    if (!lines.empty()) text += "\n" + lines;
}

void TCustomDebugger::DoEvaluateToString(const std::string& expr, std::string& text) {
    TDebugPropertyInfo info;
    info.Name = expr;
    text = DoEvaluate(expr, info, nullptr) ? info.Value : std::string();
}

void TCustomDebugger::DoEvaluateById(int id, std::string& text) {
    TDebugPropertyInfo info;
    text = DoEvaluateByRef(id, info, nullptr) ? info.Value : std::string();
}

// Assigns by evaluating expr=value, so x and 5 become x=5. The value goes in as source text and
// must be a valid expression of the debugged language.
void TCustomDebugger::DoSetValueLater(const std::string& expr, const std::string& value,
                                      TDebugAsyncRequest* request) {
    std::string text;
    DoEvaluateText(expr + "=" + value, request, text);
}

// Assigns, then reads the expression back and compares texts. True therefore means an exact match:
// setting 1.0 where the program reports 1 gives false, though the assignment was carried out.
bool TCustomDebugger::DoSetValue(const std::string& expr, const std::string& value) {
    std::string text;
    EvaluateText(expr + "=" + value, nullptr, text);
    EvaluateToString(expr, text);
    return text == value;
}

// The wrappers from here on reach the back-end only while paused. The output is cleared first, so
// an empty text can mean not paused, failed, or an empty value.
void TCustomDebugger::EvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text) {
    text.clear();
    if (Paused.load()) DoEvaluateText(expr, request, text);
}

void TCustomDebugger::EvaluateHint(const std::string& expr, std::string& text) {
    text.clear();
    if (!Paused.load()) return;
    TDebugPropertyInfo info;
    TDebugPropertyInfoArray children;
    DoEvaluateHint(expr, info, children, text);
}

void TCustomDebugger::EvaluateToString(const std::string& expr, std::string& text) {
    text.clear();
    if (Paused.load()) DoEvaluateToString(expr, text);
}

void TCustomDebugger::EvaluateById(int id, std::string& text) {
    text.clear();
    if (Paused.load()) DoEvaluateById(id, text);
}

bool TCustomDebugger::Evaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
    info = TDebugPropertyInfo{};
    info.Name = expr;
    return Paused.load() && DoEvaluate(expr, info, request);
}

bool TCustomDebugger::EvaluateByRef(int id, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
    info = TDebugPropertyInfo{};
    return Paused.load() && DoEvaluateByRef(id, info, request);
}

bool TCustomDebugger::SetValue(const std::string& expr, const std::string& value) {
    return Paused.load() && DoSetValue(expr, value);
}

bool TCustomDebugger::SetValueById(int id, const std::string& value) {
    return Paused.load() && DoSetValueById(id, value);
}

bool TCustomDebugger::GetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                                   TDebugAsyncRequest* request) {
    vars.clear();
    if (!Paused.load()) return false;
    // The returned flag is not used; success means that something was listed. An answer still to
    // come through the request therefore also gives false.
    DoGetVariables(path, vars, flag, request);
    return !vars.empty();
}

bool TCustomDebugger::GetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool flag,
                                    TDebugAsyncRequest* request) {
    vars.clear();
    if (!Paused.load()) return false;
    DoGetProperties(ref, vars, flag, request);
    return !vars.empty();
}

// ---- requests of the windows, answered later ----------------------------------------------------------

std::string TCustomDebugger::HintText(const TDebugPropertyInfo& info, const TDebugPropertyInfoArray& children) {
    std::string text = info.Value, lines;
    for (const TDebugPropertyInfo& child : children) {
        if (child.Value.empty()) continue;
        if (!lines.empty()) lines += "\n";
        lines += child.Name + " = " + child.Value;
    }
    if (!lines.empty()) text += "\n" + lines;
    return text;
}

// Delivers the hint through done, at once or when the back-end answers. The callbacks hold this,
// so the debugger must outlive a pending request.
void TCustomDebugger::EvaluateHintAsync(const std::string& expr, std::function<void(const std::string&)> done) {
    if (!done) return;
    if (!Paused.load()) {
        done(std::string());
        return;
    }
    if (!AnswersLater()) {
        std::string text;
        EvaluateHint(expr, text);
        done(text);
        return;
    }
    // Shared, because both the stored callback and the code after DoEvaluate may have to call it.
    auto finish = std::make_shared<std::function<void(const std::string&)>>(std::move(done));
    TDebugAsyncRequest request;
    request.Callback = [this, expr, finish](void*, const TDebugPropertyInfoArray& answer) {
        TDebugPropertyInfo info = answer.empty() ? TDebugPropertyInfo{} : answer.front();
        info.Name = expr;
        // an expression that does not evaluate (a keyword under the mouse) has no value to show
        if (info.Kind == kdEvaluationError) {
            (*finish)(std::string());
            return;
        }
        // The program may have been resumed before the answer came, and then its members can no
        // longer be asked for, so the value alone is shown.
        if (!info.HasChildren || !Paused.load()) {
            (*finish)(info.Value);
            return;
        }
        // the members come with a second answer; a back-end that lists nothing answers nothing
        auto shown = std::make_shared<bool>(false);
        TDebugAsyncRequest listing;
        listing.Callback = [this, info, finish, shown](void*, const TDebugPropertyInfoArray& children) {
            // The flag is shared with the direct path below, so the hint is delivered once even if
            // the listing is answered during the call.
            if (*shown) return;
            *shown = true;
            (*finish)(HintText(info, children));
        };
        TDebugPropertyInfoArray children;
        if (!info.Ref.empty()) DoGetProperties(info.Ref, children, true, &listing);
        else DoGetVariables(expr, children, true, &listing);
        if (!listing.Pending && !*shown) {
            *shown = true;
            (*finish)(HintText(info, children));
        }
    };
    TDebugPropertyInfo info;
    info.Name = expr;
    // Pending decides who answers: if set, the callback does. Otherwise the result is delivered
    // here, empty on failure and without members on success.
    if (!DoEvaluate(expr, info, &request) && !request.Pending) (*finish)(std::string());
    else if (!request.Pending) (*finish)(HintText(info, {}));
}

// Sets a value and reports whether it reads back as the same text, together with that text.
// Without done nothing is assigned at all.
void TCustomDebugger::SetValueAsync(const std::string& expr, const std::string& value,
                                    std::function<void(bool, const std::string&)> done) {
    if (!done) return;
    if (!Paused.load()) {
        done(false, std::string());
        return;
    }
    if (!AnswersLater()) {
        std::string text;
        const bool ok = SetValue(expr, value);
        // SetValue returns only a flag, so the expression is read once more to get the text for
        // done.
        EvaluateToString(expr, text);
        done(ok, text);
        return;
    }
    auto finish = std::make_shared<std::function<void(bool, const std::string&)>>(std::move(done));
    // The assignment's answer is not needed: the reading is sent after it and answered after it.
    TDebugAsyncRequest assign;
    assign.Callback = [](void*, const TDebugPropertyInfoArray&) {};
    DoSetValueLater(expr, value, &assign);
    std::string text;
    TDebugAsyncRequest read;
    read.Callback = [value, finish](void*, const TDebugPropertyInfoArray& answer) {
        const std::string back = answer.empty() ? std::string() : answer.front().Value;
        (*finish)(back == value, back);
    };
    DoEvaluateText(expr, &read, text);
    // When the reading was answered at once, text already holds the value and the result is given
    // here; otherwise the callback gives it.
    if (!read.Pending) (*finish)(text == value, text);
}

}  // namespace orvik
