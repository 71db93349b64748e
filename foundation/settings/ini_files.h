// Ini files read as UTF-8 text into memory, a locked wrapper for use from several threads, and the
// process-wide cache that keeps every settings file open while it is in use.
//
// Text rules: sections and idents are matched without regard to letter case; a key line is split
// at its first "=" and both parts are trimmed; a value enclosed in one kind of quote (double or
// single) reads back without the quotes; ";" comment lines stay where they are; empty lines are
// dropped. With line-feed escaping a line ending in a backslash goes on in the next line. Writes
// change only the memory and mark the file dirty; UpdateFile writes the file.
//
// What is written reads back as it was written: a value that the rules above would change (spaces
// at its ends, a final backslash with escaping) is stored in quotes; a section, ident or value that
// the file cannot hold at all (a line break without escaping, an ident with "=" or spaces at its
// ends) makes the write raise EIniFileError and changes nothing. The list and section writers check
// every line before they change anything.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

class IFPStringListUTF8;
class TIniFileUTF8;

// Raised by a write whose section, ident or value the file's text form cannot hold (a line break
// in a file without line-feed escaping, a name that reading would change); nothing is changed.
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

// Date-time values: days since 1899-12-30, the fraction is the time of day.
using TIniDateTime = double;

class IFPIniFileUTF8 : public virtual IInterface {
public:
    virtual TIniFileUTF8* GetInstance() = 0;
    virtual bool SectionExists(const std::string& section) = 0;
    virtual std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) = 0;
    virtual void WriteString(const std::string& section, const std::string& ident, const std::string& value) = 0;
    virtual int ReadInteger(const std::string& section, const std::string& ident, int def) = 0;
    virtual void WriteInteger(const std::string& section, const std::string& ident, int value) = 0;
    virtual int64_t ReadInt64(const std::string& section, const std::string& ident, int64_t def) = 0;
    virtual void WriteInt64(const std::string& section, const std::string& ident, int64_t value) = 0;
    virtual bool ReadBool(const std::string& section, const std::string& ident, bool def) = 0;
    virtual void WriteBool(const std::string& section, const std::string& ident, bool value) = 0;
    virtual TIniDateTime ReadDate(const std::string& section, const std::string& ident, TIniDateTime def) = 0;
    virtual TIniDateTime ReadDateTime(const std::string& section, const std::string& ident, TIniDateTime def) = 0;
    virtual double ReadFloat(const std::string& section, const std::string& ident, double def) = 0;
    virtual TIniDateTime ReadTime(const std::string& section, const std::string& ident, TIniDateTime def) = 0;
    virtual void WriteDate(const std::string& section, const std::string& ident, TIniDateTime value) = 0;
    virtual void WriteDateTime(const std::string& section, const std::string& ident, TIniDateTime value) = 0;
    virtual void WriteFloat(const std::string& section, const std::string& ident, double value) = 0;
    virtual void WriteTime(const std::string& section, const std::string& ident, TIniDateTime value) = 0;
    virtual void EraseSection(const std::string& section) = 0;
    virtual void DeleteKey(const std::string& section, const std::string& ident) = 0;
    virtual void UpdateFile() = 0;
    virtual bool ValueExists(const std::string& section, const std::string& ident) = 0;
    // The list readers clear List first: section names; the idents of a section; its key lines
    // ("ident=value"); its lines without the comments.
    virtual void ReadSections(IFPStringListUTF8* list) = 0;
    virtual void ReadSection(const std::string& section, IFPStringListUTF8* list) = 0;
    virtual void ReadSectionRaw(const std::string& section, IFPStringListUTF8* list) = 0;
    virtual void ReadSectionValues(const std::string& section, IFPStringListUTF8* list) = 0;
    // The same into a new unsorted, case-insensitive list.
    virtual IPtr<IFPStringListUTF8> ReadSection(const std::string& section) = 0;
    virtual IPtr<IFPStringListUTF8> ReadSections() = 0;
    virtual IPtr<IFPStringListUTF8> ReadSectionValues(const std::string& section) = 0;
    virtual IPtr<IFPStringListUTF8> ReadSectionRaw(const std::string& section) = 0;
    // Value equal to Default (byte comparison with CaseSensitive, else without regard to case):
    // the key is deleted; otherwise Value is written, in double quotes when Quote is set.
    virtual void WriteStringDef(const std::string& section, const std::string& ident, const std::string& value,
                                const std::string& def, bool quote = false, bool caseSensitive = false) = 0;
    virtual void WriteBoolDef(const std::string& section, const std::string& ident, bool value, bool def) = 0;
    virtual void WriteIntegerDef(const std::string& section, const std::string& ident, int value, int def) = 0;
    // Writes the "name=value" lines of List (a line with an empty value part is skipped).
    virtual void WriteSectionValues(const std::string& section, IFPStringListUTF8* list, bool clearFirst) = 0;
    // Deletes every key of the section; the section itself stays.
    virtual void ClearSection(const std::string& section) = 0;
    // Makes an empty section when there is none.
    virtual void EnsureSection(const std::string& section) = 0;
    // Copies the keys of Source into Dest; false (and an empty Dest made) when Source is missing.
    virtual bool CopySection(const std::string& source, const std::string& dest) = 0;
    virtual bool MoveSection(const std::string& source, const std::string& dest) = 0;
    // An update bracket holds every write of the file back; the outermost EndUpdate writes it.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void EraseAllSections() = 0;
};

