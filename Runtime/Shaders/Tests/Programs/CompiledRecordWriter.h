#pragma once

#include "Runtime/Shaders/CompiledSubProgram.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes binary sub-program records and the table that lists them, as the data tools would.
class CompiledRecordWriter
{
public:
    CompiledRecordWriter& Word(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    CompiledRecordWriter& Text(const std::string& text)
    {
        Word(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4)
            bytes.push_back(0xEE);
        return *this;
    }
    // Magic, type, three reserved words, the keywords, the code and the binding header.
    CompiledRecordWriter& Header(uint32_t type, const std::vector<std::string>& keywords, const std::string& code)
    {
        Word(kCompiledSubProgramMagic).Word(type).Word(0).Word(0).Word(0);
        Word(static_cast<uint32_t>(keywords.size()));
        for (const std::string& keyword : keywords)
            Text(keyword);
        return Text(code);
    }
    CompiledRecordWriter& Parameter(const std::string& name, uint32_t type, uint32_t rows, uint32_t columns,
                                    uint32_t matrix, uint32_t index)
    {
        return Text(name).Word(type).Word(rows).Word(columns).Word(matrix).Word(0).Word(index);
    }
    CompiledRecordWriter& Resource(const std::string& name, uint32_t kind, uint32_t index, uint32_t extra)
    {
        return Text(name).Word(kind).Word(index).Word(extra);
    }

    std::vector<uint8_t> bytes;
};

// A record of the given type with no keywords, bindings, parameters or resources.
inline std::vector<uint8_t> MinimalRecord(uint32_t type, const std::string& code)
{
    CompiledRecordWriter writer;
    writer.Header(type, {}, code).Word(0).Word(0).Word(0).Word(0);
    return writer.bytes;
}

// The decompressed block: count, (offset, size) pairs, then the records.
inline std::vector<uint8_t> CompiledBlock(const std::vector<std::vector<uint8_t>>& records)
{
    CompiledRecordWriter writer;
    writer.Word(static_cast<uint32_t>(records.size()));
    uint32_t offset = static_cast<uint32_t>(4 + 8 * records.size());
    for (const std::vector<uint8_t>& record : records) {
        writer.Word(offset).Word(static_cast<uint32_t>(record.size()));
        offset += static_cast<uint32_t>(record.size());
    }
    for (const std::vector<uint8_t>& record : records)
        writer.bytes.insert(writer.bytes.end(), record.begin(), record.end());
    return writer.bytes;
}
