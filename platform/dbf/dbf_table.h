// A small read-only reader of dBase (DBF) tables: the header, the field descriptors and the fixed
// records with their deleted mark, and the memos of a ".dbt" file beside the table (dBase IV
// blocks with their length, or dBase III text ended by 0x1A). The table is read into memory on
// opening. Fields read as an integer or as a trimmed string; records are walked in file order
// (deleted ones skipped) or located by the values of one or two fields, or by "Id" and "Name"
// through indexes made on opening. Every offset and length the file gives is checked against
// the file's size before it is used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvik {

struct TDbfField {
    std::string Name;     // as stored (dBase names are upper case by custom); compared ignoring case
    char Type = 'C';      // 'C' text, 'N'/'F' number text, 'I' 32-bit integer, 'L' logical, 'D' date, ...
    uint32_t Offset = 0;  // from the start of the record (the deleted mark is byte 0)
    uint32_t Length = 0;
    uint8_t Decimals = 0;
};

// One value a record is located by: a field and its wanted value, compared as an integer for
// numeric fields ('N', 'F', 'I', '+') and as a trimmed string otherwise.
struct TDbfKey {
    std::string Field;
    std::string Text;
    int64_t Number = 0;
    bool IsNumber = false;
    static TDbfKey Int(const std::string& field, int64_t value) { return {field, std::string(), value, true}; }
    static TDbfKey Str(const std::string& field, const std::string& value) { return {field, value, 0, false}; }
};

class TDbfTable {
public:
    TDbfTable();
    ~TDbfTable();
    TDbfTable(const TDbfTable&) = delete;
    TDbfTable& operator=(const TDbfTable&) = delete;

    // Opens FileName read-only and reads its header and field descriptors; the cursor stands on the
    // first live record. False (with LastError) when the file cannot be read or is no dBase table.
    bool Open(const std::string& fileName);
    void Close();
    bool Active() const { return FOpen; }
    const std::string& LastError() const { return FError; }
    const std::string& FileName() const { return FFileName; }

    // The records the file really holds, deleted ones included (a header that counts more than the
    // file's size allows is cut to what is there).
    int32_t RecordCount() const { return FRecordCount; }
    int32_t FieldCount() const { return int32_t(FFields.size()); }
    const TDbfField& Field(int32_t index) const { return FFields[size_t(index)]; }
    // -1 when the table has no such field. Names compare ignoring ASCII case; a name longer than the
    // table's format keeps (10 characters before level 7) is found by that many characters.
    int32_t FieldIndex(const std::string& name) const;

    // Cursor over live (not deleted) records. Each answers whether the cursor stands on a record.
    bool First();
    bool Last();
    bool Next();
    bool Eof() const { return FRecNo < 0; }
    // The 0-based record number of the cursor; -1 at the end.
    int32_t RecNo() const { return FRecNo; }
    bool GoTo(int32_t recNo);  // also onto a deleted record
    bool IsDeleted() const;

    // Moves to the first live record whose "Id" field equals Id; false (cursor at the end) when none.
    bool LocateId(int64_t id);
    // The first live record whose "Name" field equals Name (trimmed; CaseInsensitive ignores
    // ASCII case).
    bool LocateName(const std::string& name, bool caseInsensitive = false);

    // The current record's fields; 0 / empty at the end or for an index out of range. A memo
    // field reads as its memo text ("M" fields; empty when the memo file or block is missing).
    int64_t AsInteger(int32_t field) const;
    std::string AsString(int32_t field) const;
    // The same by name; false when the field does not exist.
    bool GetInteger(const std::string& name, int64_t& value) const;
    bool GetString(const std::string& name, std::string& value) const;

    // Moves to the first live record whose fields equal every key; false (cursor at the end)
    // when none does or a key names no field. CaseInsensitive compares strings ignoring ASCII case.
    bool Locate(const std::vector<TDbfKey>& keys, bool caseInsensitive = false);
    bool Locate(const TDbfKey& key, bool caseInsensitive = false) {
        return Locate(std::vector<TDbfKey>{key}, caseInsensitive);
    }
    bool Locate(const TDbfKey& key1, const TDbfKey& key2, bool caseInsensitive = false) {
        return Locate(std::vector<TDbfKey>{key1, key2}, caseInsensitive);
    }

private:
    bool Fail(const std::string& message);
    bool ReadRecord(int32_t recNo);
    bool Seek(int32_t from, int step);
    std::string RawField(int32_t field) const;

    std::string ReadMemo(int32_t field) const;
    // The lookups' indexes, made by the first lookup: a table is often opened and walked, or
    // replaced by another, without one.
    void EnsureIndexes();

    bool FOpen = false;
    std::vector<char> FData;  // the table file
    std::vector<char> FMemo;  // the memo file
    uint32_t FMemoBlockSize = 512;
    int32_t FIdField = -1, FNameField = -1;
    bool FIndexed = false;
    std::vector<std::pair<int64_t, int32_t>> FIdIndex;      // sorted by id, then record
    std::vector<std::pair<std::string, int32_t>> FNameIndex;  // sorted by upper-case name, then record
    std::string FFileName;
    std::string FError;
    uint64_t FFileSize = 0;
    uint32_t FHeaderLength = 0;
    uint32_t FRecordLength = 0;
    int32_t FRecordCount = 0;
    std::vector<TDbfField> FFields;
    std::vector<char> FRecord;
    int32_t FRecNo = -1;
    size_t FNameLimit = 10;
};

}  // namespace orvik
