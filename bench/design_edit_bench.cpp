// One edit through the design-editing interface ("Bold" on a selected word, with its enabled check
// and undo record) against a bare script round trip of an empty script on the same page. Beside
// them, the engine's own floor: the same command as one script on the same page in a plain
// QWebEngineView (no bridge, no history), which no interface can go below.
#include "documents/design/design_editing.h"
#include "documents/gui/design/design_view.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include "foundation/text/strings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineScript>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace orvik;

namespace {

TDesignView* gView = nullptr;
// Mean wall time of each timed part, microseconds.
std::map<std::string, double> gMeanUs;

using Clock = std::chrono::steady_clock;
double Us(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

std::string PageHtml() {
    std::string body;
    for (int i = 0; i < 200; ++i) body += "<p>paragraph " + std::to_string(i) + " with <span id=\"w" +
                                          std::to_string(i) + "\">word</span> in it</p>";
    return "<html><body>" + body + "</body></html>";
}

QVariant RunScript(QWebEnginePage* page, const QString& script) {
    bool done = false;
    QVariant result;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    QEventLoop loop;
    while (!done) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    return result;
}


void LoadPage() {
    WBSetDesignMode(gView->Browser(), true);
    WBLoadFromString(gView->Browser(), UTF8ToWide(PageHtml()));
}

void EmptyScriptRoundTrip(benchmark::State& state) {
    LoadPage();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bool done = false;
        gView->Page()->runJavaScript(QStringLiteral(""), QWebEngineScript::ApplicationWorld,
                                     [&](const QVariant&) { done = true; });
        QEventLoop loop;
        while (!done) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        total += Us(t0, Clock::now());
    }
    gMeanUs["reference"] = total / double(state.iterations());
}

void BoldThroughInterface(benchmark::State& state) {
    LoadPage();
    int i = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IHTMLElementPtr word;
        WBGetElementById(gView->Browser(), UTF8ToWide("w" + std::to_string(i++ % 200)), word);
        WBSelectElementText(gView->Browser(), word.get());
        state.ResumeTiming();
        const auto t0 = Clock::now();
        WBExecCommand(gView->Browser(), u"Bold");
        total += Us(t0, Clock::now());
    }
    gMeanUs["bold"] = total / double(state.iterations());
}

// The engine's floor: the same page, shown at the same size in a plain view with design mode on;
// the word selected untimed, then the command alone as one script.
void BoldBareEngine(benchmark::State& state) {
    QWebEngineView plain;
    QWebEnginePage page(gView->Page()->profile());
    plain.setPage(&page);
    plain.resize(gView->size());
    plain.show();
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    page.setHtml(QString::fromStdString(PageHtml()));
    QEventLoop loop;
    while (!loaded) loop.processEvents(QEventLoop::WaitForMoreEvents);
    RunScript(&page, QStringLiteral("document.designMode = 'on'; 1"));
    const QString select = QStringLiteral(
        "(function (id) { const r = document.createRange(); r.selectNodeContents(document.getElementById(id));"
        " const s = document.getSelection(); s.removeAllRanges(); s.addRange(r); return 1; })('w%1')");
    int i = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunScript(&page, select.arg(i++ % 200));
        state.ResumeTiming();
        const auto t0 = Clock::now();
        RunScript(&page, QStringLiteral("document.execCommand('Bold', false)"));
        total += Us(t0, Clock::now());
    }
    gMeanUs["floor"] = total / double(state.iterations());
}

// A bridge call that does nothing: the interface's own cost per call.
void BridgeCall(benchmark::State& state) {
    LoadPage();
    for (auto _ : state) gView->Browser()->Call("ping", "{}");
}

}  // namespace

BENCHMARK(BridgeCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyScriptRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoldThroughInterface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoldBareEngine)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TDesignView view;
    view.resize(800, 600);
    view.show();
    gView = &view;
    std::printf("Reference: EmptyScriptRoundTrip; target: BoldThroughInterface at most 3 times it\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double ref = gMeanUs["reference"], bold = gMeanUs["bold"], floor = gMeanUs["floor"];
    if (ref > 0 && floor > 0) {
        std::printf("bold through the interface %.0f us, empty round trip %.0f us: %.2fx (target <= 3x)\n", bold, ref,
                    bold / ref);
        std::printf("the engine's own bold, bare view %.0f us: %.2fx the round trip (the floor); the interface %.2fx it\n",
                    floor, floor / ref, bold / floor);
    }
    benchmark::Shutdown();
    gView = nullptr;
    return 0;
}
