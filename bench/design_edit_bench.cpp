// One edit through the design-editing interface ("Bold" on a selected word, with its enabled check
// and undo record) against a bare script round trip of an empty script on the same page.
#include "documents/design/design_editing.h"
#include "documents/gui/design/design_view.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include "foundation/text/strings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineScript>

#include <chrono>
#include <cstdlib>

using namespace orvik;

namespace {

TDesignView* gView = nullptr;


void LoadPage() {
    WBSetDesignMode(gView->Browser(), true);
    std::string body;
    for (int i = 0; i < 200; ++i) body += "<p>paragraph " + std::to_string(i) + " with <span id=\"w" +
                                          std::to_string(i) + "\">word</span> in it</p>";
    WBLoadFromString(gView->Browser(), UTF8ToWide("<html><body>" + body + "</body></html>"));
}

void EmptyScriptRoundTrip(benchmark::State& state) {
    LoadPage();
    for (auto _ : state) {
        bool done = false;
        gView->Page()->runJavaScript(QStringLiteral(""), QWebEngineScript::ApplicationWorld,
                                     [&](const QVariant&) { done = true; });
        QEventLoop loop;
        while (!done) loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
}

void BoldThroughInterface(benchmark::State& state) {
    LoadPage();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IHTMLElementPtr word;
        WBGetElementById(gView->Browser(), UTF8ToWide("w" + std::to_string(i++ % 200)), word);
        WBSelectElementText(gView->Browser(), word.get());
        state.ResumeTiming();
        WBExecCommand(gView->Browser(), u"Bold");
    }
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
    benchmark::Shutdown();
    gView = nullptr;
    return 0;
}
