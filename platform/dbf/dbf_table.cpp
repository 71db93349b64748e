// The read-only dBase table reader.
#include "platform/dbf/dbf_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace orvik {

namespace {

constexpr uint32_t BaseHeaderSize = 32;
constexpr uint32_t Level7HeaderSize = 68;  // dBase 7: the base header and the language driver name
// The sizes picked for the format are the stride of the descriptor loop in Open; a wrong one would
// read each later field's name and length from the middle of a descriptor.
constexpr uint32_t FieldDescSize = 32;
constexpr uint32_t Level7FieldDescSize = 48;

// Builds the number from single bytes, so P need not be aligned and the host's byte order doesn't
// matter; the casts keep the shift by 24 unsigned. Bytes 2A 01 00 00 give 0x012A = 298.
uint32_t ReadLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadLE16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Changes ASCII letters alone and leaves bytes above 127 as they are, so comparing names depends
// on neither the locale nor the table's code page.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// Locate asks this to decide whether a text key is compared as a number, so that "007" finds a
// numeric field holding 7.
bool IsNumericType(char type) { return type == 'N' || type == 'F' || type == 'I' || type == '+'; }

// Trailing blanks and NULs go in any case, leading ones only with Left: "  42 " becomes "42" with
// it and "  42" without. Text of blanks alone becomes empty.
std::string TrimBlanks(const std::string& s, bool left) {
    size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\0')) --end;
    size_t start = 0;
    if (left)
        while (start < end && (s[start] == ' ' || s[start] == '\0')) ++start;
    return s.substr(start, end - start);
}

// A decimal integer at the start of Text (blanks before it, a sign, digits; what follows the
// digits is ignored); 0 when there are no digits. Clamped to the range of int64.
int64_t ParseInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\0')) ++i;
    bool negative = false;
    // One sign at most is taken; a second one is no digit, so it ends the number and gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    bool clamped = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. With 922337203685477580 read
        // so far, a digit 7 still fits and gives INT64_MAX, while an 8 clamps; with a minus sign
        // that clamped value is INT64_MIN, which is then exact.
        if (value > (INT64_MAX - digit) / 10) {
            clamped = true;
            break;
        }
        value = value * 10 + digit;
    }
    if (clamped) return negative ? INT64_MIN : INT64_MAX;
    return negative ? -value : value;
}

std::string UpperText(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = UpperAscii(c);
    return u;
}

// The whole regular file into Data; a FIFO or device of that name cannot hang the open.
bool ReadRegularFile(const std::string& fileName, std::vector<char>& data, std::string& error) {
    data.clear();
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::string("cannot open the table (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    // Asks the open descriptor and not the path, so the check and the size belong to the very file
    // that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a table file";
        return false;
    }
    data.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        // A signal interrupting the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    // The file may have become shorter since fstat; the buffer is cut to the bytes that arrived,
    // and Open takes the file size from it.
    data.resize(done);
    return true;
}

}  // namespace

TDbfTable::TDbfTable() = default;

TDbfTable::~TDbfTable() { Close(); }

// Returns to the closed state but keeps FFileName and FError, so LastError still answers after a
// failed Open. The cursor and both indexes must go with the data, since they hold record numbers
// of this table.
void TDbfTable::Close() {
    FOpen = false;
    FData.clear();
    // clear() alone would keep the capacity of a whole table file in memory.
    FData.shrink_to_fit();
    FMemo.clear();
    FMemo.shrink_to_fit();
    FFields.clear();
    FRecord.clear();
    FIdIndex.clear();
    FNameIndex.clear();
    FIdField = FNameField = -1;
    FIndexed = false;
    FRecordCount = 0;
    FRecNo = -1;
}

// Open's single way out on an error: whatever was filled so far is dropped, then the message gets
// the file name appended. It returns false so that Open can return its result directly.
bool TDbfTable::Fail(const std::string& message) {
    Close();
    FError = message + ": " + FFileName;
    return false;
}

