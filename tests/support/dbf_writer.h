// A test-only writer of small dBase III tables (character, numeric, logical and 32-bit integer
// fields), with ways to write the faults a reader must survive.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::test {

struct TDbfWriterField {
    std::string Name;
    char Type = 'C';  // 'C', 'N', 'L' or 'I'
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
        out += char(FLevel7 ? 0x04 : 0x03);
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
        for (const auto& r : FRecords) {
            out += r.Deleted ? '*' : ' ';
            for (size_t i = 0; i < FFields.size(); ++i) out += FieldBytes(FFields[i], r.Values[i]);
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
};

}  // namespace orvik::test
