// The one conversion pair between the program's UTF-8 strings and Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace orvik {

inline QString ToQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string ToStdString(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

}  // namespace orvik
