/*
 * Builds two texts from a TAppReg, a MIME package in XML and a desktop entry, and writes them into
 * the user's data folder. RegisterAppFileType checks its input first, then composes both texts,
 * then writes, so a refused registration leaves the disk alone. Names derived from AppKey and
 * FileTypeName tie the files together: the type described in the XML is the one the desktop entry
 * claims to open. WriteRegString stands apart from this and serves callers that store a single
 * registry string.
 */
#include "foundation/system/file_association.h"

#include <cctype>

#include "foundation/system/system_helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Keeps the characters a file name or type name may hold; others become "-".
std::string Sanitized(const std::string& s, const char* extra) {
    // Works byte by byte, so a two-byte UTF-8 letter such as "é" becomes "--".
    std::string r;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        for (const char* e = extra; !ok && *e; ++e) ok = c == *e;
        r += ok ? c : '-';
    }
    return r;
}

bool HasControlChars(const std::string& s) {
    // The unsigned type matters: as negative values, the bytes of UTF-8 letters would fall below
    // 32 and be refused.
    for (unsigned char c : s)
        if (c < 32 || c == 127) return true;
    return false;
}

std::string XmlEscaped(const std::string& s) {
    // The apostrophe needs no escape, as the attributes built here stand in double quotes.
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

// A string value of a desktop entry: backslashes escaped (control characters are refused before).
std::string DesktopValue(const std::string& s) { return StringReplaceUTF8(s, "\\", "\\\\", rfReplaceAll); }

// The command with the file's place ("%1", quoted or not) as the desktop's %f; any other "%" is
// doubled so that it stays literal.
std::string DesktopExec(const std::string& command) {
    // The quotes go first, because a field code such as %f must stand outside quotes: ed "%1" 50%
    // becomes ed %f 50%%. Backslashes are doubled last, over the whole text.
    std::string c = StringReplaceUTF8(command, "\"%1\"", "%1", rfReplaceAll);
    std::string r;
    for (size_t i = 0; i < c.size(); ++i) {
        if (c[i] == '%' && i + 1 < c.size() && c[i + 1] == '1') {
            r += "%f";
            ++i;
        } else if (c[i] == '%') {
            r += "%%";
        } else {
            r += c[i];
        }
    }
    return DesktopValue(r);
}

std::string DataHome() { return IncludeTrailingPathDelimiter(GetSpecialFolder(CSIDL_LOCAL_APPDATA)); }

// Writes the text unless the file already holds exactly it.
bool WriteIfChanged(const std::string& fileName, const std::string& text) {
    std::string old;
    if (ReadFileBytes(fileName, old) && old == text) return true;
    if (!ForceDirs(GetFileDir(fileName))) return false;
    return WriteFileAtomic(fileName, text);
}

}  // namespace

std::string GetAppRegProgId(const TAppReg& reg) { return reg.AppKey + ".AssocFile." + reg.FileTypeName; }

std::string GetAppRegMimeType(const TAppReg& reg) {
    // AppKey "Orvik" with FileTypeName "Project file" gives "application/x-orvik-project-file".
    return "application/x-" + Sanitized(LowerCase(reg.AppKey + "-" + reg.FileTypeName), "+.-");
}

std::string GetAppRegMimeFileName(const TAppReg& reg) {
    return DataHome() + "mime/packages/" + Sanitized(GetAppRegProgId(reg), "._-") + ".xml";
}

std::string GetAppRegDesktopFileName(const TAppReg& reg) {
    return DataHome() + "applications/" + Sanitized(GetAppRegProgId(reg), "._-") + ".desktop";
}

bool RegisterAppFileType(const TAppReg& reg, bool withExtension, bool allUsers, bool /*withCapabilities*/,
                         bool /*withFileAssociations*/) {
    // The program never registers anything system-wide.
    if (allUsers) return false;
    if (reg.AppKey.empty() || reg.FileTypeName.empty() || reg.Command.empty()) return false;
    for (const std::string* s : {&reg.AppName, &reg.AppDescription, &reg.AppKey, &reg.Extension, &reg.Icon,
                                 &reg.FileTypeDescription, &reg.FileTypeName, &reg.Command, &reg.VerbIcon,
                                 &reg.VerbCaption, &reg.Verb})
        if (HasControlChars(*s)) return false;  // a line break would add keys of its own
    // The extension ends up in a glob, ".orvpr" as "*.orvpr"; wildcard characters in it would
    // widen the match, and a lone "." names no extension.
    if (withExtension && (reg.Extension.size() < 2 || reg.Extension[0] != '.' ||
                          reg.Extension.find_first_of("/*?[]") != std::string::npos))
        return false;
    const std::string mime = GetAppRegMimeType(reg);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                      "  <mime-type type=\"" + XmlEscaped(mime) + "\">\n";
    if (!reg.FileTypeDescription.empty()) xml += "    <comment>" + XmlEscaped(reg.FileTypeDescription) + "</comment>\n";
    if (!reg.Icon.empty()) xml += "    <icon name=\"" + XmlEscaped(reg.Icon) + "\"/>\n";
    if (withExtension) xml += "    <glob pattern=\"*" + XmlEscaped(reg.Extension) + "\"/>\n";
    xml += "  </mime-type>\n</mime-info>\n";

    // AppKey was checked above, so the last choice cannot be empty.
    std::string name = !reg.AppName.empty() ? reg.AppName : !reg.VerbCaption.empty() ? reg.VerbCaption : reg.AppKey;
    std::string icon = !reg.VerbIcon.empty() ? reg.VerbIcon : reg.Icon;
    std::string desktop = "[Desktop Entry]\nType=Application\nName=" + DesktopValue(name) + "\n";
    if (!reg.AppDescription.empty()) desktop += "Comment=" + DesktopValue(reg.AppDescription) + "\n";
    if (!icon.empty()) desktop += "Icon=" + DesktopValue(icon) + "\n";
    desktop += "Exec=" + DesktopExec(reg.Command) + "\n";
    // The type goes in without escaping: after the fixed prefix, Sanitized has left only letters,
    // digits, "+", "." and "-".
    desktop += "MimeType=" + mime + ";\n";
    // Keeps the entry out of the menus while it still serves to open files of the type.
    desktop += "NoDisplay=true\n";
    // The verb becomes an action of the entry, under its caption.
    bool verbIsKey = !reg.Verb.empty() && !reg.VerbCaption.empty();
    // The verb becomes part of a group header and of a ";"-separated list, so it may hold only
    // letters, digits and "-". With any other character the action is left out, and the main Exec
    // line still opens the file.
    for (char c : reg.Verb)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') verbIsKey = false;
    if (verbIsKey) {
        desktop += "Actions=" + reg.Verb + ";\n\n[Desktop Action " + reg.Verb + "]\n";
        desktop += "Name=" + DesktopValue(reg.VerbCaption) + "\n";
        desktop += "Exec=" + DesktopExec(reg.Command) + "\n";
    }

    // Both writes run even when the first fails; the result tells whether every one worked.
    bool ok = WriteIfChanged(GetAppRegMimeFileName(reg), xml);
    ok = WriteIfChanged(GetAppRegDesktopFileName(reg), desktop) && ok;
    return ok;
}

bool WriteRegString(HKEY root, const std::string& key, const std::string& valueName, const std::string& value) {
    HKEY k = 0;
    if (!RegKeyCreate(key, k, root)) return false;
    bool ok = RegValueWriteStr(k, valueName, value, false);
    RegKeyClose(k);
    return ok;
}

}  // namespace orvik