bool TDbfTable::Open(const std::string& fileName) {
    Close();
    FFileName = fileName;
    FError.clear();
    std::string error;
    if (!ReadRegularFile(fileName, FData, error)) return Fail(error);
    // Set before the header is checked because First at the end reads through ReadRecord, which
    // refuses a closed table; Fail clears it again.
    FOpen = true;
    FFileSize = FData.size();
    if (FFileSize < BaseHeaderSize) return Fail("not a dBase table (file too short)");

    // Unsigned bytes, so that values from 0x80 on don't become negative. The pointer goes into
    // FData, which must not be resized while Open uses it.
    const unsigned char* header = reinterpret_cast<const unsigned char*>(FData.data());
    const unsigned char version = header[0];
    // The low three bits carry the format level and the higher ones are flags: 0x83 & 0x07 is 3.
    // The values compared whole below include 0x30 and 0x31, whose low bits, 0 and 1, the masks
    // don't accept.
    const bool level7 = (version & 0x07) == 0x04;
    const bool known = (version & 0x07) == 0x03 || (version & 0x07) == 0x02 || (version & 0x07) == 0x05 || level7 ||
                       version == 0x30 || version == 0x31 || version == 0x32;
    if (!known) return Fail("not a dBase table (unknown version byte)");
    const uint32_t headerSize = level7 ? Level7HeaderSize : BaseHeaderSize;
    const uint32_t descSize = level7 ? Level7FieldDescSize : FieldDescSize;
    // 0 means that names are compared in full.
    FNameLimit = level7 ? 0 : 10;
    const uint32_t declaredRecords = ReadLE32(header + 4);
    FHeaderLength = ReadLE16(header + 8);
    FRecordLength = ReadLE16(header + 10);
    // The extra byte is for the descriptor terminator, so a short format needs at least 33 bytes
    // and level 7 at least 69. The upper bound also keeps the subtraction in the record count
    // below from wrapping.
    if (FHeaderLength < headerSize + 1 || uint64_t(FHeaderLength) > FFileSize)
        return Fail("not a dBase table (bad header length)");
    // The deleted mark takes one byte, so a shorter record can't exist; this also rules out a
    // division by zero below.
    if (FRecordLength < 1) return Fail("not a dBase table (bad record length)");

    // The field descriptors, up to the terminator; each must lie inside the header.
    const unsigned char* block = header;
    uint32_t recordOffset = 1;  // byte 0 of a record is its deleted mark
    uint32_t pos = headerSize;
    // Walks the descriptors and adds up the field lengths to place each field in the record.
    // Fields of 5 and 20 bytes get offsets 1 and 6, and the record must have at least 26 bytes.
    // Pos grows on each pass until the terminator or a failure ends the loop.
    for (;;) {
        if (pos >= FHeaderLength) return Fail("not a dBase table (field descriptors not terminated)");
        if (block[pos] == 0x0D) break;
        if (uint64_t(pos) + descSize > FHeaderLength) return Fail("not a dBase table (field descriptor cut off)");
        const unsigned char* d = block + pos;
        const size_t nameSize = level7 ? 32 : 11;
        TDbfField f;
        // Byte 11 of a short name is its terminator: a name that fills it is cut to the 10
        // characters that FieldIndex compares.
        size_t nameLength = strnlen(reinterpret_cast<const char*>(d), nameSize);
        if (FNameLimit > 0 && nameLength > FNameLimit) nameLength = FNameLimit;
        f.Name.assign(reinterpret_cast<const char*>(d), nameLength);
        // The type letter directly follows the name, at byte 11 in the short formats and byte 32
        // in level 7.
        f.Type = char(UpperAscii(char(d[nameSize])));
        if (level7) {
            f.Length = d[33];
            f.Decimals = d[34];
        } else {
            f.Length = d[16];
            f.Decimals = d[17];
            // Character fields longer than 255 keep the high byte in the decimal count.
            if (f.Type == 'C') {
                // A length byte of 44 with a decimal count of 1 makes 44 + 256 = 300 characters.
                f.Length += uint32_t(f.Decimals) * 256;
                f.Decimals = 0;
            }
        }
        f.Offset = recordOffset;
        // This check lets RawField, AsInteger and ReadMemo use a field's offset and length on
        // FRecord without testing them again; a length of at least 1 lets the logical type read
        // its first byte.
        if (f.Length == 0 || uint64_t(recordOffset) + f.Length > FRecordLength)
            return Fail("not a dBase table (field '" + f.Name + "' lies outside the record)");
        recordOffset += f.Length;
        FFields.push_back(std::move(f));
        pos += descSize;
    }
    if (FFields.empty()) return Fail("not a dBase table (no fields)");

    // Only the records the file really holds count, whatever the header says.
    const uint64_t available = (FFileSize - FHeaderLength) / FRecordLength;
    // With a header of 97 bytes, records of 26 and a file of 1000 bytes, 903 / 26 gives 34
    // records, even if the header declares 50.
    uint64_t count = declaredRecords < available ? declaredRecords : available;
    // Record numbers are int32; with this cap Seek can step one past the last record without
    // overflow.
    if (count > uint64_t(INT32_MAX)) count = INT32_MAX;
    FRecordCount = int32_t(count);
    // ReadRecord copies a whole record into this buffer, so it must have the record length before
    // First runs.
    FRecord.assign(FRecordLength, ' ');

    // Memos: the ".dbt" file beside the table. dBase IV keeps its block size in the header.
    bool hasMemo = false;
    for (const TDbfField& f : FFields) hasMemo = hasMemo || f.Type == 'M';
    if (hasMemo) {
        std::string base = fileName;
        // Searching for the slash too keeps a dot in a folder name from passing as an extension:
        // "data.v1/items" stays whole, "data/items.dbf" becomes "data/items".
        const size_t dot = base.find_last_of("./");
        if (dot != std::string::npos && base[dot] == '.') base.resize(dot);
        std::string memoError;
        // File names are case-sensitive on Linux, so both spellings are tried. A missing memo file
        // doesn't fail the open: FMemo stays empty and memo fields read as empty text.
        if (!ReadRegularFile(base + ".dbt", FMemo, memoError)) ReadRegularFile(base + ".DBT", FMemo, memoError);
        FMemoBlockSize = 512;
        // The size is in bytes 20 and 21, hence at least 22 bytes. Version 0x83 and sizes below 64
        // keep blocks of 512.
        if (FMemo.size() >= 22 && (version & 0x07) == 0x03 && version != 0x83) {
            const uint32_t size = ReadLE16(reinterpret_cast<const unsigned char*>(FMemo.data()) + 20);
            if (size >= 64) FMemoBlockSize = size;
        }
    }
    FIdField = FieldIndex("Id");
    FNameField = FieldIndex("Name");
    // The result is not checked: a table without live records opens well, with the cursor at the
    // end.
    First();
    return true;
}

