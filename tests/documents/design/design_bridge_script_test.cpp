// The design views' bridge script: compiled in from data/, clean under JSHint, and run in node.
#include "documents/gui/design/design_bridge_script.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace orvik {
namespace {

// Checks the bridge script at three levels: the text that DesignBridgeScript() returns equals the
// file on disk, JSHint accepts that file, and a node harness runs it. The paths below start from
// the source directory fixed at build time. Both the lint and the harness test go through RunNode,
// which turns a process into an exit code and one merged text, so failures print what node said.
const QString kSource = QStringLiteral(ORVIK_SOURCE_DIR);
const QString kScriptFile = kSource + QStringLiteral("/data/design_bridge.js");
const QString kModules = kSource + QStringLiteral("/data/node_modules");

// A file that can't be opened reads as an empty string, so a caller has to check for emptiness to
// notice it.
QString ReadAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct TRun {
    int Exit = -1;
    std::string Output;
};

// Blocks for up to two minutes. If node can't be started, the wait fails as well, so that case
// also ends with Exit -1 and the same message.
TRun RunNode(const QStringList& args) {
    QProcess p;
    // Error output joins standard output, so an empty Output means that node wrote nothing to
    // either stream.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("node"), args);
    TRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        // The second wait reaps the killed process before p is destroyed.
        p.waitForFinished();
        r.Output = "node did not finish";
        return r;
    }
    // A crash is mapped to -1, because exitCode() means something only after a normal exit.
    r.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Output = p.readAll().toStdString();
    return r;
}

TRun JsHint(const QString& file) { return RunNode({kModules + QStringLiteral("/jshint/bin/jshint"), file}); }

TEST(DesignBridgeScriptTest, IsTheScriptOfDataCompiledIn) {
    const QString onDisk = ReadAll(kScriptFile);
    // Without this check, a missing file and an empty compiled-in script would compare as equal.
    ASSERT_FALSE(onDisk.isEmpty()) << kScriptFile.toStdString();
    EXPECT_EQ(DesignBridgeScript(), onDisk);
    EXPECT_TRUE(DesignBridgeScript().contains(QStringLiteral("window.__orvik = B;")));
}

TEST(DesignBridgeScriptTest, PassesJsHintWithItsOwnSettings) {
    ASSERT_TRUE(QFile::exists(kModules + QStringLiteral("/jshint/bin/jshint"))) << "scripts/install-deps puts JSHint there";
    const TRun clean = JsHint(kScriptFile);
    EXPECT_EQ(clean.Exit, 0) << clean.Output;
    EXPECT_EQ(clean.Output, "");

    // The same settings find a fault put in: the run checks what it is given.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("design_bridge.js"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // If the script no longer contains this exact function header, nothing is replaced, the copy
    // stays as it was and the checks on the dirty run fail. Keep the text in step with the script.
    f.write(ReadAll(kScriptFile).replace(QStringLiteral("function reg(o) {"),
                                         QStringLiteral("function reg(o) { undeclared = 1;")).toUtf8());
    // Closing flushes the buffered text, so node reads the whole copy.
    f.close();
    const TRun dirty = JsHint(broken);
    EXPECT_NE(dirty.Exit, 0) << dirty.Output;
    EXPECT_NE(dirty.Output.find("'undeclared' is not defined"), std::string::npos) << dirty.Output;
}

TEST(DesignBridgeScriptTest, RunsInNodeWithoutAnEngine) {
    const TRun r = RunNode({kSource + QStringLiteral("/tests/documents/design/design_bridge_node.js"), kScriptFile,
                            kModules + QStringLiteral("/acorn")});
    EXPECT_EQ(r.Exit, 0) << r.Output;
    // The exit code alone isn't relied on: the harness output must hold no failure line, and one
    // known success line must show that its checks were reached.
    EXPECT_EQ(r.Output.find("FAILED"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("ok: no catch block is empty without a word"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace orvik
