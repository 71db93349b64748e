#include "editor/gui/lexer/lexer_adapter.h"
#include "platform/synedit/fast_cast.h"

#include <atomic>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <climits>
#include <functional>

#include "editor/gui/lexer/scintilla_lines.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/highlighters/common_fold_highlighter.h"
#include "editor/highlighters/multi_highlighter_base.h"
#include "platform/synedit/custom_highlighter.h"
#include "platform/synedit/fold_highlighter.h"
#include "platform/synedit/fold_nodes.h"
#include "platform/synedit/fold_view.h"
#include "platform/synedit/range_list.h"

namespace orvik {

using Sci = QsciScintillaBase;

namespace {

// Styles Scintilla keeps for itself (default, line numbers, braces, control characters...).
bool IsReservedStyle(int style) { return style >= 32 && style <= 39; }

// A highlighter is shared by every editor that shows its class, but holds one change handler:
// this table hands an attribute change on to each adapter of that highlighter.
struct TChangeListeners {
    std::vector<TSynLexerAdapter*> Adapters;
    std::function<void(TSynCustomHighlighter&)> Previous;
};
std::map<TSynCustomHighlighter*, TChangeListeners>& Listeners() {
    static std::map<TSynCustomHighlighter*, TChangeListeners> m;
    return m;
}

void Subscribe(TSynCustomHighlighter* hl, TSynLexerAdapter* adapter) {
    auto it = Listeners().find(hl);
    if (it == Listeners().end()) {
        TChangeListeners& l = Listeners()[hl];
        l.Previous = hl->OnHighlightChanged;
        hl->OnHighlightChanged = [hl](TSynCustomHighlighter& h) {
            auto found = Listeners().find(hl);
            if (found == Listeners().end()) return;
            const auto adapters = found->second.Adapters;
            const auto previous = found->second.Previous;
            for (TSynLexerAdapter* a : adapters) a->ApplyAllStyles();
            if (previous) previous(h);
        };
        it = Listeners().find(hl);
    }
    it->second.Adapters.push_back(adapter);
}

void Unsubscribe(TSynCustomHighlighter* hl, TSynLexerAdapter* adapter) {
    auto it = Listeners().find(hl);
    if (it == Listeners().end()) return;
    auto& v = it->second.Adapters;
    v.erase(std::remove(v.begin(), v.end(), adapter), v.end());
    if (v.empty()) {
        hl->OnHighlightChanged = it->second.Previous;
        Listeners().erase(it);
    }
}

}  // namespace

// The comment fold commands on this editor: folding maps onto Scintilla's fold of the line,
// hiding onto hidden lines (Scintilla never hides the first line of the text).
class TAdapterFoldView : public ISynFoldView {
public:
    explicit TAdapterFoldView(TSynLexerAdapter& adapter) : FAdapter(adapter) {
        FAdapter.EnsureStyledTo(-1);
        FAdapter.Bind();
    }
    TSynCustomFoldHighlighter* FoldHighlighter() const override {
        return FastCast<TSynCustomFoldHighlighter>(FAdapter.Highlighter());
    }
    int LineCount() const override { return FAdapter.Lines().Count(); }
    void CollapseFold(int line, int nodeIndex, bool byHiding) override {
        const int end = EndLine(line, nodeIndex);
        if (end <= line) return;
        TSourceEditor& ed = FAdapter.Editor();
        if (byHiding) {
            ed.SendScintilla(Sci::SCI_HIDELINES, (unsigned long)line, long(end));
        } else if ((ed.SendScintilla(Sci::SCI_GETFOLDLEVEL, (unsigned long)line) & Sci::SC_FOLDLEVELHEADERFLAG) &&
                   ed.SendScintilla(Sci::SCI_GETLASTCHILD, (unsigned long)line, -1L) == end) {
            ed.SendScintilla(Sci::SCI_FOLDLINE, (unsigned long)line, long(Sci::SC_FOLDACTION_CONTRACT));
        } else {
            // Not the outermost fold of the line: its lines are hidden, the first stays shown.
            ed.SendScintilla(Sci::SCI_HIDELINES, (unsigned long)(line + 1), long(end));
        }
        FAdapter.FCollapsed[{line, nodeIndex}] = {byHiding, end};
    }
    void ExpandFold(int line, int nodeIndex) override {
        auto it = FAdapter.FCollapsed.find({line, nodeIndex});
        const int end = it != FAdapter.FCollapsed.end() ? it->second.second : EndLine(line, nodeIndex);
        TSourceEditor& ed = FAdapter.Editor();
        if (ed.SendScintilla(Sci::SCI_GETFOLDLEVEL, (unsigned long)line) & Sci::SC_FOLDLEVELHEADERFLAG)
            ed.SendScintilla(Sci::SCI_FOLDLINE, (unsigned long)line, long(Sci::SC_FOLDACTION_EXPAND));
        if (end >= line) ed.SendScintilla(Sci::SCI_SHOWLINES, (unsigned long)line, long(end));
        if (it != FAdapter.FCollapsed.end()) FAdapter.FCollapsed.erase(it);
    }
    bool IsFoldCollapsed(int line, int nodeIndex) const override {
        auto it = FAdapter.FCollapsed.find({line, nodeIndex});
        if (it == FAdapter.FCollapsed.end()) return false;
        TSourceEditor& ed = FAdapter.Editor();
        const int probe = std::min(line + 1, it->second.second);
        return ed.SendScintilla(Sci::SCI_GETLINEVISIBLE, (unsigned long)probe) == 0 ||
               ed.SendScintilla(Sci::SCI_GETFOLDEXPANDED, (unsigned long)line) == 0;
    }

private:
    // The node's fold index counts the opening fold nodes before it on the line.
    int EndLine(int line, int nodeIndex) const {
        TSynCustomFoldHighlighter* fh = FoldHighlighter();
        if (!fh) return -1;
        auto nodes = fh->FoldNodeInfo(line);
        int foldIndex = 0;
        for (int i = 0; i < nodeIndex && i < nodes->Count(); ++i) {
            const auto action = nodes->Item(i).FoldAction;
            if ((action & sfaOpen) && (action & sfaFold)) ++foldIndex;
        }
        return fh->FoldEndLine(line, foldIndex);
    }
    TSynLexerAdapter& FAdapter;
};

namespace {
std::atomic<int> liveAdapters{0};
}  // namespace

int TSynLexerAdapter::LiveCount() { return liveAdapters.load(); }

TSynLexerAdapter::TSynLexerAdapter(TSourceEditor& editor, TSynCustomHighlighter* highlighter)
    : QsciLexerCustom(&editor), FEditor(editor), FHighlighter(highlighter),
      FLines(std::make_unique<TScintillaLines>(editor)), FStyleAttrs(256, nullptr) {
    ++liveAdapters;
    FLanguage = highlighter ? highlighter->GetLanguageName() : std::string();
    if (FLanguage.empty()) FLanguage = "Text";
    // Style changes need no notice; text changes and fold changes do.
    editor.SendScintilla(Sci::SCI_SETMODEVENTMASK, (unsigned long)(Sci::SC_MODEVENTMASKALL & ~Sci::SC_MOD_CHANGESTYLE));
    editor.SendScintilla(Sci::SCI_SETIDLESTYLING, (unsigned long)Sci::SC_IDLESTYLING_ALL);
    connect(&editor, &QsciScintillaBase::SCN_MODIFIED, this, &TSynLexerAdapter::OnModified);
    for (TSynCustomHighlighter* hl : AllHighlighters()) {
        Subscribe(hl, this);
        // Every attribute gets its style up front, so that the widget sets them all with the lexer.
        for (int i = 0; i < hl->AttrCount(); ++i) StyleOf(hl->Attribute(i));
    }
    if (highlighter) highlighter->AttachToLines(FLines.get());
}

TSynLexerAdapter::~TSynLexerAdapter() {
    --liveAdapters;
    disconnect(&FEditor, nullptr, this, nullptr);
    for (TSynCustomHighlighter* hl : AllHighlighters()) Unsubscribe(hl, this);
    if (FHighlighter) FHighlighter->DetachFromLines(FLines.get());
}

std::vector<TSynCustomHighlighter*> TSynLexerAdapter::AllHighlighters() const {
    std::vector<TSynCustomHighlighter*> out;
    if (!FHighlighter) return out;
    out.push_back(FHighlighter);
    if (auto* multi = dynamic_cast<TSynCustomMultiHighlighter*>(FHighlighter)) {
        if (multi->DefaultHighlighter()) out.push_back(multi->DefaultHighlighter());
        for (int i = 0; i < multi->SchemeCount(); ++i)
            if (TSynCustomHighlighter* s = multi->SchemeHighlighter(i)) out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString TSynLexerAdapter::description(int style) const {
    if (style == 0) return QStringLiteral("Default");
    if (style < 0 || style >= int(FStyleAttrs.size()) || !FStyleAttrs[std::size_t(style)]) return QString();
    return QString::fromStdString(FStyleAttrs[std::size_t(style)]->Caption());
}

TSynHighlighterAttributes* TSynLexerAdapter::AttributeOfStyle(int style) const {
    if (style <= 0 || style >= int(FStyleAttrs.size())) return nullptr;
    return FStyleAttrs[std::size_t(style)];
}

QColor TSynLexerAdapter::color(int style) const {
    if (TSynHighlighterAttributes* a = AttributeOfStyle(style)) {
        const QColor c = ColorToQColor(a->Foreground());
        if (c.isValid()) return c;
    }
    return FEditor.palette().color(QPalette::Text);
}

QColor TSynLexerAdapter::paper(int style) const {
    if (TSynHighlighterAttributes* a = AttributeOfStyle(style)) {
        const QColor c = ColorToQColor(a->Background());
        if (c.isValid()) return c;
    }
    return FEditor.palette().color(QPalette::Base);
}

QFont TSynLexerAdapter::font(int style) const {
    QFont f = FEditor.EditorFont();
    if (TSynHighlighterAttributes* a = AttributeOfStyle(style)) {
        f.setBold((a->Style() & fsBold) != 0);
        f.setItalic((a->Style() & fsItalic) != 0);
        f.setUnderline((a->Style() & fsUnderline) != 0);
        f.setStrikeOut((a->Style() & fsStrikeOut) != 0);
    }
    return f;
}

int TSynLexerAdapter::StyleOf(TSynHighlighterAttributes* attribute) {
    if (!attribute) return 0;
    // Tokens of a line alternate between a few attributes: a small table by address answers
    // most of them before the map is asked.
    TStyleCacheEntry& slot = FStyleCache[(reinterpret_cast<std::uintptr_t>(attribute) >> 4) % FStyleCache.size()];
    if (slot.Attr == attribute) return slot.Style;
    auto it = FStyleOf.find(attribute);
    if (it != FStyleOf.end()) {
        slot = {attribute, it->second};
        return it->second;
    }
    int style = 1;
    while (style < int(FStyleAttrs.size()) && (IsReservedStyle(style) || FStyleAttrs[std::size_t(style)])) ++style;
    if (style >= int(FStyleAttrs.size())) return 0;  // every style in use: plain text
    FStyleAttrs[std::size_t(style)] = attribute;
    FStyleOf[attribute] = style;
    ApplyStyle(style);
    return style;
}

void TSynLexerAdapter::ApplyStyle(int style) {
    if (FEditor.lexer() != this) return;  // the widget applies every style when the lexer is set
    emit colorChanged(color(style), style);
    emit paperChanged(paper(style), style);
    emit fontChanged(font(style), style);
}

void TSynLexerAdapter::ApplyAllStyles() {
    for (const auto& entry : FStyleOf) ApplyStyle(entry.second);
    ApplyStyle(0);
}

void TSynLexerAdapter::Bind() {
    // A multi highlighter binds the highlighters it holds itself.
    if (FHighlighter) FHighlighter->SetCurrentLines(FLines.get());
}

void TSynLexerAdapter::EnsureStyledTo(int line) {
    const long end = line < 0 || line >= FLines->Count() - 1
                         ? FEditor.SendScintilla(Sci::SCI_GETLENGTH)
                         : FEditor.SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)(line + 1));
    // Colourising marks the text as changed from its start position and redraws the whole view:
    // start where styling ended, and only when the range is not styled yet.
    const long styled = FEditor.SendScintilla(Sci::SCI_GETENDSTYLED);
    if (styled >= end) return;
    FEditor.SendScintilla(Sci::SCI_COLOURISE, (unsigned long)styled, end);
}

void TSynLexerAdapter::EndTextReplace() {
    if (FReplacing > 0 && --FReplacing == 0) FLines->TextReplaced();
}

void TSynLexerAdapter::OnModified(int position, int type, const char*, int, int linesAdded, int, int, int, int,
                                  int) {
    if (FReplacing) return;
    if (type & Sci::SC_MOD_INSERTTEXT) FLines->TextInserted(position, linesAdded);
    else if (type & Sci::SC_MOD_DELETETEXT) FLines->TextDeleted(position, linesAdded);
}

void TSynLexerAdapter::styleText(int start, int end) {
    if (FStyling) return;
    if (!FHighlighter) {
        startStyling(start);
        setStyling(end - start, 0);
        return;
    }
    FStyling = true;
    Bind();
    TSynHighlighterRangeList* ranges = FHighlighter->CurrentRanges();
    const int count = FLines->Count();
    const int lastLine = std::min(count - 1, int(FEditor.SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)end)));
    FMinStyled = INT_MAX;
    FMaxStyled = -1;
    // No notice per styled line and fold level: Scintilla keeps its folds right by itself.
    const long mask = FEditor.SendScintilla(Sci::SCI_GETMODEVENTMASK);
    FEditor.SendScintilla(Sci::SCI_SETMODEVENTMASK, (unsigned long)(mask & ~(Sci::SC_MOD_CHANGESTYLE | Sci::SC_MOD_CHANGEFOLD)));
    FLineCount = count;
    FLines->HoldCount(count);
    FNextLine = -1;
    FNextLineStart = -1;
    FBatchStart = -1;
    FLineStyles.clear();
    {
        TSynCommonFoldHighlighter* c = FastCast<TSynCommonFoldHighlighter>(FHighlighter);
        FPlainHighlighter = c && c->HasPlainTokenFields() ? c : nullptr;
    }
    FHighlighter->LineTokensHook = [this](int line) { StyleLineTokens(line); };
    FHighlighter->ScanStopLine = lastLine;
    while (ranges) {
        const int first = ranges->FirstNeedsScan(0);
        if (first < 0 || first > lastLine || first >= count) break;
        const int last = ranges->LastNeedsScanFrom(first, lastLine);
        FHighlighter->PerformScan(first, last);
        ranges = FHighlighter->CurrentRanges();
        if (ranges && ranges->NeedsScan(first)) break;  // no progress: leave the rest unstyled
    }
    FHighlighter->LineTokensHook = nullptr;
    FHighlighter->ScanStopLine = INT_MAX;
    FlushStyles();
    if (FMaxStyled >= 0) UpdateFoldLevels(std::max(0, FMinStyled - 1), FMaxStyled);
    FLines->HoldCount(-1);
    // Every line before the first one that needs a scan carries its right styles.
    const int next = ranges ? ranges->FirstNeedsScan(0) : -1;
    const long styledEnd = next < 0 || next >= count
                               ? FEditor.SendScintilla(Sci::SCI_GETLENGTH)
                               : FEditor.SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)next);
    FEditor.SendScintilla(Sci::SCI_STARTSTYLING, (unsigned long)styledEnd, 0L);
    FEditor.SendScintilla(Sci::SCI_SETMODEVENTMASK, (unsigned long)mask);
    FStyling = false;
}

