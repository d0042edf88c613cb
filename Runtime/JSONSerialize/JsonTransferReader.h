#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

// Reads named field transfers out of a parsed JSON document, leniently: a missing member leaves the destination
// as it was, a member of another JSON kind is converted by fixed rules, extra members are ignored, and members
// under a registered old name are found while a type tag is set.
class JsonTransferReader
{
public:
    // The document parsed from text (modified in place, so it must outlive the reader).
    explicit JsonTransferReader(uint32_t flags);

    uint32_t GetFlags() const { return m_Flags; }
    rapidjson::Document& Document() { return m_Document; }

    // The member of an object by name, or the element at the read's array position in an array (which then
    // advances); old names of the current type tag are tried when the name is missing. Null for nothing.
    const rapidjson::Value* FindMember(const rapidjson::Value& node, const char* name);

    // Looks the field up and, when found, makes it the current node under the type tag; false (nothing begun)
    // when it is missing or not transferred. The found flag records the answer.
    bool BeginField(const char* name, const char* typeTag, uint32_t metaFlags);
    void EndField();
    bool WasFound() const { return m_Found; }

    // Makes an array element current under a type tag, without a lookup; EndField restores.
    void BeginElement(const rapidjson::Value& element, const char* typeTag);

    const rapidjson::Value& Current() const { return *m_Current; }
    uint32_t CurrentMetaFlags() const { return m_Nodes.back().metaFlags; }

    // Conversions of the current node.
    bool ReadBool() const;
    int32_t ReadInt() const;
    uint32_t ReadUInt() const;
    int64_t ReadInt64() const;
    float ReadFloat() const;
    double ReadDouble() const;
    EngineString ReadString() const;

    // The version of the current JSON object: its "serializedVersion", 1 when missing.
    int GetSerializedVersion();

    // One named primitive field read straight into the destination.
    template <typename T> void TransferField(T& value, const char* name, uint32_t metaFlags);

private:
    struct Node
    {
        int version;
        uint32_t metaFlags;
        const rapidjson::Value* node;
        const char* typeTag;
    };

    const rapidjson::Value* FindByName(const rapidjson::Value& node, const char* name);

    uint32_t m_Flags;
    rapidjson::Document m_Document;
    const rapidjson::Value* m_Current;
    const char* m_TypeTag = nullptr;
    bool m_Found = false;
    // One entry per open field: its version, its meta flags and what it replaced.
    std::vector<Node, stl_allocator<Node, kMemTempAlloc>> m_Nodes;
    // One position serves every array of the read.
    uint32_t m_ArrayPosition = 0;
};

// Parses the text's length bytes in place (a zero byte must follow them, and the text outlive the reader); a zero
// byte among them is refused where it stands, as any control character would be. Null with the error text for a
// text that does not parse or whose root is not an object.
std::unique_ptr<JsonTransferReader> ParseJsonDocument(char* text, size_t length, EngineString& error);
// The English text of a parse-error code.
const char* GetJsonParseErrorText(int code);

template <typename T> void JsonTransferReader::TransferField(T& value, const char* name, uint32_t metaFlags)
{
    static constexpr const char* kTag = std::is_same_v<T, bool>       ? "bool"
                                        : std::is_same_v<T, int8_t>   ? "SInt8"
                                        : std::is_same_v<T, uint8_t>  ? "UInt8"
                                        : std::is_same_v<T, int16_t>  ? "SInt16"
                                        : std::is_same_v<T, uint16_t> ? "UInt16"
                                        : std::is_same_v<T, int32_t>  ? "int"
                                        : std::is_same_v<T, uint32_t> ? "unsigned int"
                                        : std::is_same_v<T, int64_t>  ? "SInt64"
                                        : std::is_same_v<T, uint64_t> ? "UInt64"
                                        : std::is_same_v<T, float>    ? "float"
                                                                      : "double";
    if (!BeginField(name, kTag, metaFlags))
        return;
    if constexpr (std::is_same_v<T, bool>)
        value = ReadBool();
    else if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)
        value = static_cast<T>(ReadInt());
    else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>)
        value = static_cast<T>(ReadUInt());
    else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>)
        value = static_cast<T>(ReadInt64());
    else if constexpr (std::is_same_v<T, float>)
        value = ReadFloat();
    else
        value = ReadDouble();
    EndField();
}