// Reads every live record once and collects its id and name with its record number. It uses the
// cursor for that and leaves it at the end, so the lookups must place it afterwards.
void TDbfTable::EnsureIndexes() {
    if (FIndexed) return;
    FIndexed = true;
    for (int32_t r = 0; r < FRecordCount; ++r) {
        if (!ReadRecord(r) || FRecord[0] == '*') continue;
        // AsInteger and AsString give 0 or empty text without a current record, so the cursor has
        // to follow the loop.
        FRecNo = r;
        if (FIdField >= 0) FIdIndex.emplace_back(AsInteger(FIdField), r);
        if (FNameField >= 0) FNameIndex.emplace_back(UpperText(AsString(FNameField)), r);
    }
    FRecNo = -1;
    // Pairs sort by value and then by record number, so among duplicates the earliest record comes
    // first.
    std::sort(FIdIndex.begin(), FIdIndex.end());
    std::sort(FNameIndex.begin(), FNameIndex.end());
}

bool TDbfTable::LocateId(int64_t id) {
    EnsureIndexes();
    // Record -1 sorts before every real one: with id 7 in records 3 and 9, the probe (7, -1) lands
    // on (7, 3).
    auto it = std::lower_bound(FIdIndex.begin(), FIdIndex.end(), std::make_pair(id, int32_t(-1)));
    if (it != FIdIndex.end() && it->first == id) return GoTo(it->second);
    FRecNo = -1;
    return false;
}