void TSynLexerAdapter::StyleLineTokens(int line) {
    TSynCustomHighlighter* hl = FHighlighter;
    if (hl->CurrentLines() != FLines.get()) {
        hl->NextToEol();
        return;
    }
    // Lines are styled in order: a line starts where the one before it ended (the text does not
    // change while styling).
    const long lineStart = line == FNextLine && FNextLineStart >= 0
                               ? FNextLineStart
                               : FEditor.SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line);
    const long lineEnd = line + 1 < FLineCount
                             ? FEditor.SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)(line + 1))
                             : FEditor.SendScintilla(Sci::SCI_GETLENGTH);
    FNextLine = line + 1;
    FNextLineStart = lineEnd;
    const int total = int(lineEnd - lineStart);
    // Lines that follow each other go to Scintilla in one piece.
    if (FBatchStart < 0 || lineStart != FBatchStart + long(FLineStyles.size()) || FLineStyles.size() >= (1u << 20))
        FlushStyles();
    if (FBatchStart < 0) FBatchStart = lineStart;
    const std::size_t base = FLineStyles.size();
    FLineStyles.resize(base + std::size_t(std::max(total, 0)), 0);
    char* styles = FLineStyles.data() + base;
    auto put = [&](int pos, int length, TSynHighlighterAttributes* attribute) {
        const int style = StyleOf(attribute);
        if (style != 0) {
            const int from = std::clamp(pos, 0, total);
            const int to = std::clamp(pos + length, from, total);
            std::fill(styles + from, styles + to, char(style));
        }
    };
    if (TSynCommonFoldHighlighter* c = FPlainHighlighter) {
        // The token fields themselves: no three virtual questions per token.
        while (c->TokenKind != tkEol) {
            put(c->TokenStart, c->ScanPos - c->TokenStart, c->GetTokenAttribute());
            c->Next();
        }
    } else {
        while (!hl->GetEol()) {
            const char* text = nullptr;
            int length = 0;
            hl->GetTokenEx(text, length);
            put(hl->GetTokenPos(), length, hl->GetTokenAttribute());
            hl->Next();
        }
    }
    ++LinesStyled;
    FMinStyled = std::min(FMinStyled, line);
    FMaxStyled = std::max(FMaxStyled, line);
}

