#include "shell/gui/help/chm_scheme.h"

#include <chm_lib.h>

#include <QBuffer>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orvik {

namespace {

const QByteArray kScheme = "ms-its";

QByteArray MimeOf(const QString& page) {
    const QString ext = QFileInfo(page).suffix().toLower();
    if (ext == "htm" || ext == "html") return "text/html";
    if (ext == "css") return "text/css";
    if (ext == "js") return "text/javascript";
    if (ext == "png") return "image/png";
    if (ext == "gif") return "image/gif";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "txt") return "text/plain";
    return "application/octet-stream";
}

QByteArray ErrorPage(const QString& what) {
    return QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Help page not found</title></head>"
                      "<body><h1>Help page not found</h1><p>") +
           what.toHtmlEscaped().toUtf8() + "</p></body></html>";
}

}  // namespace

void RegisterHelpUrlScheme() {
    static bool done = false;
    if (done) return;
    done = true;
    if (::geteuid() == 0) {
        const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
        std::string value = flags ? flags : "";
        if (value.find("--no-sandbox") == std::string::npos) {
            value += value.empty() ? "--no-sandbox" : " --no-sandbox";
            ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", value.c_str(), 1);
        }
    }
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

TChmSchemeHandler::TChmSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

TChmSchemeHandler::~TChmSchemeHandler() {
    for (auto& [name, h] : FFiles)
        if (h) chm_close(h);
}

chmFile* TChmSchemeHandler::Open(const std::string& file) {
    auto it = FFiles.find(file);
    if (it != FFiles.end() && it->second) return it->second;
    chmFile* h = chm_open(file.c_str());
    // A file that cannot be opened is tried again next time (it may have been fixed meanwhile).
    if (h) FFiles[file] = h;
    return h;
}

bool TChmSchemeHandler::ReadPage(const QString& chm, const QString& page, QByteArray& bytes, QByteArray& mime) {
    mime = "text/html";
    if (!chm.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive)) {
        bytes = ErrorPage(QStringLiteral("Not a compiled help file: ") + chm);
        return false;
    }
    chmFile* h = Open(chm.toStdString());
    if (!h) {
        bytes = ErrorPage(QStringLiteral("The help file cannot be read: ") + chm);
        return false;
    }
    const std::string path = (page.startsWith(QLatin1Char('/')) ? page : QLatin1Char('/') + page).toStdString();
    chmUnitInfo ui;
    if (chm_resolve_object(h, path.c_str(), &ui) != CHM_RESOLVE_SUCCESS) {
        bytes = ErrorPage(QStringLiteral("There is no page ") + page + QStringLiteral(" in ") + chm);
        return false;
    }
    bytes.resize(qsizetype(ui.length));
    const LONGINT64 n = ui.length ? chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                                        LONGINT64(ui.length))
                                  : 0;
    if (n < 0 || uint64_t(n) != ui.length) {
        bytes = ErrorPage(QStringLiteral("The page cannot be read: ") + page);
        return false;
    }
    mime = MimeOf(page);
    return true;
}

void TChmSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // "ms-its:" + file + "::/" + page
    const QString path = job->requestUrl().path(QUrl::FullyDecoded);
    const qsizetype sep = path.indexOf(QLatin1String("::"));
    const QString file = sep < 0 ? path : path.left(sep);
    QString page = sep < 0 ? QString() : path.mid(sep + 2);
    if (page.isEmpty() || page == QLatin1String("/")) page = QStringLiteral("/index.htm");
    QByteArray bytes, mime;
    ReadPage(file, page, bytes, mime);
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
}

void InstallHelpSchemeHandler(QWebEngineProfile* profile) {
    if (!profile) profile = QWebEngineProfile::defaultProfile();
    if (profile->urlSchemeHandler(kScheme)) return;
    profile->installUrlSchemeHandler(kScheme, new TChmSchemeHandler(profile));
}

}  // namespace orvik
