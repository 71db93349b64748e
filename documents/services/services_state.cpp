// Flags, parse callbacks, start-up and the quoted-value rules of the shared editor services.
#include "documents/services/services_state.h"

#include "codemodel/parsing/parse_hooks.h"
#include "foundation/core/app_event_counts.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"

namespace orvik {

std::atomic<bool> CloseDeferred{false};

namespace {
bool gStarted = false;
int gCheckStartedEvent = 0;
std::atomic<bool> gCheckStartWanted{false};
std::string gTempListFile;

bool IsQuote(char c) { return c == '"' || c == '\''; }
}  // namespace

bool ParseMustStop() {
    // Loaded once, so both bits are tested on the same value. The two flags after it are separate
    // loads, and the four together are no single snapshot.
    const uint16_t state = AppState.load();
    return (state & (asTerminating | asProjectOpening)) != 0 || CloseDeferred.load() || CheckStopRequested.load();
}

bool ParseMayContinue() { return !ParseMustStop(); }

void InstallParseCallbacks() {
    // The file argument is ignored: the answer rests on global flags alone and is the same for
    // each file.
    ParseAllowedHook = [](const IPtr<ILangsFile>&) { return ParseMayContinue(); };
}

void RemoveParseCallbacks() { ParseAllowedHook = nullptr; }

void InitEditorServicesUnit() {
    // A repeated start returns here, so no second event id is allocated while the first is in use.
    if (gStarted) return;
    gStarted = true;
    gTempListFile = IncludeTrailingPathDelimiter(GetUserTemplateFolder() + "Styles") + "CSSRelFiles.tx";
    gCheckStartedEvent = AllocAppEventIds(1);
    // A check starts at every tick; the check says itself when it changed something.
    SetAppEventRoutine(gCheckStartedEvent);
}

void DoneEditorServicesUnit() {
    if (!gStarted) return;
    gStarted = false;
    gTempListFile.clear();
    // The routine is switched off while the id is still known; zeroing the id first would lose it.
    SetAppEventRoutine(gCheckStartedEvent, false);
    gCheckStartedEvent = 0;
}

bool EditorServicesUnitStarted() { return gStarted; }
int CheckStartedEventId() { return gCheckStartedEvent; }
void WantDefinitionsCheckStart() { gCheckStartWanted = true; }
// Reads and clears in one atomic step, so a request set by another thread is not wiped unseen.
// Several requests before one take count as one.
bool TakeDefinitionsCheckStartWanted() { return gCheckStartWanted.exchange(false); }
const std::string& TempFileListFileName() { return gTempListFile; }

TQuotedValueRule PrepareQuotedValueRule(std::string_view text, size_t start, size_t end, size_t caret, bool quoted,
                                        bool plain) {
    TQuotedValueRule r;
    if (text.size() < start) {
        r.Stop = true;
        return r;
    }
    size_t pos = caret;
    // The caret stands just behind a closing quote. For x="ab" with start 2, end 6 and caret 6,
    // the word is scanned back from offset 5 and becomes ab. A range of length 1 is a lone quote
    // and is left to the other branch.
    if (caret == end && end > 0 && end <= text.size() && IsQuote(text[end - 1]) && end - start != 1) {
        r.CaretMove = -1;
        quoted = true;
        pos = end - 1;
    } else {
        size_t p = caret > text.size() ? text.size() : caret;
        while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
        const bool quoteBefore = p > 0 && IsQuote(text[p - 1]);
        // The caret stands on the opening quote, so it moves inside and Word stays empty. A quote
        // before the caret, blanks skipped, rules this case out.
        if (!quoteBefore && caret == start && start < text.size() && IsQuote(text[start])) {
            r.CaretMove = 1;
            r.SetWord = true;
            r.QuoteDelimiters = true;
            return r;
        }
    }
    if (!plain || quoted) r.QuoteDelimiters = true;
    if (quoted) {
        r.SetWord = true;
        if (pos > text.size()) pos = text.size();
        size_t b = pos;
        // A blank stops the scan too, so a value with several words yields the part after the last
        // blank before pos.
        auto stops = [](char c) { return c == ' ' || c == '"' || c == '\'' || c == '='; };
        while (b > 0 && !stops(text[b - 1])) --b;
        r.Word = std::string(text.substr(b, pos - b));
    }
    return r;
}

}  // namespace orvik
