/*
 * Gives the sub-highlighters of the HTML, WSF, JSX and TSX highlighters a number in their Tag that
 * tells which kind of language they read. The base constructor has built the schemes before a
 * constructor body here runs, so the bodies can look the sub-highlighters up by scheme. The
 * default constructors ask for own instances when IsMainThread(false) is false.
 */
#include "editor/highlighters/multi/configured_multi.h"

#include "foundation/threads/waits.h"

namespace orvik {

namespace {

// Language kinds of the highlighter choice.
constexpr int kKindMarkup = 1;
constexpr int kKindPhp = 3;
constexpr int kKindCss = 4;
constexpr int kKindVbScript = 5;
constexpr int kKindScript = 6;

// A null highlighter is skipped, so callers pass the result of a lookup straight on.
void SetKind(TSynCustomHighlighter* h, int kind) {
    if (h) h->Tag = kind;
}

}  // namespace

SYN_DEFINE_MULTI_CLASS(TqxSynHtmlMultiSyn, TSynHtmlMultiSyn)

TqxSynHtmlMultiSyn::TqxSynHtmlMultiSyn() : TqxSynHtmlMultiSyn(!IsMainThread(false)) {}

TqxSynHtmlMultiSyn::TqxSynHtmlMultiSyn(bool ownInstances) : TSynHtmlMultiSyn(ownInstances) {
    SetKind(DefaultHighlighter(), kKindMarkup);
    SetKind(SchemeHighlighter(scScript), kKindScript);
    // The page's two JScript schemes share one highlighter, as do its two VBScript schemes, so
    // both calls of a pair must give the same kind: the later one overwrites the Tag.
    SetKind(SchemeHighlighter(scServerJs), kKindScript);
    SetKind(SchemeHighlighter(scVbScript), kKindVbScript);
    SetKind(SchemeHighlighter(scServerVbs), kKindVbScript);
    SetKind(SchemeHighlighter(scPhp), kKindPhp);
    SetKind(SchemeHighlighter(scStyle), kKindCss);
}

SYN_DEFINE_MULTI_CLASS(TqxSynWsfSyn, TSynWsfSyn)

TqxSynWsfSyn::TqxSynWsfSyn() : TqxSynWsfSyn(!IsMainThread(false)) {}

TqxSynWsfSyn::TqxSynWsfSyn(bool ownInstances) : TSynWsfSyn(ownInstances) {
    SetKind(DefaultHighlighter(), kKindMarkup);
    SetKind(SchemeHighlighter(scJScript), kKindScript);
    SetKind(SchemeHighlighter(scVbScript), kKindVbScript);
}

namespace {

void ConfigureJsx(TSynJsxSyn& h) {
    SetKind(h.SchemeHighlighter(TSynJsxSyn::scMarkup), kKindMarkup);
    // The expression and comment schemes run on this same script highlighter, so tagging it once
    // covers them too.
    SetKind(h.DefaultHighlighter(), kKindScript);
    h.Schemes()[TSynJsxSyn::scExpression].MarkerAttri()->MarkerTag = MarkerTagSymbol;
}

}  // namespace

SYN_DEFINE_MULTI_CLASS(TqxSynJsxSyn, TSynJsxSyn)

TqxSynJsxSyn::TqxSynJsxSyn() : TqxSynJsxSyn(!IsMainThread(false)) {}

TqxSynJsxSyn::TqxSynJsxSyn(bool ownInstances) : TSynJsxSyn(ownInstances) { ConfigureJsx(*this); }

SYN_DEFINE_MULTI_CLASS(TqxSynTsxSyn, TSynTsxSyn)

TqxSynTsxSyn::TqxSynTsxSyn() : TqxSynTsxSyn(!IsMainThread(false)) {}

TqxSynTsxSyn::TqxSynTsxSyn(bool ownInstances) : TSynTsxSyn(ownInstances) { ConfigureJsx(*this); }

void RegisterConfiguredMultiHighlighters() {
    RegisterPlaceableHighlighter(TqxSynHtmlMultiSyn::StaticClass());
    RegisterPlaceableHighlighter(TqxSynWsfSyn::StaticClass());
    RegisterPlaceableHighlighter(TqxSynJsxSyn::StaticClass());
    RegisterPlaceableHighlighter(TqxSynTsxSyn::StaticClass());
}

}  // namespace orvik