bool TDbfTable::LocateName(const std::string& name, bool caseInsensitive) {
    EnsureIndexes();
    const std::string want = TrimBlanks(name, false);
    const std::string upper = UpperText(want);
    auto it = std::lower_bound(FNameIndex.begin(), FNameIndex.end(), std::make_pair(upper, int32_t(-1)));
    // Equal upper-case names stand together in record order; the first exact one wins.
    for (; it != FNameIndex.end() && it->first == upper; ++it) {
        if (!GoTo(it->second)) break;
        // The index holds upper-case names only, so an exact search reads the record again: for
        // "Bolt", record 2 with "BOLT" is passed over and record 5 with "Bolt" is taken.
        if (caseInsensitive || AsString(FNameField) == want) return true;
    }
    // GoTo may have left the cursor on a name that differs in case.
    FRecNo = -1;
    return false;
}

// AsString calls this only with a valid field and a current record, which FFields and FRecord are
// used on without a check.
std::string TDbfTable::ReadMemo(int32_t field) const {
    const std::string ref = TrimBlanks(RawField(field), true);
    uint64_t block = 0;
    const TDbfField& f = FFields[size_t(field)];
    if (f.Length == 4 && !ref.empty() && (ref[0] < '0' || ref[0] > '9')) {
        block = ReadLE32(reinterpret_cast<const unsigned char*>(FRecord.data() + f.Offset));
    } else {
        const int64_t n = ParseInteger(ref);
        if (n <= 0) return std::string();
        block = uint64_t(n);
    }
    // Block 0 stands for no memo, as does a blank reference in the field.
    if (block == 0 || FMemo.empty()) return std::string();
    const uint64_t start = block * FMemoBlockSize;
    // The start is checked before a pointer is formed from it; block 3 of 512 bytes begins at
    // 1536.
    if (start >= FMemo.size()) return std::string();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(FMemo.data()) + start;
    const uint64_t left = FMemo.size() - start;
    // The size test comes first, so the marker and length are read only when all 8 bytes are
    // there.
    if (left >= 8 && p[0] == 0xFF && p[1] == 0xFF && p[2] == 0x08 && p[3] == 0x00) {
        // dBase IV: the length counts the 8-byte block header; a memo cut off by the file's end
        // gives what is there.
        uint64_t length = ReadLE32(p + 4);
        // A stored length of 20 means 12 bytes of text; one below 8 gives an empty memo instead of
        // wrapping round.
        length = length >= 8 ? length - 8 : 0;
        if (length > left - 8) length = left - 8;
        return std::string(reinterpret_cast<const char*>(p + 8), size_t(length));
    }
    // dBase III: text up to 0x1A.
    const void* end = std::memchr(p, 0x1A, size_t(left));
    // Without an end mark the text runs to the end of the file.
    const size_t length = end ? size_t(static_cast<const unsigned char*>(end) - p) : size_t(left);
    return std::string(reinterpret_cast<const char*>(p), length);
}

int32_t TDbfTable::FieldIndex(const std::string& name) const {
    // Formats before level 7 keep 10 characters of a name: a longer name is found by them.
    const std::string wanted = FNameLimit > 0 && name.size() > FNameLimit ? name.substr(0, FNameLimit) : name;
    for (size_t i = 0; i < FFields.size(); ++i)
        if (SameTextAscii(FFields[i].Name, wanted)) return int32_t(i);
    return -1;
}

// Fills FRecord but leaves FRecNo alone; callers set the cursor once they accept the record. The
// offset is computed in 64 bits, since record number times length can exceed 32.
bool TDbfTable::ReadRecord(int32_t recNo) {
    if (!FOpen || recNo < 0 || recNo >= FRecordCount) return false;
    const uint64_t offset = uint64_t(FHeaderLength) + uint64_t(recNo) * FRecordLength;
    if (offset + FRecordLength > FFileSize) return false;
    std::memcpy(FRecord.data(), FData.data() + offset, FRecordLength);
    return true;
}

// Tries From and then each record in the direction of Step (1 or -1) until one is live. A start
// outside the table skips the loop and puts the cursor at the end, which is how Last handles an
// empty table.
bool TDbfTable::Seek(int32_t from, int step) {
    for (int32_t r = from; r >= 0 && r < FRecordCount; r += step) {
        if (!ReadRecord(r)) break;
        if (FRecord[0] != '*') {
            FRecNo = r;
            return true;
        }
    }
    FRecNo = -1;
    return false;
}

