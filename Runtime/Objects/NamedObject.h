#pragma once

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/EditorExtension.h"

#include <cstdint>
#include <cstring>

// Base of every asset class that carries a name (class ID 130, abstract).
class NamedObject : public EditorExtension
{
public:
    static constexpr int kClassID = 130;

    NamedObject(int label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    const char* GetName() const override { return m_Name.c_str(); }
    // Leaves the current text in place when the name does not change.
    void SetName(const char* name) override;

    static void RegisterClass();

    // The stored form of m_Name in the binary modes: int32 byte length, the bytes, zero padding to a
    // multiple of 4. Every subclass calls these for its base part. A writer offers Write (bytes) and
    // Align; a reader offers Read (bytes, false past its end), GetBytesLeft and Align.
    template <typename Writer> void TransferWrite(Writer& writer) const;
    template <typename Reader> void TransferRead(Reader& reader) { ReadName(reader, false); }
    template <typename Reader> void TransferSwappedRead(Reader& reader) { ReadName(reader, true); }

private:
    template <typename Reader> void ReadName(Reader& reader, bool swapLength);

    EngineString m_Name;
};

template <typename Writer> void NamedObject::TransferWrite(Writer& writer) const
{
    const int32_t length = static_cast<int32_t>(m_Name.size());
    writer.Write(&length, sizeof(length));
    writer.Write(m_Name.data(), m_Name.size());
    writer.Align();
}

template <typename Reader> void NamedObject::ReadName(Reader& reader, bool swapLength)
{
    uint32_t length = 0;
    if (!reader.Read(&length, sizeof(length)))
        return;
    if (swapLength)
        length = __builtin_bswap32(length);
    // The length comes from a file: never trust it beyond what the stream still holds.
    if (length > 0x7FFFFFFFu || length > reader.GetBytesLeft()) {
        ORBEL_ERROR("The stored name of an object is longer than its data; the name is left unchanged");
        return;
    }
    EngineString name(length, '\0');
    if (!reader.Read(name.data(), length))
        return;
    reader.Align();
    m_Name = name;
}
