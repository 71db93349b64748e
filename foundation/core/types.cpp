/*
 * Builds message texts by filling placeholders from left to right in a single pass, so text that
 * came from an argument is not scanned again.
 */
#include "foundation/core/types.h"

namespace orvik {

std::string DefaultName = rs_default;

std::string FormatText(const std::string& fmt, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(fmt.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '%' && i + 1 < fmt.size()) {
            char k = fmt[i + 1];
            if (k == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Running out of arguments drops to the plain copy below, so the placeholder stays;
            // surplus arguments are ignored.
            if ((k == 's' || k == 'd') && next < args.size()) {
                out += args[next++];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

TIntArray IntArrayOf(std::initializer_list<int32_t> values) { return TIntArray(values); }

std::string QuestDownloadText() {
    // The "%s" inside the inserted texts survive this call, because arguments are not rescanned;
    // the caller fills them in a second FormatText.
    return FormatText("%s.%s%s", {rs_not_installed, "\r\n", rs_quest_download});
}

std::string QuestInstallText() { return FormatText("%s.%s%s", {rs_not_installed, "\r\n", rs_quest_install}); }

std::string OverwriteQuestion(const std::string& name) {
    return FormatText(rs_filealreadyexists, {name}) + "\r\n" + rs_overwrite + "?";
}

std::string StatusText(const std::string& text, bool ok) { return text + ": " + (ok ? rs_allright : rs_error); }

}  // namespace orvik