void TSynLexerAdapter::FlushStyles() {
    if (FBatchStart >= 0 && !FLineStyles.empty()) {
        FEditor.SendScintilla(Sci::SCI_STARTSTYLING, (unsigned long)FBatchStart, 0L);
        FEditor.SendScintilla(Sci::SCI_SETSTYLINGEX, (unsigned long)FLineStyles.size(), FLineStyles.data());
    }
    FBatchStart = -1;
    FLineStyles.clear();
}

void TSynLexerAdapter::UpdateFoldLevels(int from, int to) {
    auto* fh = FastCast<TSynCustomFoldHighlighter>(FHighlighter);
    int previousEnd = fh && from > 0 ? fh->FoldBlockEndLevel(from - 1) : 0;
    for (int line = from; line <= to; ++line) {
        int level = 0;
        bool header = false;
        if (fh) {
            // Scintilla's level is the level at the line's start; a line that closes blocks and
            // opens new ones ("} else {") takes its lowest level and heads the new fold.
            const int start = line > 0 ? previousEnd : 0;
            const int lowest = fh->FoldBlockMinLevel(line);
            const int endLevel = fh->FoldBlockEndLevel(line);
            previousEnd = endLevel;
            if (endLevel > lowest && lowest < start) {
                level = lowest;
                header = true;
            } else {
                level = start;
                header = endLevel > start;
            }
        }
        level = std::clamp(level, 0, Sci::SC_FOLDLEVELNUMBERMASK - Sci::SC_FOLDLEVELBASE);
        const long value = (Sci::SC_FOLDLEVELBASE + level) | (header ? Sci::SC_FOLDLEVELHEADERFLAG : 0);
        // Scintilla compares with the level it has itself: an unchanged level costs no more.
        FEditor.SendScintilla(Sci::SCI_SETFOLDLEVEL, (unsigned long)line, value);
    }
}

std::unique_ptr<ISynFoldView> TSynLexerAdapter::CreateFoldView() { return std::make_unique<TAdapterFoldView>(*this); }

}  // namespace orvik