// An ini file read from and written to a UTF-8 text file (bytes as they are, no byte-order mark).
// Not thread-safe; use one from one thread at a time, or through TThreadIniFileUTF8.
class TIniFileUTF8 : public TInterfacedObject, public IFPIniFileUTF8 {
public:
    // Reads the file. A missing file opens empty. A file that exists but cannot be read is reported
    // (LoadError; shown in the error box unless ReportLoadError is false, for an owner that shows it
    // later) and is never written over by this object, so the user's file stays as it was.
    explicit TIniFileUTF8(const std::string& fileName, bool escapeLineFeeds = false, bool reportLoadError = true);
    // Writes the file when dirty; a failure is swallowed.
    ~TIniFileUTF8() override;

    const std::string& FileName() const { return FFileName; }
    int UpdateCount() const { return FUpdateCount; }
    bool Dirty() const { return FDirty; }
    // Why the file could not be read ("" when it was read or did not exist).
    const std::string& LoadError() const { return FLoadError; }
    // Why the last write failed ("" after a successful one).
    const std::string& LastWriteError() const { return FWriteError; }
    // The text that UpdateFile writes.
    std::string GetText() const;

    TIniFileUTF8* GetInstance() override { return this; }
    bool SectionExists(const std::string& section) override;
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) override;
    void WriteString(const std::string& section, const std::string& ident, const std::string& value) override;
    int ReadInteger(const std::string& section, const std::string& ident, int def) override;
    void WriteInteger(const std::string& section, const std::string& ident, int value) override;
    int64_t ReadInt64(const std::string& section, const std::string& ident, int64_t def) override;
    void WriteInt64(const std::string& section, const std::string& ident, int64_t value) override;
    bool ReadBool(const std::string& section, const std::string& ident, bool def) override;
    void WriteBool(const std::string& section, const std::string& ident, bool value) override;
    TIniDateTime ReadDate(const std::string& section, const std::string& ident, TIniDateTime def) override;
    TIniDateTime ReadDateTime(const std::string& section, const std::string& ident, TIniDateTime def) override;
    double ReadFloat(const std::string& section, const std::string& ident, double def) override;
    TIniDateTime ReadTime(const std::string& section, const std::string& ident, TIniDateTime def) override;
    void WriteDate(const std::string& section, const std::string& ident, TIniDateTime value) override;
    void WriteDateTime(const std::string& section, const std::string& ident, TIniDateTime value) override;
    void WriteFloat(const std::string& section, const std::string& ident, double value) override;
    void WriteTime(const std::string& section, const std::string& ident, TIniDateTime value) override;
    void EraseSection(const std::string& section) override;
    void DeleteKey(const std::string& section, const std::string& ident) override;
    // Writes the file unless an update bracket is open or the file could not be read. A failed write
    // keeps the file dirty, so the next sweep or UpdateFile tries again.
    void UpdateFile() override;
    bool ValueExists(const std::string& section, const std::string& ident) override;
    void ReadSections(IFPStringListUTF8* list) override;
    void ReadSection(const std::string& section, IFPStringListUTF8* list) override;
    void ReadSectionRaw(const std::string& section, IFPStringListUTF8* list) override;
    void ReadSectionValues(const std::string& section, IFPStringListUTF8* list) override;
    IPtr<IFPStringListUTF8> ReadSection(const std::string& section) override;
    IPtr<IFPStringListUTF8> ReadSections() override;
    IPtr<IFPStringListUTF8> ReadSectionValues(const std::string& section) override;
    IPtr<IFPStringListUTF8> ReadSectionRaw(const std::string& section) override;
    void WriteStringDef(const std::string& section, const std::string& ident, const std::string& value,
                        const std::string& def, bool quote = false, bool caseSensitive = false) override;
    void WriteBoolDef(const std::string& section, const std::string& ident, bool value, bool def) override;
    void WriteIntegerDef(const std::string& section, const std::string& ident, int value, int def) override;
    void WriteSectionValues(const std::string& section, IFPStringListUTF8* list, bool clearFirst) override;
    void ClearSection(const std::string& section) override;
    void EnsureSection(const std::string& section) override;
    bool CopySection(const std::string& source, const std::string& dest) override;
    bool MoveSection(const std::string& source, const std::string& dest) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void EraseAllSections() override;

    // Vector forms of the section readers, for callers that need no list object.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> SectionIdents(const std::string& section) const;
    std::vector<std::string> SectionRawLines(const std::string& section) const;

