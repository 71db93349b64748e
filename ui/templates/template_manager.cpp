/*
 * Reads, writes and checks the template catalogue: "Temp.ct", a run of fixed-size records, and
 * "TempPages.d", with one page name per line. InitTemplatePaths has to run before the load, save
 * and append functions, which work on the two file names it sets; ReadTemplateRecord calls it
 * itself. A decoded record carries the bytes it came from, so that encoding can put unchanged data
 * back as it was. TCheckTemplatesThread looks for missing or unreadable template files in the
 * user's and the sites' folders and queues one notice about them.
 */
#include "ui/templates/template_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "documents/frames/main_form.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "foundation/text/unicode_text.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

// Byte positions inside one record. A text field is a length byte followed by its text, so the
// description, from 129 up to 385, has room for 255 bytes. Catalogues already on disk depend on
// these numbers.
constexpr size_t kOffDescription = 129, kOffFileName = 385, kOffImageFile = 641, kOffAuthor = 897,
                 kOffReserved1 = 948, kOffPageIndex = 960, kOffImageIndex = 964, kOffReserved2 = 968;

// The length byte is held to the field's maximum, so a damaged one cannot pull in bytes of the
// next field. Bytes must reach past the whole field.
std::string RawField(std::string_view bytes, size_t offset, size_t maxBytes) {
    size_t len = uint8_t(bytes[offset]);
    if (len > maxBytes) len = maxBytes;
    return std::string(bytes.substr(offset + 1, len));
}

std::string GetString(std::string_view bytes, size_t offset, size_t maxBytes) {
    std::string raw = RawField(bytes, offset, maxBytes);
    // UTF-8 is tried first, so plain ASCII never goes through the conversion. If that conversion
    // fails, the bytes are returned as they are and the text may not be valid UTF-8.
    if (IsValidUTF8(raw)) return raw;
    // Catalogues written by older versions hold the legacy code page.
    std::string utf8;
    return ConvertToUTF8("ansi", raw, utf8) ? utf8 : raw;
}

// The bytes Text is written as in its field, or false when it does not fit uncut. Unchanged text
// keeps the field's bytes as read; changed text is UTF-8, or the legacy code page when the field
// held that and the UTF-8 form is too long.
bool FieldBytes(const std::string& text, std::string_view raw, size_t offset, size_t maxBytes, std::string& bytes) {
    if (!raw.empty() && text == GetString(raw, offset, maxBytes)) {
        bytes = RawField(raw, offset, maxBytes);
        return true;
    }
    if (text.size() <= maxBytes) {
        bytes = text;
        return true;
    }
    std::string legacy;
    if (!raw.empty() && !IsValidUTF8(RawField(raw, offset, maxBytes)) && ConvertFromUTF8("ansi", text, legacy) &&
        legacy.size() <= maxBytes) {
        std::string back;
        // The legacy form must read back as the same text. Bytes that also form valid UTF-8 are
        // refused, since GetString would take them for UTF-8: in code page 1252 "Ã©" is C3 A9,
        // which would come back as "é".
        if (ConvertToUTF8("ansi", legacy, back) && back == text && !IsValidUTF8(legacy)) {
            bytes = legacy;
            return true;
        }
    }
    // Bytes is filled even on failure: EncodeTemplateRecord writes this cut form, while
    // TemplateRecordFits uses only the false.
    bytes = CutUTF8(text, maxBytes);
    return false;
}

// Bytes must be no longer than the field allows, and so fit the one-byte length; FieldBytes sees
// to that. The rest of the field is not cleared, which relies on a zero-filled record.
void PutBytes(std::string& out, size_t offset, const std::string& bytes) {
    out[offset] = char(uint8_t(bytes.size()));
    std::memcpy(&out[offset + 1], bytes.data(), bytes.size());
}

struct TFieldRef {
    const std::string TTemplateRecord::*Member;
    size_t Offset;
    size_t Max;
    const char* Name;
};
// EncodeTemplateRecord and TemplateRecordFits both walk this table, so they agree on places and
// limits. DecodeTemplateRecord names its fields itself, so a new text field has to be added there
// too.
constexpr TFieldRef kFields[] = {
    {&TTemplateRecord::Title, 0, kTemplateTitleMax, "Title"},
    {&TTemplateRecord::Description, kOffDescription, kTemplateDescriptionMax, "Description"},
    {&TTemplateRecord::FileName, kOffFileName, kTemplateFileNameMax, "File name"},
    {&TTemplateRecord::ImageFile, kOffImageFile, kTemplateImageFileMax, "Image"},
    {&TTemplateRecord::Author, kOffAuthor, kTemplateAuthorMax, "Author"},
};

