// A test-only writer of small dBase III tables (character, numeric, logical and 32-bit integer
// fields) and dBase IV tables with memo fields (their ".dbt" from MemoBytes), with ways to write
// the faults a reader must survive.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::test {

struct TDbfWriterField {
    std::string Name;
    char Type = 'C';  // 'C', 'N', 'L', 'I' or 'M' (a memo: the value is its text)
    uint32_t Length = 20;
};

class TDbfWriter {
public:
    explicit TDbfWriter(std::vector<TDbfWriterField> fields) : FFields(std::move(fields)) {}

    // One record; values by field order (missing ones are empty). 'I' fields take decimal text.
    TDbfWriter& Add(std::vector<std::string> values, bool deleted = false) {
        values.resize(FFields.size());
        FRecords.push_back({std::move(values), deleted});
        return *this;
    }
    // Writes the dBase 7 layout (a 68-byte header, 48-byte field descriptors with 32-character names).
    TDbfWriter& Level7() {
        FLevel7 = true;
        return *this;
    }
    // The dBase IV version byte with memos; memo blocks of BlockSize bytes.
    TDbfWriter& DbaseIV(uint32_t blockSize = 512) {
        FDbaseIV = true;
        FBlockSize = blockSize;
        return *this;
    }
    // The ".dbt" of the memo fields: a header block, then each non-empty memo in its own blocks
    // ("\xFF\xFF\x08\x00", the length with those 8 bytes, the text).
    std::string MemoBytes() const {
        std::string out(FBlockSize, '\0');
        uint32_t next = 1;
        std::string blocks;
        for (const auto& r : FRecords)
            for (size_t i = 0; i < FFields.size(); ++i) {
                if (FFields[i].Type != 'M' || r.Values[i].empty()) continue;
                std::string b = "\xFF\xFF\x08";
                b += '\0';
                PutLE(b, uint32_t(r.Values[i].size() + 8), 4);
                b += r.Values[i];
                b.resize((b.size() + FBlockSize - 1) / FBlockSize * FBlockSize, '\0');
                next += uint32_t(b.size() / FBlockSize);
                blocks += b;
            }
        out.replace(0, 4, std::string{char(next & 0xFF), char((next >> 8) & 0xFF), char((next >> 16) & 0xFF), 0});
        out[20] = char(FBlockSize & 0xFF);
        out[21] = char((FBlockSize >> 8) & 0xFF);
        return out + blocks;
    }
    // The record count written into the header; -1 writes the real count.
    TDbfWriter& DeclareCount(int64_t count) {
        FDeclared = count;
        return *this;
    }

    std::string Bytes() const {
        std::string out;
        uint32_t recordLength = 1;
        for (const auto& f : FFields) recordLength += f.Length;
        const uint32_t base = FLevel7 ? 68 : 32, desc = FLevel7 ? 48 : 32;
        const uint32_t headerLength = base + desc * uint32_t(FFields.size()) + 1;
        uint32_t count = FDeclared < 0 ? uint32_t(FRecords.size()) : uint32_t(FDeclared);
        out += char(FLevel7 ? 0x04 : FDbaseIV ? 0x8B : 0x03);
        out += char(126);
        out += char(12);
        out += char(14);
        PutLE(out, count, 4);
        PutLE(out, headerLength, 2);
        PutLE(out, recordLength, 2);
        out.append(base - 12, '\0');
        for (const auto& f : FFields) {
            const size_t nameSize = FLevel7 ? 32 : 11;
            std::string name = f.Name.substr(0, nameSize - 1);
            name.resize(nameSize, '\0');
            out += name;
            out += f.Type;
            if (FLevel7) {
                out += char(f.Length & 0xFF);
                out += '\0';
                out.append(13, '\0');
            } else {
                out.append(4, '\0');
                out += char(f.Length & 0xFF);
                out += char(f.Type == 'C' ? (f.Length >> 8) : 0);
                out.append(14, '\0');
            }
        }
        out += char(0x0D);
        uint32_t block = 1;
        for (const auto& r : FRecords) {
            out += r.Deleted ? '*' : ' ';
            for (size_t i = 0; i < FFields.size(); ++i) {
                if (FFields[i].Type == 'M') {
                    std::string ref;
                    if (!r.Values[i].empty()) {
                        ref = std::to_string(block);
                        block += uint32_t((r.Values[i].size() + 8 + FBlockSize - 1) / FBlockSize);
                    }
                    out += std::string(FFields[i].Length - ref.size(), ' ') + ref;
                    continue;
                }
                out += FieldBytes(FFields[i], r.Values[i]);
            }
        }
        out += char(0x1A);
        return out;
    }

    void Write(const std::string& fileName) const { WriteBytes(fileName, Bytes()); }

    static void WriteBytes(const std::string& fileName, const std::string& bytes) {
        std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
        if (!f) throw std::runtime_error("cannot write " + fileName);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    struct TRecord {
        std::vector<std::string> Values;
        bool Deleted = false;
    };
    static void PutLE(std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
    }
    static std::string FieldBytes(const TDbfWriterField& f, const std::string& value) {
        std::string s;
        if (f.Type == 'I') {
            uint32_t v = value.empty() ? 0 : uint32_t(int32_t(std::stoll(value)));
            PutLE(s, v, 4);
            return s;
        }
        if (f.Type == 'N') {
            s = value.substr(0, f.Length);
            return std::string(f.Length - s.size(), ' ') + s;  // numbers stand right
        }
        s = value.substr(0, f.Length);
        s.resize(f.Length, ' ');
        return s;
    }

    std::vector<TDbfWriterField> FFields;
    std::vector<TRecord> FRecords;
    int64_t FDeclared = -1;
    bool FLevel7 = false;
    bool FDbaseIV = false;
    uint32_t FBlockSize = 512;
};

}  // namespace orvik::test
