// Before the test main makes the QApplication: the engine's flags for running offscreen as root.
#include <QCoreApplication>

#include <cstdlib>

namespace {
const bool kWebEngineFlags = [] {
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();
}  // namespace