private:
    struct TData;
    void Parse(const std::string& text);
    // The value text that stores Value under (Section, Ident) so that it reads back unchanged,
    // in quotes where the bare text would not; raises EIniFileError when there is none.
    // NewSection: as if the section did not exist yet.
    std::string StorableValue(const std::string& section, const std::string& ident, const std::string& value,
                              bool newSection = false) const;
    void SetDirty() { FDirty = true; }

    std::string FFileName;
    bool FEscapeLineFeeds;
    int FUpdateCount = 0;
    bool FDirty = false;
    bool FReadFailed = false;
    std::string FLoadError;
    std::string FWriteError;
    std::unique_ptr<TData> FData;
};

// The interface-providing form; the ini file class implements the interface itself.
using TIIniFileUTF8 = TIniFileUTF8;

// A new, uncached ini file without line-feed escaping.
IPtr<IFPIniFileUTF8> NewIniFile(const std::string& fileName);

// The thread-safe form: every operation takes the file's lock and calls the inner file.
class IFPThreadIniFileUTF8 : public virtual IInterface {
public:
    virtual TIniFileUTF8* GetInstance() = 0;
    virtual bool SectionExists(const std::string& section) = 0;
    virtual std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) = 0;
    virtual void WriteString(const std::string& section, const std::string& ident, const std::string& value) = 0;
    virtual int ReadInteger(const std::string& section, const std::string& ident, int def) = 0;
    virtual void WriteInteger(const std::string& section, const std::string& ident, int value) = 0;
    virtual int64_t ReadInt64(const std::string& section, const std::string& ident, int64_t def) = 0;
    virtual void WriteInt64(const std::string& section, const std::string& ident, int64_t value) = 0;
    virtual bool ReadBool(const std::string& section, const std::string& ident, bool def) = 0;
    virtual void WriteBool(const std::string& section, const std::string& ident, bool value) = 0;
    virtual TIniDateTime ReadDateTime(const std::string& section, const std::string& ident, TIniDateTime def) = 0;
    virtual double ReadFloat(const std::string& section, const std::string& ident, double def) = 0;
    virtual void WriteDate(const std::string& section, const std::string& ident, TIniDateTime value) = 0;
    virtual void WriteDateTime(const std::string& section, const std::string& ident, TIniDateTime value) = 0;
    virtual void WriteFloat(const std::string& section, const std::string& ident, double value) = 0;
    virtual void WriteTime(const std::string& section, const std::string& ident, TIniDateTime value) = 0;
    virtual void EraseSection(const std::string& section) = 0;
    virtual void DeleteKey(const std::string& section, const std::string& ident) = 0;
    virtual void UpdateFile() = 0;
    virtual bool ValueExists(const std::string& section, const std::string& ident) = 0;
    virtual void ReadSections(IFPStringListUTF8* list) = 0;
    virtual void ReadSection(const std::string& section, IFPStringListUTF8* list) = 0;
    virtual void ReadSectionRaw(const std::string& section, IFPStringListUTF8* list) = 0;
    virtual void ReadSectionValues(const std::string& section, IFPStringListUTF8* list) = 0;
    virtual IPtr<IFPStringListUTF8> ReadSection(const std::string& section) = 0;
    virtual IPtr<IFPStringListUTF8> ReadSections() = 0;
    virtual IPtr<IFPStringListUTF8> ReadSectionValues(const std::string& section) = 0;
    virtual IPtr<IFPStringListUTF8> ReadSectionRaw(const std::string& section) = 0;
    virtual void WriteStringDef(const std::string& section, const std::string& ident, const std::string& value,
                                const std::string& def, bool quote = false, bool caseSensitive = false) = 0;
    virtual void WriteBoolDef(const std::string& section, const std::string& ident, bool value, bool def) = 0;
    virtual void WriteIntegerDef(const std::string& section, const std::string& ident, int value, int def) = 0;
    virtual bool CopySection(const std::string& source, const std::string& dest) = 0;
    virtual bool MoveSection(const std::string& source, const std::string& dest) = 0;
    virtual void EraseAllSections() = 0;
    // Takes the lock and gives the inner file, for several steps that must not interleave with other
    // threads (an update bracket, say). Every LockIni needs an UnlockIni on the same thread.
    virtual IPtr<IFPIniFileUTF8> LockIni() = 0;
    virtual void UnlockIni() = 0;
};

