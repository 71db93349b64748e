// A shown design view shared by the tests of one suite (the engine's first page takes seconds),
// with helpers that load a page, run a script of the test in the bridge's world and wait for loads.
#pragma once

#include "documents/design/design_editing.h"
#include "documents/gui/design/design_view.h"
#include "foundation/text/strings.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <string>

namespace orvik::test {

// Runs Code in the bridge's world and gives its value as JSON text.
inline std::string RunJs(TDesignView* view, const std::string& code) {
    bool done = false;
    QVariant result;
    view->Page()->runJavaScript(QString::fromStdString("JSON.stringify((function(){" + code + "})())"),
                                QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                                    result = v;
                                    done = true;
                                });
    QEventLoop loop;
    for (int i = 0; i < 3000 && !done; ++i) {
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result.toString().toStdString();
}

// The text of a JSON string answer.
inline std::string JsonUnquote(const std::string& json) {
    const QJsonDocument d = QJsonDocument::fromJson(("[" + json + "]").c_str());
    return d.isArray() && !d.array().isEmpty() ? d.array().at(0).toVariant().toString().toStdString() : json;
}

// Waits until the view's browser is no longer busy and has a document.
inline bool WaitIdle(TDesignView* view, int ms = 30000) {
    QEventLoop loop;
    for (int i = 0; i < ms / 10 && (view->Browser()->Busy() || !view->Browser()->HasDocument()); ++i) {
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return !view->Browser()->Busy() && view->Browser()->HasDocument();
}

// Lets the page's notices arrive.
inline void Pump(int ms = 50) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class DesignPageTest : public ::testing::Test {
protected:
    static inline TDesignView* View = nullptr;

    static void SetUpTestSuite() {
        View = new TDesignView;
        View->resize(800, 600);
        View->show();
    }
    static void TearDownTestSuite() {
        delete View;
        View = nullptr;
    }

    IDesignBrowser* B() const { return View->Browser(); }

    // Loads Html into the page (design mode on unless told otherwise).
    void Load(const std::string& html, bool design = true) {
        WBSetDesignMode(B(), design);
        ASSERT_TRUE(WBLoadFromString(B(), UTF8ToWide(html)));
        ASSERT_TRUE(WBDocumentReady(B()));
    }
    std::string Js(const std::string& code) const { return RunJs(View, code); }
    std::string BodyHtml() const { return Unquote(Js("return document.body.innerHTML;")); }
    static std::string Unquote(const std::string& json) { return JsonUnquote(json); }
    // Selects the contents of the element with the id (or the range a script sets up).
    void SelectNode(const std::string& id) {
        Js("const r = document.createRange(); r.selectNodeContents(document.getElementById('" + id +
           "')); const s = getSelection(); s.removeAllRanges(); s.addRange(r); return 0;");
    }
    void SelectWhole(const std::string& id) {
        Js("const r = document.createRange(); r.selectNode(document.getElementById('" + id +
           "')); const s = getSelection(); s.removeAllRanges(); s.addRange(r); return 0;");
    }
    // A caret at Offset in the element's child Child.
    void Caret(const std::string& id, int child, int offset) {
        Js("const n = document.getElementById('" + id + "').childNodes[" + std::to_string(child) +
           "]; const r = document.createRange(); r.setStart(n, " + std::to_string(offset) +
           "); r.collapse(true); const s = getSelection(); s.removeAllRanges(); s.addRange(r); return 0;");
    }
};

}  // namespace orvik::test
