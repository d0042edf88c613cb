#include "Runtime/JSONSerialize/JsonTransferWriter.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {
// The library's printers with two numbers mended: a zero prints without its sign, and a value that is not finite
// prints as null (the library refuses it and stops, which would cut the text short).
template <typename Base> class NumberFormWriter : public Base
{
public:
    using Base::Base;
    bool Double(double value)
    {
        if (!std::isfinite(value))
            return Base::Null();
        return Base::Double(value == 0.0 ? 0.0 : value);
    }
};

// A block each thread keeps for its writers' documents, grown to the largest document seen up to a limit: filling
// fresh pages costs more than building the document in memory already touched.
constexpr size_t kKeptBlockLimit = 8 * 1024 * 1024;
struct KeptBlock
{
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    // Room the last document wanted; the block grows to it before the next document starts in it.
    size_t wanted = 0;
    bool inUse = false;
};
thread_local KeptBlock t_KeptBlock;

rapidjson::MemoryPoolAllocator<> MakeAllocator(bool useKeptBlock)
{
    KeptBlock& kept = t_KeptBlock;
    if (useKeptBlock && kept.wanted > kept.size) {
        kept.bytes.reset();
        kept.bytes = std::make_unique<uint8_t[]>(kept.wanted);
        kept.size = kept.wanted;
    }
    if (useKeptBlock && kept.size)
        return rapidjson::MemoryPoolAllocator<>(kept.bytes.get(), kept.size);
    return rapidjson::MemoryPoolAllocator<>();
}

void FormatHex(const void* value, char (&text)[17])
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    for (int index = 0; index < 8; ++index) {
        text[index * 2] = kDigits[bytes[index] >> 4];
        text[index * 2 + 1] = kDigits[bytes[index] & 0xF];
    }
    text[16] = '\0';
}
} // namespace

JsonTransferWriter::JsonTransferWriter(uint32_t flags)
    : m_Flags(flags), m_UsesKeptBlock(!t_KeptBlock.inUse), m_Allocator(MakeAllocator(m_UsesKeptBlock)),
      m_Document(&m_Allocator)
{
    t_KeptBlock.inUse = t_KeptBlock.inUse || m_UsesKeptBlock;
    m_Document.SetObject();
    m_MetaFlags.reserve(64);
    m_MetaFlags.push_back(0);
    m_Open.reserve(64);
    m_OpenNames.reserve(64);
}

JsonTransferWriter::~JsonTransferWriter()
{
    if (!m_UsesKeptBlock)
        return;
    // The allocator still refers to the block until it is gone: the block only grows when the next writer starts.
    const size_t used = m_Allocator.Size();
    if (used > t_KeptBlock.size && used <= kKeptBlockLimit)
        t_KeptBlock.wanted = used + used / 4 + 1024;
    t_KeptBlock.inUse = false;
}

bool JsonTransferWriter::BeginField(const char* name, uint32_t metaFlags)
{
    if (metaFlags & kJsonFieldNotTransferred)
        return false;
    m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
    m_Open.emplace_back(rapidjson::kObjectType);
    m_OpenNames.push_back(name);
    return true;
}

void JsonTransferWriter::EndField()
{
    if (m_Open.empty())
        return;
    rapidjson::Value value(std::move(m_Open.back()));
    const char* name = m_OpenNames.back();
    m_Open.pop_back();
    m_OpenNames.pop_back();
    m_MetaFlags.pop_back();
    rapidjson::Value& parent = Current();
    if (parent.IsObject()) {
        rapidjson::Value key(name ? name : "", Allocator());
        parent.AddMember(key, value, Allocator());
    } else if (parent.IsArray()) {
        parent.PushBack(value, Allocator());
    } else {
        ReportMessage("Unexpected node type.", 0, "", 32, kReportError);
    }
}

void JsonTransferWriter::SetInt64(int64_t value)
{
    if (CurrentMetaFlags() & kJsonHexInt64) {
        char text[17];
        FormatHex(&value, text);
        Current().SetString(text, 16, Allocator());
    } else {
        Current().SetInt64(value);
    }
}

void JsonTransferWriter::SetUInt64(uint64_t value)
{
    if (CurrentMetaFlags() & kJsonHexInt64) {
        char text[17];
        FormatHex(&value, text);
        Current().SetString(text, 16, Allocator());
    } else {
        Current().SetUint64(value);
    }
}

void JsonTransferWriter::SetString(const char* text, size_t length)
{
    const char* end = text ? static_cast<const char*>(std::memchr(text, '\0', length)) : nullptr;
    const size_t used = text ? (end ? static_cast<size_t>(end - text) : length) : 0;
    Current().SetString(text ? text : "", static_cast<rapidjson::SizeType>(used), Allocator());
}

void JsonTransferWriter::TransferStringField(const char* text, size_t length, const char* name, uint32_t metaFlags)
{
    if (!BeginField(name, metaFlags))
        return;
    SetString(text, length);
    EndField();
}

void JsonTransferWriter::WriteSerializedVersion(int version)
{
    char text[256];
    const int length = std::snprintf(text, sizeof(text), "%d", version);
    rapidjson::Value& current = Current();
    if (!current.IsObject())
        return;
    rapidjson::Value value(text, static_cast<rapidjson::SizeType>(length), Allocator());
    current.AddMember("serializedVersion", value, Allocator());
}

EngineString JsonTransferWriter::PrintDocument(bool pretty) const
{
    rapidjson::StringBuffer buffer;
    if (pretty) {
        NumberFormWriter<rapidjson::PrettyWriter<rapidjson::StringBuffer>> writer(buffer);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    } else {
        NumberFormWriter<rapidjson::Writer<rapidjson::StringBuffer>> writer(buffer);
        m_Document.Accept(writer);
    }
    return EngineString(buffer.GetString(), buffer.GetSize());
}