class TThreadIniFileUTF8 : public TInterfacedObject, public IFPThreadIniFileUTF8 {
public:
    explicit TThreadIniFileUTF8(const std::string& fileName, bool escapeLineFeeds = false,
                                bool reportLoadError = true);
    ~TThreadIniFileUTF8() override;

    TIniFileUTF8* GetInstance() override;
    bool SectionExists(const std::string& section) override;
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) override;
    void WriteString(const std::string& section, const std::string& ident, const std::string& value) override;
    int ReadInteger(const std::string& section, const std::string& ident, int def) override;
    void WriteInteger(const std::string& section, const std::string& ident, int value) override;
    int64_t ReadInt64(const std::string& section, const std::string& ident, int64_t def) override;
    void WriteInt64(const std::string& section, const std::string& ident, int64_t value) override;
    bool ReadBool(const std::string& section, const std::string& ident, bool def) override;
    void WriteBool(const std::string& section, const std::string& ident, bool value) override;
    TIniDateTime ReadDateTime(const std::string& section, const std::string& ident, TIniDateTime def) override;
    double ReadFloat(const std::string& section, const std::string& ident, double def) override;
    void WriteDate(const std::string& section, const std::string& ident, TIniDateTime value) override;
    void WriteDateTime(const std::string& section, const std::string& ident, TIniDateTime value) override;
    void WriteFloat(const std::string& section, const std::string& ident, double value) override;
    void WriteTime(const std::string& section, const std::string& ident, TIniDateTime value) override;
    void EraseSection(const std::string& section) override;
    void DeleteKey(const std::string& section, const std::string& ident) override;
    void UpdateFile() override;
    bool ValueExists(const std::string& section, const std::string& ident) override;
    void ReadSections(IFPStringListUTF8* list) override;
    void ReadSection(const std::string& section, IFPStringListUTF8* list) override;
    void ReadSectionRaw(const std::string& section, IFPStringListUTF8* list) override;
    void ReadSectionValues(const std::string& section, IFPStringListUTF8* list) override;
    IPtr<IFPStringListUTF8> ReadSection(const std::string& section) override;
    IPtr<IFPStringListUTF8> ReadSections() override;
    IPtr<IFPStringListUTF8> ReadSectionValues(const std::string& section) override;
    IPtr<IFPStringListUTF8> ReadSectionRaw(const std::string& section) override;
    void WriteStringDef(const std::string& section, const std::string& ident, const std::string& value,
                        const std::string& def, bool quote = false, bool caseSensitive = false) override;
    void WriteBoolDef(const std::string& section, const std::string& ident, bool value, bool def) override;
    void WriteIntegerDef(const std::string& section, const std::string& ident, int value, int def) override;
    bool CopySection(const std::string& source, const std::string& dest) override;
    bool MoveSection(const std::string& source, const std::string& dest) override;
    void EraseAllSections() override;
    IPtr<IFPIniFileUTF8> LockIni() override;
    void UnlockIni() override;

