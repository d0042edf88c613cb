#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Meta flags both JSON transfers act on.
constexpr uint32_t kJsonFieldNotTransferred = 0x80000;
constexpr uint32_t kJsonHexInt64 = 0x1000000;
// The transfer flags JsonUtility runs with.
constexpr uint32_t kJsonUtilityTransferFlags = 0x4000;

// Builds a JSON document from named field transfers and prints it. A field is begun (a fresh object becomes
// current), filled, and ended (appended to its parent under its name); composite values fill their members the
// same way. One writer serves one document.
class JsonTransferWriter
{
public:
    explicit JsonTransferWriter(uint32_t flags);
    ~JsonTransferWriter();
    JsonTransferWriter(const JsonTransferWriter&) = delete;
    JsonTransferWriter& operator=(const JsonTransferWriter&) = delete;

    uint32_t GetFlags() const { return m_Flags; }
    uint32_t CurrentMetaFlags() const { return m_MetaFlags.back(); }

    // False, with nothing begun, for a field that is not transferred.
    bool BeginField(const char* name, uint32_t metaFlags);
    // Appends the field's value to its parent and makes the parent current again.
    void EndField();

    // Valid until the next field is begun or ended.
    rapidjson::Value& Current() { return m_Open.empty() ? m_Document : m_Open.back(); }
    rapidjson::Document::AllocatorType& Allocator() { return m_Allocator; }

    void SetBool(bool value) { Current().SetBool(value); }
    void SetInt(int32_t value) { Current().SetInt(value); }
    void SetUInt(uint32_t value) { Current().SetUint(value); }
    // Hexadecimal text of the bytes when the meta flags in effect ask for it.
    void SetInt64(int64_t value);
    void SetUInt64(uint64_t value);
    void SetDouble(double value) { Current().SetDouble(value); }
    // The text up to its first zero byte, copied.
    void SetString(const char* text, size_t length);
    // An array with room for the elements that will follow, so that appending never moves it.
    void SetArray(size_t capacity = 0)
    {
        Current().SetArray();
        if (capacity)
            Current().Reserve(static_cast<rapidjson::SizeType>(capacity), Allocator());
    }

    // One named primitive field.
    template <typename T> void TransferField(T value, const char* name, uint32_t metaFlags)
    {
        if (!BeginField(name, metaFlags))
            return;
        SetNumber(value);
        EndField();
    }
    void TransferStringField(const char* text, size_t length, const char* name, uint32_t metaFlags);

    // Adds "serializedVersion" with the version as text to the current object.
    void WriteSerializedVersion(int version);

    // Compact, or indented by four spaces per level.
    EngineString PrintDocument(bool pretty) const;

private:
    void SetNumber(bool value) { SetBool(value); }
    void SetNumber(int8_t value) { SetInt(value); }
    void SetNumber(int16_t value) { SetInt(value); }
    void SetNumber(int32_t value) { SetInt(value); }
    void SetNumber(uint8_t value) { SetUInt(value); }
    void SetNumber(uint16_t value) { SetUInt(value); }
    void SetNumber(uint32_t value) { SetUInt(value); }
    void SetNumber(int64_t value) { SetInt64(value); }
    void SetNumber(uint64_t value) { SetUInt64(value); }
    void SetNumber(float value) { SetDouble(static_cast<double>(value)); }
    void SetNumber(double value) { SetDouble(value); }

    uint32_t m_Flags;
    // The document's memory starts in the thread's kept block when no other writer of the thread holds it.
    bool m_UsesKeptBlock;
    rapidjson::MemoryPoolAllocator<> m_Allocator;
    rapidjson::Document m_Document;
    std::vector<uint32_t, stl_allocator<uint32_t, kMemTempAlloc>> m_MetaFlags;
    // The values of the open fields, innermost last, and their names.
    std::vector<rapidjson::Value, stl_allocator<rapidjson::Value, kMemTempAlloc>> m_Open;
    std::vector<const char*, stl_allocator<const char*, kMemTempAlloc>> m_OpenNames;
};