bool TDbfTable::First() { return Seek(0, 1); }
bool TDbfTable::Last() { return Seek(FRecordCount - 1, -1); }
// The test keeps Next at the end once it is there; without it -1 + 1 would start again at record
// 0.
bool TDbfTable::Next() { return FRecNo >= 0 && Seek(FRecNo + 1, 1); }

bool TDbfTable::GoTo(int32_t recNo) {
    if (!ReadRecord(recNo)) {
        FRecNo = -1;
        return false;
    }
    FRecNo = recNo;
    return true;
}

// FRecord keeps the last bytes read even at the end, so the cursor is asked first.
bool TDbfTable::IsDeleted() const { return FRecNo >= 0 && FRecord[0] == '*'; }

std::string TDbfTable::RawField(int32_t field) const {
    if (FRecNo < 0 || field < 0 || field >= FieldCount()) return std::string();
    const TDbfField& f = FFields[size_t(field)];
    return std::string(FRecord.data() + f.Offset, f.Length);
}

int64_t TDbfTable::AsInteger(int32_t field) const {
    if (FRecNo < 0 || field < 0 || field >= FieldCount()) return 0;
    const TDbfField& f = FFields[size_t(field)];
    const unsigned char* p = reinterpret_cast<const unsigned char*>(FRecord.data() + f.Offset);
    switch (f.Type) {
        case 'I':
            // The cast through int32 keeps the sign: FF FF FF FF reads as -1. An 'I' field of
            // another length is parsed as text below.
            if (f.Length == 4) return int32_t(ReadLE32(p));
            break;
        case '+':  // dBase 7 autoincrement: big-endian with the sign bit flipped
            // Bytes 80 00 00 05 give 5 once the top bit is flipped.
            if (f.Length == 4)
                return int32_t((uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) ^
                               0x80000000u);
            break;
        case 'L':
            return (p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y') ? 1 : 0;
        default:
            break;
    }
    // Number text is read up to its first non-digit, so "12.50" gives 12 and a blank field 0.
    return ParseInteger(RawField(field));
}

std::string TDbfTable::AsString(int32_t field) const {
    if (FRecNo < 0 || field < 0 || field >= FieldCount()) return std::string();
    const TDbfField& f = FFields[size_t(field)];
    if ((f.Type == 'I' || f.Type == '+') && f.Length == 4) return std::to_string(AsInteger(field));
    if (f.Type == 'M') return ReadMemo(field);
    // Character fields keep their leading blanks, which may be content; the others lose the
    // padding on both sides.
    return TrimBlanks(RawField(field), f.Type != 'C');
}

bool TDbfTable::GetInteger(const std::string& name, int64_t& value) const {
    int32_t i = FieldIndex(name);
    value = i >= 0 ? AsInteger(i) : 0;
    return i >= 0;
}

bool TDbfTable::GetString(const std::string& name, std::string& value) const {
    int32_t i = FieldIndex(name);
    value = i >= 0 ? AsString(i) : std::string();
    return i >= 0;
}

// Resolves the field names first, so an unknown one fails before a record is read, then walks the
// live records without the indexes. An empty key list matches the first live record.
bool TDbfTable::Locate(const std::vector<TDbfKey>& keys, bool caseInsensitive) {
    std::vector<int32_t> fields;
    for (const TDbfKey& k : keys) {
        int32_t i = FieldIndex(k.Field);
        if (i < 0) {
            FRecNo = -1;
            return false;
        }
        fields.push_back(i);
    }
    for (bool ok = First(); ok; ok = Next()) {
        bool match = true;
        for (size_t k = 0; k < keys.size() && match; ++k) {
            const TDbfKey& key = keys[k];
            if (key.IsNumber) {
                // A number key works on text fields too: "0042" equals 42.
                match = AsInteger(fields[k]) == key.Number;
            } else if (IsNumericType(FFields[size_t(fields[k])].Type)) {
                match = AsInteger(fields[k]) == ParseInteger(key.Text);
            } else {
                std::string v = AsString(fields[k]);
                std::string want = TrimBlanks(key.Text, false);
                match = caseInsensitive ? SameTextAscii(v, want) : v == want;
            }
        }
        if (match) return true;
    }
    // The last First or Next that failed has already put the cursor at the end.
    return false;
}

}  // namespace orvik