// Low byte first on any machine: 1 is written as 01 00 00 00 and -1 as four FF bytes.
void PutInt(std::string& out, size_t offset, int32_t value) {
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) out[offset + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

int32_t GetInt(std::string_view bytes, size_t offset) {
    uint32_t v = 0;
    // The uint8_t step matters where char is signed: a byte FF would otherwise widen to FFFFFFFF
    // and overwrite the higher bytes.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[offset + size_t(i)])) << (8 * i);
    return int32_t(v);
}

}  // namespace

// Cutting "aé" (61 C3 A9) to 2 bytes finds the continuation byte A9 at position 2, steps back to
// C3 at 1 and returns "a". The result can therefore be shorter than MaxBytes, but never ends
// inside a character of valid UTF-8.
std::string CutUTF8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

std::string EncodeTemplateRecord(const TTemplateRecord& r) {
    const std::string_view raw =
        r.Raw.size() == kTemplateRecordSize ? std::string_view(r.Raw) : std::string_view();
    if (!raw.empty()) {
        // an unchanged record goes back byte for byte (its image index is only the chooser's)
        const TTemplateRecord read = DecodeTemplateRecord(raw);
        if (read.Title == r.Title && read.Description == r.Description && read.FileName == r.FileName &&
            read.ImageFile == r.ImageFile && read.Author == r.Author && read.PageIndex == r.PageIndex &&
            read.Reserved1 == r.Reserved1 && read.Reserved2 == r.Reserved2)
            return r.Raw;
    }
    std::string out(kTemplateRecordSize, '\0');
    for (const TFieldRef& f : kFields) {
        std::string bytes;
        // The result is not looked at, so a text that is too long goes out cut without a word;
        // TemplateRecordFits tells beforehand. Raw is passed so that the untouched fields of an
        // edited record keep their bytes.
        FieldBytes(r.*f.Member, raw, f.Offset, f.Max, bytes);
        PutBytes(out, f.Offset, bytes);
    }
    std::memcpy(&out[kOffReserved1], r.Reserved1.data(), r.Reserved1.size());
    PutInt(out, kOffPageIndex, r.PageIndex);
    PutInt(out, kOffImageIndex, r.ImageIndex);
    std::memcpy(&out[kOffReserved2], r.Reserved2.data(), r.Reserved2.size());
    return out;
}

// Asks the same FieldBytes as the encoder, so a true here means nothing will be cut. Problem names
// the first field that does not fit, in table order, and gives its UTF-8 length.
bool TemplateRecordFits(const TTemplateRecord& r, std::string* problem) {
    const std::string_view raw =
        r.Raw.size() == kTemplateRecordSize ? std::string_view(r.Raw) : std::string_view();
    for (const TFieldRef& f : kFields) {
        std::string bytes;
        if (FieldBytes(r.*f.Member, raw, f.Offset, f.Max, bytes)) continue;
        if (problem)
            *problem = std::string(f.Name) + " is too long: " + std::to_string((r.*f.Member).size()) +
                       " bytes, at most " + std::to_string(f.Max) + " fit.";
        return false;
    }
    return true;
}

// Input shorter than a record gives a default record with an empty Raw. Longer input is fine, as
// only the first record is read; callers pass the rest of the file from the record's offset on.
TTemplateRecord DecodeTemplateRecord(std::string_view bytes) {
    TTemplateRecord r;
    if (bytes.size() < kTemplateRecordSize) return r;
    r.Title = GetString(bytes, 0, kTemplateTitleMax);
    r.Description = GetString(bytes, kOffDescription, kTemplateDescriptionMax);
    r.FileName = GetString(bytes, kOffFileName, kTemplateFileNameMax);
    r.ImageFile = GetString(bytes, kOffImageFile, kTemplateImageFileMax);
    r.Author = GetString(bytes, kOffAuthor, kTemplateAuthorMax);
    std::memcpy(r.Reserved1.data(), bytes.data() + kOffReserved1, r.Reserved1.size());
    r.PageIndex = GetInt(bytes, kOffPageIndex);
    r.ImageIndex = GetInt(bytes, kOffImageIndex);
    std::memcpy(r.Reserved2.data(), bytes.data() + kOffReserved2, r.Reserved2.size());
    r.Raw.assign(bytes.substr(0, kTemplateRecordSize));
    return r;
}