protected:
    IPtr<TIniFileUTF8> FIni;
    std::recursive_mutex FLock;
};

using TIThreadIniFileUTF8 = TThreadIniFileUTF8;

// One file of the cache, with its life time.
class TIniFileCached : public TThreadIniFileUTF8 {
public:
    explicit TIniFileCached(const std::string& fileName);

    // LifeSeconds := max(LifeSeconds, Life); Expiry := now + LifeSeconds.
    void Touch(int lifeSeconds);
    int LifeSeconds() const { return FLifeSeconds; }
    uint64_t Expiry() const { return FExpiry; }

private:
    int FLifeSeconds = 0;
    uint64_t FExpiry = 0;
};

// The process-wide cache of ini files: one shared file object per file name (the program's
// file-name comparison), kept at least LifeSeconds after its last request; a timer on the main
// thread writes dirty files every SweepInterval and drops expired ones.
class TIniFileCachedManager {
public:
    static constexpr int DefaultSweepIntervalMs = 30000;

    TIniFileCachedManager();
    // Stops the timer and lets go of every file (files nobody else holds are written and freed).
    ~TIniFileCachedManager();

    IPtr<IFPThreadIniFileUTF8> Get(const std::string& fileName, int lifeSeconds);
    void Remove(const std::string& fileName);
    IPtr<IFPThreadIniFileUTF8> Reopen(const std::string& fileName);
    void Clear();
    // One pass of the timer: drops expired files, writes dirty ones (under each file's lock).
    void Sweep();
    int Count();
    // Shorter intervals serve tests.
    void SetSweepInterval(int ms);
    int SweepInterval();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    // Call with the lock held; Created is set when the file was opened by this call.
    IPtr<IFPThreadIniFileUTF8> GetLocked(const std::string& fileName, int lifeSeconds, IPtr<TIniFileCached>& created);
};

// The manager, made on first use.
TIniFileCachedManager& GetIniCacheManager();
// Writes and lets go of every cached file and ends the sweep; the end-of-program step.
void FinalizeIniCache();

// The writers among these raise EIniFileError, as WriteString does, for what the file cannot hold.
IPtr<IFPThreadIniFileUTF8> GetCachedIniFile(const std::string& fileName, int lifeSeconds = 300);
IPtr<IFPThreadIniFileUTF8> ReopenCachedIniFile(const std::string& fileName);
void RemoveCachedIniFile(const std::string& fileName);
void ClearIniCache();

std::string IniReadString(const std::string& fileName, const std::string& section, const std::string& ident,
                          const std::string& def);
void IniWriteString(const std::string& fileName, const std::string& section, const std::string& ident,
                    const std::string& value);
bool IniReadBool(const std::string& fileName, const std::string& section, const std::string& ident, bool def);
void IniWriteBool(const std::string& fileName, const std::string& section, const std::string& ident, bool value);
void IniWriteBoolDef(const std::string& fileName, const std::string& section, const std::string& ident, bool value,
                     bool def);
int IniReadInteger(const std::string& fileName, const std::string& section, const std::string& ident, int def);
void IniWriteInteger(const std::string& fileName, const std::string& section, const std::string& ident, int value);
void IniDeleteKey(const std::string& fileName, const std::string& section, const std::string& ident);

}  // namespace orvik
