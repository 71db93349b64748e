// The catalogue of file templates: "Temp.ct" (fixed 976-byte records, one per template) and
// "TempPages.d" (one page name per line) in a template folder, the sites of "Sites.ini", the
// start-up template checker and the default template manager.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

inline constexpr size_t kTemplateRecordSize = 976;

// One record of "Temp.ct". Strings are UTF-8 here; on disk each is a length byte and at most its
// field's maximum of bytes (cut at a character boundary).
struct TTemplateRecord {
    std::string Title;        // at most 128
    std::string Description;  // at most 255
    std::string FileName;     // at most 255, relative to the catalogue's folder
    std::string ImageFile;    // at most 255, a ".bmp" or ".ico" file
    std::string Author;       // at most 50
    std::array<uint8_t, 12> Reserved1{};
    int32_t PageIndex = 0;  // -1: deleted, not written back
    int32_t ImageIndex = 0;
    std::array<uint8_t, 8> Reserved2{};
    // The record's bytes as read (empty for a new one): an unchanged record, and each unchanged
    // field of a changed one, goes back exactly as it was, in its own encoding.
    std::string Raw;
};

// Field maxima in bytes.
inline constexpr size_t kTemplateTitleMax = 128;
inline constexpr size_t kTemplateDescriptionMax = 255;
inline constexpr size_t kTemplateFileNameMax = 255;
inline constexpr size_t kTemplateImageFileMax = 255;
inline constexpr size_t kTemplateAuthorMax = 50;

// The 976 bytes of a record, and back (Bytes must hold a whole record). A changed text that does
// not fit its field is written in the field's own legacy encoding when it fits there, else cut:
// callers ask TemplateRecordFits first.
std::string EncodeTemplateRecord(const TTemplateRecord& record);
// Whether every text of Record goes into its field uncut; Problem names the first that does not.
bool TemplateRecordFits(const TTemplateRecord& record, std::string* problem = nullptr);
TTemplateRecord DecodeTemplateRecord(std::string_view bytes);
// Text cut to at most MaxBytes bytes without splitting a UTF-8 character.
std::string CutUTF8(std::string_view text, size_t maxBytes);

// The catalogue files in use (set by InitTemplatePaths).
std::string& TempCtFileName();
std::string& TempPagesFileName();

// A site's template folder (its folder + "__SiteInfo__/Template/") when the argument names an
// existing folder, else the user's template folder (created when missing). A missing
// "TempPages.d" is created empty.
void InitTemplatePaths(const std::string& siteTemplateFolder);
// The folder of "Temp.ct", with a trailing delimiter.
std::string TemplateCatalogueFolder();

// Record Index of the catalogue. False for -1, a missing catalogue, an index at or beyond the
// count, and a catalogue that cannot be read (reported; the user's choice of default stays).
bool ReadTemplateRecord(TTemplateRecord& record, int index, const std::string& siteTemplateFolder);

// What reading the catalogue found: a catalogue that could not be read, or whose size is not a
// whole number of records, must not be rewritten from what little was read.
struct TCatalogueRead {
    bool Ok = true;
    std::string Error;
};
// Every record of "Temp.ct" (none when missing); the caller reports Status.Error. Answers the highest page number used (-1 when
// there are no records).
int LoadTemplateRecords(std::vector<TTemplateRecord>& records, TCatalogueRead* status = nullptr);
// Rewrites "Temp.ct" with the records not deleted, in order (a file that would not change is not
// written). False (with Error) when it cannot.
bool SaveTemplateRecords(const std::vector<TTemplateRecord>& records, std::string* error = nullptr);
// Appends one record (the file is created when missing).
bool AppendTemplateRecord(const TTemplateRecord& record, std::string* error = nullptr);

// The lines of "TempPages.d" without the empty ones; Ok false when the file exists and cannot be read.
std::vector<std::string> LoadTemplatePages(bool* ok = nullptr);
bool SaveTemplatePages(const std::vector<std::string>& pages, std::string* error = nullptr);
bool AppendTemplatePage(const std::string& page, std::string* error = nullptr);
// Pages padded with "New" while there are no more pages than HighestPage.
void PadTemplatePages(std::vector<std::string>& pages, int highestPage);

// The description shown for a record: what follows its first "|", else all of it.
std::string TemplateDescriptionText(const std::string& description);

// The sites of "Sites.ini" in the vendor's common folder: every section but "Common" with a
// non-empty "Dir", as that folder (with a trailing delimiter when AsFolders, without otherwise).
void LoadSites(std::vector<std::string>& list, bool asFolders);
std::string SitesIniFileName();

// A template of a catalogue whose file is gone or cannot be read.
struct TTemplateProblem {
    std::string Title;
    std::string FileName;  // absolute
    std::string Reason;    // rsTemplateFileMissing or rsTemplateFileUnreadable
};
inline constexpr const char* rsTemplateFileMissing = "not found";
inline constexpr const char* rsTemplateFileUnreadable = "cannot be read";
inline constexpr const char* rsTemplateProblemsTitle = "Templates";
inline constexpr const char* rsTemplateProblemsHead = "These templates cannot be used:";
// The templates of the catalogue in Folder (with a trailing delimiter) whose files are gone or
// unreadable, in catalogue order; deleted records are not looked at. Reads no global state.
std::vector<TTemplateProblem> CheckTemplateFolder(const std::string& folder);
// The notice for Problems, leaving out those reported before in this run (main thread); empty when
// nothing is new.
std::string TemplateProblemsNotice(const std::vector<TTemplateProblem>& problems);

// Started when the main window is shown: checks the templates of the user's template folder and
// of each site's template folder, and reports those whose files are gone or unreadable once, in a
// notice of the main window. Frees itself when done. Visited counts the site folders it walked and
// OnReport (when given) receives the notice on the main thread in place of the window.
class TCheckTemplatesThread;
using TTemplateReport = std::function<void(const std::string& notice)>;
TCheckTemplatesThread* StartCheckTemplatesThread(std::atomic<int>* visited = nullptr, TTemplateReport onReport = nullptr);

// The extension point of template managers. Nothing in the program calls it; the global exists
// from start-up to the end.
class TDefaultTemplateManager {
public:
    explicit TDefaultTemplateManager(std::string sitesFileName) : FSitesFileName(std::move(sitesFileName)) {}
    virtual ~TDefaultTemplateManager() = default;
    const std::string& SitesFileName() const { return FSitesFileName; }

    virtual bool CanEditTemplates() { return false; }
    virtual bool CanUseTemplates() { return true; }
    virtual void BeforeChoose() {}
    virtual void AfterChoose() {}
    virtual void BeforeAdd() {}
    virtual void AfterAdd() {}
    virtual void SiteAdded(const std::string&) {}
    virtual void SiteRemoved(const std::string&) {}
    virtual void CheckSite(const std::string&) {}
    virtual void TemplateOpened(const std::string&) {}
    virtual void TemplatesChanged() {}

private:
    std::string FSitesFileName;
};
TDefaultTemplateManager& DefaultTemplateManager();

}  // namespace orvik