std::string& TempCtFileName() {
    static std::string name;
    return name;
}

std::string& TempPagesFileName() {
    static std::string name;
    return name;
}

// A site folder that is empty or does not exist falls back to the user's template folder. The
// choice stays in the shared names until the next call, so it also decides which catalogue later
// saves go to.
void InitTemplatePaths(const std::string& siteTemplateFolder) {
    std::string folder;
    if (!siteTemplateFolder.empty() && CheckDirExists(siteTemplateFolder)) {
        folder = IncludeTrailingPathDelimiter(siteTemplateFolder);
        ForceDirs(folder);
    } else {
        folder = GetUserTemplateFolder(true);
    }
    TempCtFileName() = folder + "Temp.ct";
    TempPagesFileName() = folder + "TempPages.d";
    if (!CheckFileExists(TempPagesFileName()) && CheckDirExists(folder)) CreateEmptyFile(TempPagesFileName());
}

std::string TemplateCatalogueFolder() { return IncludeTrailingPathDelimiter(GetFileDir(TempCtFileName())); }

// Index is the record's position in the file, and records with PageIndex -1 count too. On false
// the record is a default one, and the shared paths have been switched all the same.
bool ReadTemplateRecord(TTemplateRecord& record, int index, const std::string& siteTemplateFolder) {
    InitTemplatePaths(siteTemplateFolder);
    record = TTemplateRecord();
    if (index < 0 || !CheckFileExists(TempCtFileName())) return false;
    std::string bytes;
    if (!ReadFileBytes(TempCtFileName(), bytes)) {
        // The user's choice of default stays: the file may be readable at the next start.
        LogError("The template catalogue \"" + TempCtFileName() + "\" cannot be read");
        return false;
    }
    const size_t count = bytes.size() / kTemplateRecordSize;
    if (size_t(index) >= count) return false;
    record = DecodeTemplateRecord(std::string_view(bytes).substr(size_t(index) * kTemplateRecordSize));
    return true;
}

// Returns the highest PageIndex, or -1 with no records, in the form PadTemplatePages takes. A
// catalogue with a partial last record still yields its whole records, but with Ok false, so a
// caller must look at the status and not at the list alone.
int LoadTemplateRecords(std::vector<TTemplateRecord>& records, TCatalogueRead* status) {
    records.clear();
    TCatalogueRead st;
    int highest = -1;
    const std::string& name = TempCtFileName();
    if (CheckFileExists(name)) {
        std::string bytes;
        if (!ReadFileBytes(name, bytes)) {
            st.Ok = false;
            st.Error = ("The template catalogue \"" + name +
                                       "\" cannot be read; it is left as it is.");
        } else {
            if (bytes.size() % kTemplateRecordSize != 0) {
                st.Ok = false;
                st.Error = ("The template catalogue \"" + name +
                                           "\" is damaged (its size is not a whole number of records); it is "
                                           "left as it is.");
            }
            for (size_t off = 0; off + kTemplateRecordSize <= bytes.size(); off += kTemplateRecordSize) {
                records.push_back(DecodeTemplateRecord(std::string_view(bytes).substr(off)));
                highest = std::max(highest, records.back().PageIndex);
            }
        }
    }
    if (status) *status = st;
    return highest;
}

// Records with PageIndex -1 are left out, which is how a deletion reaches the file. The positions
// of the records after them move down, and with them the index ReadTemplateRecord expects.
bool SaveTemplateRecords(const std::vector<TTemplateRecord>& records, std::string* error) {
    std::string bytes;
    for (const TTemplateRecord& r : records)
        if (r.PageIndex != -1) bytes += EncodeTemplateRecord(r);
    // nothing changed: the catalogue is left alone
    std::string current;
    if (CheckFileExists(TempCtFileName()) && ReadFileBytes(TempCtFileName(), current) && current == bytes) return true;
    return WriteFileAtomic(TempCtFileName(), bytes, error);
}

