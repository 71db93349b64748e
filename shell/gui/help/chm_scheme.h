// The "ms-its:" URL scheme: pages of compiled help files ("ms-its:" + file + "::/" + page) served
// from chmlib to the help windows. Only files named "*.chm" are opened; a missing page or a file
// that cannot be read gives an error page.
#pragma once

#include <QWebEngineUrlSchemeHandler>

#include <map>
#include <string>

struct chmFile;
class QWebEngineProfile;

namespace orvik {

// Registers the scheme (path syntax, local, not reachable from web pages). Before the QApplication.
// Also puts "--no-sandbox" into QTWEBENGINE_CHROMIUM_FLAGS when running as root (the sandbox
// refuses to start then).
void RegisterHelpUrlScheme();

class TChmSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit TChmSchemeHandler(QObject* parent = nullptr);
    ~TChmSchemeHandler() override;
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The bytes and MIME type of a page; False with an error page when there is none.
    bool ReadPage(const QString& chmFile, const QString& page, QByteArray& bytes, QByteArray& mime);

private:
    chmFile* Open(const std::string& file);
    std::map<std::string, chmFile*> FFiles;
};

// Installs the handler into the profile (the process's default one when null), once.
void InstallHelpSchemeHandler(QWebEngineProfile* profile = nullptr);

}  // namespace orvik
