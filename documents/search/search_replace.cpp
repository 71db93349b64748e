// Search and replace by the option bits over a search target.
#include "documents/search/search_replace.h"

#include <vector>

namespace orvik {

namespace {

// Runs one search, or a replacement of one match or of all, on an editor reached through its
// target interface. The option bits and the selection first become a scope and a start point for
// the search engine. Finding or replacing a single match then returns early, while replacing all
// gathers the matches and their replacement texts before the first edit. These are applied as
// joined pieces or, with a prompt, one at a time. The text view is read only before the first
// edit, because an edit ends its validity.
struct TPendingReplace {
    size_t Start;
    size_t End;
    std::string Text;  // regular expressions only; plain text uses the template
};

}  // namespace

TSearchReplaceResult SearchReplaceText(ISearchTarget& target, std::string_view search, std::string_view replace,
                                       TSynSearchOptions options) {
    TSearchReplaceResult result;
    if (search.empty()) return result;
    TTextSearch engine(search, options, target.WordDelimiters());
    const std::string_view text = target.Text();
    engine.SetText(text);

    size_t selStart = 0, selEnd = 0;
    target.GetSelection(selStart, selEnd);
    // The selection is put in order before it is cut to the text: 8..3 in a text of 5 bytes
    // becomes 3..8, then 3..5.
    if (selStart > selEnd) std::swap(selStart, selEnd);
    if (selEnd > text.size()) selEnd = text.size();
    if (selStart > selEnd) selStart = selEnd;

    const bool backwards = (options & ssoBackwards) != 0;
    size_t scopeStart = 0, scopeEnd = text.size(), startPoint;
    bool skipEmpty = false;
    // With an empty selection the selected-only bit has no effect, and the branches below choose
    // the start in the whole text.
    if ((options & ssoSelectedOnly) && selStart != selEnd) {
        scopeStart = selStart;
        scopeEnd = selEnd;
        startPoint = backwards ? scopeEnd : scopeStart;
    } else if (options & ssoEntireScope) {
        startPoint = backwards ? scopeEnd : scopeStart;
    } else {
        const bool cont = (options & ssoFindContinue) != 0;
        // Continuing leaves the selected match out: with 4..7 selected, a forward search goes on
        // from 7 and a backward one from 4. Without it the selection itself can match again.
        startPoint = backwards ? (cont ? selStart : selEnd) : (cont ? selEnd : selStart);
        // Searching on from a caret: an empty match right there would be found again and again.
        skipEmpty = selStart == selEnd;
    }

    const bool readOnly = target.ReadOnly();
    // Read-only clears both replace flags, so even a replace-all request then takes the
    // find-and-select path below.
    const bool replaceAll = (options & ssoReplaceAll) && !readOnly;
    const bool replaceOne = (options & ssoReplace) && !readOnly && !replaceAll;
    const bool prompt = (options & ssoPrompt) != 0;

    if (!replaceAll) {
        TSearchMatch m;
        const bool found = backwards ? engine.FindBackward(scopeStart, startPoint, skipEmpty, m)
                                     : engine.FindForward(startPoint, scopeEnd, skipEmpty, m);
        if (!found) return result;
        result.Found = 1;
        if (!replaceOne) {
            target.Select(m.Start, m.End, backwards);
            return result;
        }
        // The template is expanded before anything is selected or edited, so a malformed one
        // raises with the target unchanged.
        const std::string repl = engine.Replacement(m, replace);
        target.Select(m.Start, m.End, backwards);
        if (prompt) {
            const int action = target.ConfirmReplace(search, replace, m.Start);
            if (action == raCancel) {
                result.Cancelled = true;
                return result;
            }
            // Any answer other than cancel or skip replaces this one match, raReplaceAll included.
            if (action == raSkip) return result;
        }
        target.BeginEdit();
        target.Replace(m.Start, m.End, repl);
        target.EndEdit();
        result.Replaced = 1;
        const size_t caret = backwards ? m.Start : m.Start + repl.size();
        target.Select(caret, caret, false);
        return result;
    }

    // Every match first, from the text as it is; then the changes, match by match.
    std::vector<TPendingReplace> matches;
    const bool regExpr = engine.IsRegExpr();
    auto collect = [&](const TSearchMatch& m) {
        // The expansion happens inside the callback, while the engine still holds this match's
        // data; it also makes a bad template raise before any edit.
        matches.push_back({m.Start, m.End, regExpr ? engine.Replacement(m, replace) : std::string()});
        return true;
    };
    if (backwards)
        engine.FindAll(scopeStart, startPoint, collect);
    else
        engine.FindAll(startPoint, scopeEnd, collect, skipEmpty);
    // FindAll can skip an empty match only at the start of its range. Going backwards the caret is
    // at the range's end, so an empty match there comes last and is dropped here.
    if (backwards && skipEmpty && !matches.empty() && matches.back().Start == startPoint &&
        matches.back().End == startPoint)
        matches.pop_back();
    if (matches.empty()) return result;

    if (!prompt) {
        // Neighbouring matches go in as one piece where no line mark lies between them: the same
        // text and marks as match by match, at a fraction of the editor's cost per change.
        const size_t kMaxPiece = 64 * 1024;
        struct TPiece {
            size_t Start, End;
            std::string Text;
        };
        std::vector<TPiece> pieces;
        for (size_t k = 0; k < matches.size(); ++k) {
            const TPendingReplace& m = matches[k];
            const std::string_view repl = regExpr ? std::string_view(m.Text) : replace;
            if (!pieces.empty()) {
                TPiece& last = pieces.back();
                // Joining also takes in the unchanged text between two matches. Replacing "a" by
                // "bb" in "a-a" first gives the piece 0..1 "bb", then 0..3 "bb-bb", which is a
                // single edit.
                if (m.End - last.Start <= kMaxPiece && target.MayJoin(last.Start, m.End)) {
                    last.Text.append(text.substr(last.End, m.Start - last.End));
                    last.Text.append(repl);
                    last.End = m.End;
                    continue;
                }
            }
            pieces.push_back({m.Start, m.End, std::string(repl)});
        }
        target.BeginEdit();
        long long delta = 0;
        size_t caret = 0;
        const size_t n = pieces.size();
        for (size_t k = 0; k < n; ++k) {
            // Backwards the pieces are applied from the last to the first, so an edit never shifts
            // those still to come and delta stays 0.
            const TPiece& p = pieces[backwards ? n - 1 - k : k];
            const size_t s = size_t(static_cast<long long>(p.Start) + delta);
            target.Replace(s, size_t(static_cast<long long>(p.End) + delta), p.Text);
            // Growth so far, added to later offsets: replacing 1..2 by four bytes adds 3, so a
            // piece gathered at 3 is replaced at 6.
            if (!backwards) delta += static_cast<long long>(p.Text.size()) - static_cast<long long>(p.End - p.Start);
            caret = backwards ? s : s + p.Text.size();
        }
        target.EndEdit();
        // Counts the matches, not the pieces they were joined into.
        result.Found = result.Replaced = int(matches.size());
        target.Select(caret, caret, false);
        return result;
    }

    bool askEach = prompt;
    bool editing = false;
    long long delta = 0;
    size_t caret = 0;
    bool moved = false;
    const size_t n = matches.size();
    for (size_t k = 0; k < n; ++k) {
        const TPendingReplace& m = matches[backwards ? n - 1 - k : k];
        const std::string_view repl = regExpr ? std::string_view(m.Text) : replace;
        const size_t s = size_t(static_cast<long long>(m.Start) + delta);
        const size_t e = size_t(static_cast<long long>(m.End) + delta);
        // Counted before the prompt, so skipped matches and the one at which the user cancels are
        // in Found but not in Replaced.
        ++result.Found;
        if (askEach) {
            target.Select(s, e, backwards);
            const int action = target.ConfirmReplace(search, replace, s);
            if (action == raCancel) {
                result.Cancelled = true;
                break;
            }
            if (action == raSkip) continue;
            if (action == raReplaceAll) askEach = false;
        }
        // The undo step opens at the first accepted match, so skipping them all opens none.
        // Cancelling leaves the loop by break, so an open step is still closed and earlier
        // replacements stay.
        if (!editing) {
            target.BeginEdit();
            editing = true;
        }
        target.Replace(s, e, repl);
        ++result.Replaced;
        if (!backwards) delta += static_cast<long long>(repl.size()) - static_cast<long long>(m.End - m.Start);
        caret = backwards ? s : s + repl.size();
        moved = true;
    }
    if (editing) target.EndEdit();
    // If nothing was replaced, the match last shown by the prompt stays selected.
    if (moved) target.Select(caret, caret, false);
    return result;
}

}  // namespace orvik
