// Turning file names into file:// URLs and back, and escaping the characters of a URL.
#pragma once

#include <string>
#include <string_view>

namespace orvik {

// A file name becomes a "file://" URL whose path is percent-encoded (UTF-8 bytes, spaces, "%",
// "#", "?" and the other characters a URL path cannot hold). A text that already has a scheme is
// kept, except that a "file://" scheme in any case is written in lower case. ThirdSlash makes sure
// a "/" follows "file://"; BackslashesToSlashes turns every "\" into "/" before encoding.
std::string FileNameToURL(std::string_view fileName, bool backslashesToSlashes = true, bool thirdSlash = true);
// The text after the scheme's ":/" and the slashes after it (the ":" at offset 2 or later). An
// absolute path after "file:///" keeps its leading "/". Other texts are returned unchanged.
std::string RemoveUrlScheme(std::string_view s);
std::string SpacesToPercent20(std::string_view s);
std::string Percent20ToSpaces(std::string_view s);
// Escapes unsafe bytes as "%xx" (lower-case hex), keeping escapes that are already there. A text
// with bytes from 0x80 up is returned unchanged.
std::string UrlEncode(std::string_view s);
// Decodes "%xx" and "%uxxxx" escapes ("%00" gives a space); "+" stays "+". An escape cut short
// by the end of the text is copied as it is; UTF-16 surrogate pairs join into one character.
std::string UrlDecode(std::string_view s);

}  // namespace orvik