bool AppendTemplateRecord(const TTemplateRecord& record, std::string* error) {
    std::string bytes;
    if (CheckFileExists(TempCtFileName())) {
        if (!ReadFileBytes(TempCtFileName(), bytes)) {
            if (error) *error = "The template catalogue \"" + TempCtFileName() + "\" cannot be read";
            return false;
        }
        // A damaged tail is kept as it was; the new record starts at the next whole record.
        if (bytes.size() % kTemplateRecordSize != 0) {
            // Nothing is written in this case. Readers step through the file by whole records, so
            // one appended behind a partial record would be read from the wrong offset.
            if (error)
                *error = "The template catalogue \"" + TempCtFileName() +
                         "\" is damaged (its size is not a whole number of records)";
            return false;
        }
    }
    bytes += EncodeTemplateRecord(record);
    return WriteFileAtomic(TempCtFileName(), bytes, error);
}

// A missing file counts as no pages with Ok true, while an unreadable one sets Ok false;
// AppendTemplatePage needs the difference so as not to replace a list it could not read. Empty
// lines are dropped and take no place in the result: "A\r\n\nB" gives "A" and "B".
std::vector<std::string> LoadTemplatePages(bool* ok) {
    std::vector<std::string> pages;
    if (ok) *ok = true;
    if (!CheckFileExists(TempPagesFileName())) return pages;
    std::string bytes;
    if (!ReadFileBytes(TempPagesFileName(), bytes)) {
        if (ok) *ok = false;
        return pages;
    }
    std::string line;
    auto flush = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) pages.push_back(line);
        line.clear();
    };
    for (char c : StripBOM("utf8bom", bytes)) {
        if (c == '\n') flush();
        else line += c;
    }
    // The last line may lack its line end.
    flush();
    return pages;
}

bool SaveTemplatePages(const std::vector<std::string>& pages, std::string* error) {
    std::string text;
    for (const std::string& p : pages) text += p + "\n";
    return WriteFileAtomic(TempPagesFileName(), text, error);
}

bool AppendTemplatePage(const std::string& page, std::string* error) {
    bool ok = true;
    std::vector<std::string> pages = LoadTemplatePages(&ok);
    if (!ok) {
        if (error) *error = "The template pages \"" + TempPagesFileName() + "\" cannot be read";
        return false;
    }
    pages.push_back(page);
    return SaveTemplatePages(pages, error);
}

// With 2 names and a highest page of 3, two "New" entries are added, so that index 3 exists. The
// cast to int matters: compared as unsigned, a highest page of -1 would be a huge number instead
// of adding nothing.
void PadTemplatePages(std::vector<std::string>& pages, int highestPage) {
    while (int(pages.size()) <= highestPage) pages.push_back("New");
}

// Only the first "|" divides: "a|b|c" gives "b|c", and a text without one is returned whole.
std::string TemplateDescriptionText(const std::string& description) {
    const size_t bar = description.find('|');
    return bar == std::string::npos ? description : description.substr(bar + 1);
}

std::string SitesIniFileName() { return GetVendorCommonFolder() + "Sites.ini"; }

// AsFolders keeps a trailing delimiter on each entry, which callers that append a subfolder
// directly need. The section "Common" and sections without a "Dir" give no entry.
void LoadSites(std::vector<std::string>& list, bool asFolders) {
    list.clear();
    const std::string file = SitesIniFileName();
    if (!CheckFileExists(file)) return;
    IPtr<IFPIniFileUTF8> ini = NewIniFile(file);
    IPtr<IFPStringListUTF8> sections = ini->ReadSections();
    for (int i = 0; i < sections->GetCount(); ++i) {
        const std::string& section = sections->Get(i);
        if (SameText(section, "Common")) continue;
        std::string dir = ini->ReadString(section, "Dir", "");
        if (dir.empty()) continue;
        list.push_back(asFolders ? IncludeTrailingPathDelimiter(dir) : ExcludeTrailingPathDelimiter(dir));
    }
}

