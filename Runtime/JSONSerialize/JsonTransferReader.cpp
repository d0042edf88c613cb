#include "Runtime/JSONSerialize/JsonTransferReader.h"

#include <algorithm>

#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <rapidjson/error/error.h>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The leading decimal integer of a text as a 32-bit atol reads it: spaces, a sign, digits; saturated at the
// 32-bit range instead of overflowing.
int32_t LeadingInteger(const char* text, size_t length)
{
    size_t index = 0;
    while (index < length && (text[index] == ' ' || (text[index] >= '\t' && text[index] <= '\r')))
        ++index;
    bool negative = false;
    if (index < length && (text[index] == '+' || text[index] == '-'))
        negative = text[index++] == '-';
    int64_t value = 0;
    for (; index < length && text[index] >= '0' && text[index] <= '9'; ++index) {
        value = value * 10 + (text[index] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A double truncated toward zero to 64 bits; 0 outside that range.
int64_t TruncateToInt64(double value)
{
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<int64_t>(value);
}

int64_t NumberAsInt64(const rapidjson::Value& node)
{
    if (node.IsInt64())
        return node.GetInt64();
    if (node.IsUint64())
        return static_cast<int64_t>(node.GetUint64());
    return TruncateToInt64(node.GetDouble());
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Sign, digits, point and fraction digits, no exponent, accumulated in double precision then rounded to float.
float DecimalText(const char* text, size_t length)
{
    size_t index = 0;
    bool negative = false;
    if (index < length && (text[index] == '+' || text[index] == '-'))
        negative = text[index++] == '-';
    double value = 0.0;
    for (; index < length && text[index] >= '0' && text[index] <= '9'; ++index)
        value = value * 10.0 + (text[index] - '0');
    if (index < length && text[index] == '.') {
        double scale = 0.1;
        for (++index; index < length && text[index] >= '0' && text[index] <= '9'; ++index) {
            value += (text[index] - '0') * scale;
            scale *= 0.1;
        }
    }
    return static_cast<float>(negative ? -value : value);
}

const char* const kParseErrorTexts[] = {
    "No error.",
    "The document is empty.",
    "The document root must not follow by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};
} // namespace

const char* GetJsonParseErrorText(int code)
{
    constexpr int kCount = static_cast<int>(sizeof(kParseErrorTexts) / sizeof(kParseErrorTexts[0]));
    return code >= 0 && code < kCount ? kParseErrorTexts[code] : "Unknown error.";
}

JsonTransferReader::JsonTransferReader(uint32_t flags) : m_Flags(flags), m_Current(&m_Document)
{
    m_Nodes.reserve(64);
    m_Nodes.push_back(Node{-1, 0, nullptr, nullptr});
}

const rapidjson::Value* JsonTransferReader::FindByName(const rapidjson::Value& node, const char* name)
{
    if (node.IsObject()) {
        const auto member = node.FindMember(name);
        return member != node.MemberEnd() ? &member->value : nullptr;
    }
    if (node.IsArray()) {
        // The position moves on whether or not it is still inside this array.
        const uint32_t position = m_ArrayPosition;
        if (m_ArrayPosition != UINT32_MAX)
            ++m_ArrayPosition;
        return position < node.Size() ? &node[position] : nullptr;
    }
    return nullptr;
}

const rapidjson::Value* JsonTransferReader::FindMember(const rapidjson::Value& node, const char* name)
{
    if (const rapidjson::Value* found = FindByName(node, name))
        return found;
    if (!m_TypeTag)
        return nullptr;
    if (const RenamedFieldRegistry::NameSet* oldNames = GetRenamedFieldRegistry().FindOldNames(m_TypeTag, name))
        for (const EngineString& oldName : *oldNames)
            if (const rapidjson::Value* found = FindByName(node, oldName.c_str()))
                return found;
    return nullptr;
}

bool JsonTransferReader::BeginField(const char* name, const char* typeTag, uint32_t metaFlags)
{
    m_Found = false;
    if (metaFlags & 0x80000)
        return false;
    const rapidjson::Value* member = FindMember(*m_Current, name);
    if (!member)
        return false;
    BeginElement(*member, typeTag);
    m_Nodes.back().metaFlags |= metaFlags;
    return true;
}

void JsonTransferReader::BeginElement(const rapidjson::Value& element, const char* typeTag)
{
    m_Nodes.push_back(Node{-1, m_Nodes.back().metaFlags, m_Current, m_TypeTag});
    m_Current = &element;
    m_TypeTag = typeTag;
}

void JsonTransferReader::EndField()
{
    if (m_Nodes.size() <= 1)
        return;
    m_Current = m_Nodes.back().node;
    m_TypeTag = m_Nodes.back().typeTag;
    m_Nodes.pop_back();
    m_Found = true;
}

bool JsonTransferReader::ReadBool() const
{
    const rapidjson::Value& node = *m_Current;
    if (node.IsBool())
        return node.GetBool();
    if (node.IsNumber())
        return node.IsInt64() ? node.GetInt64() != 0 : node.IsUint64() ? true : node.GetDouble() != 0.0;
    if (node.IsString())
        return node.GetStringLength() == 4 && strncasecmp(node.GetString(), "true", 4) == 0;
    return false;
}

int32_t JsonTransferReader::ReadInt() const
{
    const rapidjson::Value& node = *m_Current;
    if (node.IsInt())
        return node.GetInt();
    if (node.IsNumber())
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(NumberAsInt64(node))));
    if (node.IsString())
        return LeadingInteger(node.GetString(), node.GetStringLength());
    return 0;
}

uint32_t JsonTransferReader::ReadUInt() const
{
    const rapidjson::Value& node = *m_Current;
    if (node.IsUint())
        return node.GetUint();
    if (node.IsNumber())
        return static_cast<uint32_t>(static_cast<uint64_t>(NumberAsInt64(node)));
    if (node.IsString())
        return static_cast<uint32_t>(LeadingInteger(node.GetString(), node.GetStringLength()));
    return 0;
}

int64_t JsonTransferReader::ReadInt64() const
{
    const rapidjson::Value& node = *m_Current;
    if (CurrentMetaFlags() & 0x1000000) {
        // Sixteen hexadecimal digits, the bytes in memory order; anything shorter or not hexadecimal is 0.
        if (!node.IsString() || node.GetStringLength() < 16)
            return 0;
        const char* text = node.GetString();
        uint8_t bytes[8];
        for (int index = 0; index < 8; ++index) {
            const int high = HexDigit(text[index * 2]);
            const int low = HexDigit(text[index * 2 + 1]);
            if (high < 0 || low < 0)
                return 0;
            bytes[index] = static_cast<uint8_t>(high << 4 | low);
        }
        int64_t value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
    if (node.IsNumber())
        return NumberAsInt64(node);
    if (node.IsString())
        return LeadingInteger(node.GetString(), node.GetStringLength());
    return 0;
}

double JsonTransferReader::ReadDouble() const
{
    const rapidjson::Value& node = *m_Current;
    if (node.IsNumber())
        return node.GetDouble();
    if (node.IsString())
        return DecimalText(node.GetString(), node.GetStringLength());
    return 0.0;
}

float JsonTransferReader::ReadFloat() const
{
    return static_cast<float>(ReadDouble());
}

EngineString JsonTransferReader::ReadString() const
{
    const rapidjson::Value& node = *m_Current;
    if (node.IsString())
        return EngineString(node.GetString(), node.GetStringLength());
    if (node.IsBool())
        return node.GetBool() ? "true" : "false";
    if (!node.IsNumber())
        return EngineString();
    // "%f" of the largest double takes a little over 300 characters.
    char text[400];
    if (node.IsInt())
        std::snprintf(text, sizeof(text), "%i", node.GetInt());
    else if (node.IsUint())
        std::snprintf(text, sizeof(text), "%u", node.GetUint());
    else if (node.IsInt64())
        std::snprintf(text, sizeof(text), "%" PRId64, node.GetInt64());
    else if (node.IsUint64())
        std::snprintf(text, sizeof(text), "%" PRIu64, node.GetUint64());
    else
        std::snprintf(text, sizeof(text), "%f", node.GetDouble());
    return EngineString(text);
}

int JsonTransferReader::GetSerializedVersion()
{
    Node& top = m_Nodes.back();
    if (top.version != -1)
        return top.version;
    const rapidjson::Value* member = FindByName(*m_Current, "serializedVersion");
    if (!member)
        top.version = 1;
    else if (member->IsInt())
        top.version = member->GetInt();
    else if (member->IsString())
        top.version = LeadingInteger(member->GetString(), member->GetStringLength());
    else
        top.version = 0;
    return top.version;
}

std::unique_ptr<JsonTransferReader> ParseJsonDocument(char* text, size_t length, EngineString& error)
{
    // The parser takes a zero byte for the end of the text. Inside the text one stands for a control character that
    // JSON refuses wherever it appears, as it refuses this one: raw in a string, between tokens and after the root.
    std::replace(text, text + length, '\0', '\x01');
    bool blank = true;
    for (size_t index = 0; index < length && blank; ++index)
        blank = IsJsonSpace(text[index]);
    auto reader = std::make_unique<JsonTransferReader>(0x4000);
    rapidjson::Document& document = reader->Document();
    // Iterative: nesting depth never becomes recursion.
    document.ParseInsitu<rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag>(text);
    if (document.HasParseError()) {
        int code = document.GetParseError();
        // The iterative parser answers "empty" for a text that starts with something that is no value.
        if (code == rapidjson::kParseErrorDocumentEmpty && !blank)
            code = rapidjson::kParseErrorValueInvalid;
        error = "JSON parse error: ";
        error += GetJsonParseErrorText(code);
        return nullptr;
    }
    if (!document.IsObject()) {
        error = "JSON must represent an object type.";
        return nullptr;
    }
    return reader;
}
