// Switching an HTML frame with a generated 1 MB page between source and design view: (a) a full
// load and back without edits, (b) an edit in the body in the source, a word made bold in the
// design view, back (body update and rebuild). Reference, same run: setHtml and toHtml of the same
// page on a second view. The three alternate round by round, so that a change of the machine's
// load falls on all of them; each figure is the median of its rounds.
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "documents/design/design_editing.h"
#include "documents/gui/design/design_view.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include "documents/gui/html/htm_child_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/text/strings.h"
#include "tests/documents/support/test_main_form.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orvik;

namespace {

std::string gFolder;
std::string gPage;

void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string MakePage() {
    std::string body;
    int n = 0;
    while (body.size() < 1024 * 1024)
        body += "<p id=\"p" + std::to_string(n) + "\">paragraph " + std::to_string(n) + " with a word in it</p>\n", ++n;
    return "<!DOCTYPE html>\n<html>\n<head><title>bench</title></head>\n<body>\n" + body + "</body>\n</html>\n";
}

bool ToDesign(TfmeHtmChild* f) {
    f->Pages()->setCurrentIndex(0);
    for (int i = 0; i < 6000 && (!f->InDesignView() || !f->DesignLoaded() || f->Browser()->Busy()); ++i) Pump(5);
    return f->DesignLoaded();
}

void ToSource(TfmeHtmChild* f) {
    f->Pages()->setCurrentIndex(1);
    for (int i = 0; i < 6000 && f->InDesignView(); ++i) Pump(1);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double FullLoadAndBack(test::TTestMainForm& form) {
    auto* f = form.OpenAs<TfmeHtmChild>(gFolder + "/page.html");
    Pump(50);
    const auto start = Clock::now();
    ToDesign(f);
    ToSource(f);
    const double s = Seconds(start);
    form.Close(f);
    return s;
}

// One round on a frame switched once before; the edit goes to paragraph N. Negative: the page
// refused the edit.
double BodyEditBoldAndBack(TfmeHtmChild* f, int n, std::string& error) {
    std::string text = f->Editor()->GetText();
    const std::string id = "p" + std::to_string(n);
    const auto start = Clock::now();
    // An edit in the body in the source.
    text.insert(text.find("<p id=\"" + id + "\">") + 4 + id.size() + 2, "x");
    f->Editor()->SetText(text);
    try {
        ToDesign(f);
        IHTMLElementPtr p;
        WBGetElementById(f->Browser(), UTF8ToWide(id), p);
        WBSelectElementText(f->Browser(), p.get());
        WBExecCommand(f->Browser(), u"Bold");
        ToSource(f);
    } catch (const EDesignError& e) {
        error = e.what();
        return -1;
    }
    return Seconds(start);
}

double ReferenceSetHtmlToHtml(TDesignView& view) {
    const auto start = Clock::now();
    bool loaded = false;
    auto c = QObject::connect(view.Page(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    view.Page()->setHtml(QString::fromStdString(gPage), QUrl::fromLocalFile(QString::fromStdString(gFolder + "/")));
    while (!loaded) Pump(1);
    QObject::disconnect(c);
    bool got = false;
    view.Page()->toHtml([&](const QString&) { got = true; });
    while (!got) Pump(1);
    return Seconds(start);
}

std::vector<double> gReference, gFull, gBold;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void SwitchRounds(benchmark::State& state) {
    TDesignView view;
    view.resize(800, 600);
    view.show();
    test::TTestMainForm form;
    auto* edited = form.OpenAs<TfmeHtmChild>(gFolder + "/page.html");
    ToDesign(edited);
    ToSource(edited);
    int n = 0;
    for (auto _ : state) {
        gReference.push_back(ReferenceSetHtmlToHtml(view));
        gFull.push_back(FullLoadAndBack(form));
        std::string error;
        const double bold = BodyEditBoldAndBack(edited, n++, error);
        if (bold < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        gBold.push_back(bold);
        state.SetIterationTime(gReference.back() + gFull.back() + bold);
    }
    form.Close(edited);
}

}  // namespace

BENCHMARK(SwitchRounds)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    char tmpl[] = "/tmp/orvik-bench-XXXXXX";
    gFolder = mkdtemp(tmpl);
    setenv("HOME", gFolder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (gFolder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (gFolder + "/share").c_str(), 1);
    QApplication app(argc, argv);
    CodeModelStartUp();
    ResolverStartUp();
    gPage = MakePage();
    std::ofstream(gFolder + "/page.html") << gPage;
    std::printf("Reference: ReferenceSetHtmlToHtml; target: FullLoadAndBack and BodyEditBoldAndBack at most 1.0 times it\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double ref = Median(gReference);
    if (ref > 0) {
        std::printf("reference setHtml and toHtml %.0f ms (median of %zu rounds)\n", ref * 1e3, gReference.size());
        std::printf("full load and back %.0f ms: %.2fx (target <= 1.0)\n", Median(gFull) * 1e3, Median(gFull) / ref);
        std::printf("body edit, bold and back %.0f ms: %.2fx (target <= 1.0)\n", Median(gBold) * 1e3, Median(gBold) / ref);
    }
    benchmark::Shutdown();
    ResolverShutDown();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