// Folder must end with its delimiter, because names are joined to it directly. It takes the folder
// as an argument and leaves the shared paths alone, so the checking thread does not disturb a
// catalogue in use. A missing or unreadable catalogue gives no problems.
std::vector<TTemplateProblem> CheckTemplateFolder(const std::string& folder) {
    std::vector<TTemplateProblem> problems;
    std::string bytes;
    const std::string catalogue = folder + "Temp.ct";
    if (!CheckFileExists(catalogue) || !ReadFileBytes(catalogue, bytes)) return problems;
    for (size_t off = 0; off + kTemplateRecordSize <= bytes.size(); off += kTemplateRecordSize) {
        const TTemplateRecord r = DecodeTemplateRecord(std::string_view(bytes).substr(off));
        if (r.PageIndex == -1 || r.FileName.empty()) continue;
        std::string name = r.FileName;
        for (char& c : name)
            if (c == '\\') c = '/';
        const std::string file = name[0] == '/' ? name : folder + name;
        const char* reason = nullptr;
        if (!CheckFileExists(file)) {
            reason = CheckDirExists(file) ? rsTemplateFileUnreadable : rsTemplateFileMissing;
        } else {
            // A byte read proves it: as root access() answers yes to everything.
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            char byte;
            // Only a negative result is a failure: an empty file reads 0 bytes and counts as
            // readable. O_NONBLOCK keeps the open from waiting when the name is a pipe without a
            // writer.
            if (fd < 0 || ::read(fd, &byte, 1) < 0) reason = rsTemplateFileUnreadable;
            if (fd >= 0) ::close(fd);
        }
        if (reason) problems.push_back({r.Title, file, reason});
    }
    return problems;
}

// The set lasts for the whole run, so a file is told once for each reason, and again only if its
// reason changes. It has no lock; the checking thread therefore calls this inside the queued
// function and not from Execute.
std::string TemplateProblemsNotice(const std::vector<TTemplateProblem>& problems) {
    static std::set<std::string> reported;
    std::string text;
    for (const TTemplateProblem& p : problems) {
        if (!reported.insert(p.FileName + "\n" + p.Reason).second) continue;
        text += "\n" + p.Title + ": " + p.FileName + " (" + p.Reason + ")";
    }
    return text.empty() ? text : rsTemplateProblemsHead + text;
}

// The thread frees itself when it ends, so the queued function captures copies of the problems and
// the callback and never the thread. Visited may be null; otherwise it must outlive the thread.
class TCheckTemplatesThread : public TThread {
public:
    TCheckTemplatesThread(std::atomic<int>* visited, TTemplateReport onReport)
        : FVisited(visited), FOnReport(std::move(onReport)) {
        SetFreeOnTerminate(true);
    }

protected:
    void Execute() override {
        std::vector<TTemplateProblem> problems = CheckTemplateFolder(GetUserTemplateFolder());
        std::vector<std::string> sites;
        LoadSites(sites, true);
        int count = 0;
        for (const std::string& site : sites) {
            if (Terminated()) break;
            const std::string folder = site + "__SiteInfo__/Template/";
            if (CheckDirExists(folder)) {
                ++count;
                const std::vector<TTemplateProblem> found = CheckTemplateFolder(folder);
                // A site counts as visited when its template folder exists, or failing that the
                // site folder itself; a site that cannot be reached is not counted.
                problems.insert(problems.end(), found.begin(), found.end());
            } else if (CheckDirExists(site)) {
                ++count;
            }
        }
        if (!problems.empty() && !Terminated())
            TThread::Queue(nullptr, [problems, report = FOnReport] {
                const std::string notice = TemplateProblemsNotice(problems);
                // Tested when the queued function runs, since the program may have begun to end
                // after the thread queued it. A given callback takes the place of the popup.
                if (notice.empty() || (AppState.load() & asTerminating)) return;
                if (report) report(notice);
                else if (IMainForm* form = MainForm()) form->ShowPopupNotice(notice, rsTemplateProblemsTitle, 0, 0, 0);
            });
        // Stored last, so whoever sees the count can rely on the notice having been queued
        // already.
        if (FVisited) FVisited->store(count);
    }

private:
    std::atomic<int>* FVisited;
    TTemplateReport FOnReport;
};

// The returned pointer is good only while the thread runs, because the object deletes itself at
// its end; use Visited to learn the outcome.
TCheckTemplatesThread* StartCheckTemplatesThread(std::atomic<int>* visited, TTemplateReport onReport) {
    auto* t = new TCheckTemplatesThread(visited, std::move(onReport));
    t->Start();
    return t;
}

// Built at the first call, once even if threads race for it, and with the same file that
// SitesIniFileName names.
TDefaultTemplateManager& DefaultTemplateManager() {
    static TDefaultTemplateManager manager(GetVendorCommonFolder() + "Sites.ini");
    return manager;
}

}  // namespace orvik
