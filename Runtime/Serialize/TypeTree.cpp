#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Serialize/ByteSwap.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <cstring>

namespace {
constexpr int kMaxTypeTreeDepth = 50;
constexpr uint32_t kMaxTypeTreeChildren = 5000;
constexpr size_t kNodeRecordSize = sizeof(TypeTreeNode);

void ReportInvalidHeader()
{
    ORBEL_ERROR("Fatal error while reading file. Header is invalid!");
}

// The text at an offset into the common block; null when the offset is not inside it.
const char* CommonStringAt(uint32_t offset)
{
    return offset < kCommonStringBlockSize ? kCommonStringBlock + offset : nullptr;
}

bool IsValidStringOffset(uint32_t offset, const dynamic_array<char>& buffer)
{
    if (offset & kCommonStringOffsetBit)
        return CommonStringAt(offset & ~kCommonStringOffsetBit) != nullptr;
    return offset < buffer.size() && std::memchr(buffer.data() + offset, 0, buffer.size() - offset) != nullptr;
}

void SwapNode(TypeTreeNode& node)
{
    SwapEndianBytes(node.m_Version);
    SwapEndianBytes(node.m_TypeStrOffset);
    SwapEndianBytes(node.m_NameStrOffset);
    SwapEndianBytes(node.m_ByteSize);
    SwapEndianBytes(node.m_Index);
    SwapEndianBytes(node.m_MetaFlag);
}

// Levels start at the root, never jump more than one down, stay within the depth limit, and no node has
// more than the allowed children.
bool HasValidShape(const dynamic_array<TypeTreeNode>& nodes)
{
    if (nodes.empty() || nodes[0].m_Level != 0)
        return false;
    uint32_t childCounts[kMaxTypeTreeDepth] = {};
    for (size_t index = 1; index < nodes.size(); ++index) {
        const int level = nodes[index].m_Level;
        if (level < 1 || level > nodes[index - 1].m_Level + 1 || level >= kMaxTypeTreeDepth)
            return false;
        if (++childCounts[level - 1] > kMaxTypeTreeChildren)
            return false;
        childCounts[level] = 0;
    }
    return true;
}

// Bounded little cursor over the metadata bytes of the nested form.
struct NestedCursor
{
    const uint8_t* data;
    size_t size;
    size_t& position;
    bool swap;

    bool ReadInt32(int32_t& value)
    {
        if (size - position < 4)
            return false;
        std::memcpy(&value, data + position, 4);
        position += 4;
        if (swap)
            SwapEndianBytes(value);
        return true;
    }

    // A zero-terminated text that ends before the end of the data.
    const char* ReadString()
    {
        const char* text = reinterpret_cast<const char*>(data + position);
        const void* terminator = std::memchr(text, 0, size - position);
        if (!terminator)
            return nullptr;
        position += static_cast<size_t>(static_cast<const char*>(terminator) - text) + 1;
        return text;
    }
};

// Older files name 4-byte integers "SInt32" and "UInt32".
const char* NormalizeOldIntegerName(const char* type)
{
    if (std::strcmp(type, "SInt32") == 0)
        return "int";
    if (std::strcmp(type, "UInt32") == 0)
        return "unsigned int";
    return type;
}

bool ReadNestedNode(TypeTree& tree, size_t nodeIndex, NestedCursor& cursor, int fileVersion, int depth)
{
    if (depth > kMaxTypeTreeDepth) {
        ReportInvalidHeader();
        return false;
    }
    const char* type = cursor.ReadString();
    const char* name = type ? cursor.ReadString() : nullptr;
    if (!type || !name)
        return false;
    const uint32_t typeOffset = tree.GetStringOffset(NormalizeOldIntegerName(type));
    const uint32_t nameOffset = tree.GetStringOffset(name);

    int32_t byteSize = 0, index = -1, isArray = 0, version = 0, metaFlags = 0, ignored = 0;
    bool ok = cursor.ReadInt32(byteSize);
    if (ok && fileVersion == 2)
        ok = cursor.ReadInt32(ignored) && cursor.ReadInt32(index);
    else if (ok && fileVersion != 3)
        ok = cursor.ReadInt32(index);
    ok = ok && cursor.ReadInt32(isArray) && cursor.ReadInt32(version);
    if (ok && fileVersion != 3)
        ok = cursor.ReadInt32(metaFlags);
    int32_t childCount = 0;
    ok = ok && cursor.ReadInt32(childCount);
    if (!ok)
        return false;

    TypeTreeNode& node = tree.Nodes()[nodeIndex];
    node.m_TypeStrOffset = typeOffset;
    node.m_NameStrOffset = nameOffset;
    node.m_ByteSize = byteSize;
    node.m_Index = index;
    node.m_IsArray = static_cast<uint8_t>(isArray);
    node.m_Version = static_cast<int16_t>(version);
    node.m_MetaFlag = static_cast<uint32_t>(metaFlags);

    if (static_cast<uint32_t>(childCount) > kMaxTypeTreeChildren) {
        ReportInvalidHeader();
        return false;
    }
    for (int32_t child = 0; child < childCount; ++child) {
        const size_t countBefore = tree.Nodes().size();
        const size_t childIndex = tree.AddChildNode(nodeIndex);
        if (tree.Nodes().size() != countBefore + 1)
            return false;
        if (!ReadNestedNode(tree, childIndex, cursor, fileVersion, depth + 1))
            return false;
    }
    return true;
}
} // namespace

bool NameEquals(const char* a, const char* b)
{
    if (IsInCommonStringBlock(a) && IsInCommonStringBlock(b))
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b)
{
    const TypeTreeNode& nodeA = a.Node();
    const TypeTreeNode& nodeB = b.Node();
    if (nodeA.m_ByteSize != nodeB.m_ByteSize || nodeA.m_Version != nodeB.m_Version ||
        ((nodeA.m_MetaFlag ^ nodeB.m_MetaFlag) & kAlignBytesFlag) != 0 || !NameEquals(a.Name(), b.Name()) ||
        !NameEquals(a.Type(), b.Type()))
        return false;
    TypeTreeIterator childA = a.FirstChild();
    TypeTreeIterator childB = b.FirstChild();
    for (; !childA.IsNull() && !childB.IsNull(); childA = childA.NextSibling(), childB = childB.NextSibling()) {
        if (!TypeTreesEqual(childA, childB))
            return false;
    }
    return childA.IsNull() && childB.IsNull();
}

bool ReadTypeTreeBlob(TypeTree& tree, const uint8_t* data, size_t size, size_t& position, bool swapBytes)
{
    int32_t nodeCount = 0;
    int32_t bufferSize = 0;
    if (position > size || size - position < 8)
        return false;
    std::memcpy(&nodeCount, data + position, 4);
    std::memcpy(&bufferSize, data + position + 4, 4);
    if (swapBytes) {
        SwapEndianBytes(nodeCount);
        SwapEndianBytes(bufferSize);
    }
    if (nodeCount < 0 || bufferSize < 0)
        return false;
    const uint64_t needed = uint64_t(nodeCount) * kNodeRecordSize + uint64_t(bufferSize);
    if (needed > size - position - 8)
        return false;
    position += 8;

    dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    nodes.resize_uninitialized(static_cast<size_t>(nodeCount));
    dynamic_array<char>& buffer = tree.StringBuffer();
    buffer.resize_uninitialized(static_cast<size_t>(bufferSize));
    if (nodes.size() != static_cast<size_t>(nodeCount) || buffer.size() != static_cast<size_t>(bufferSize))
        return false;
    if (nodeCount > 0)
        std::memcpy(static_cast<void*>(nodes.data()), data + position, size_t(nodeCount) * kNodeRecordSize);
    position += size_t(nodeCount) * kNodeRecordSize;
    if (bufferSize > 0)
        std::memcpy(buffer.data(), data + position, size_t(bufferSize));
    position += size_t(bufferSize);

    if (swapBytes)
        for (TypeTreeNode& node : nodes)
            SwapNode(node);
    bool valid = HasValidShape(nodes);
    for (size_t index = 0; valid && index < nodes.size(); ++index)
        valid = IsValidStringOffset(nodes[index].m_TypeStrOffset, buffer) &&
                IsValidStringOffset(nodes[index].m_NameStrOffset, buffer);
    if (!valid) {
        ReportInvalidHeader();
        return false;
    }
    return true;
}

void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swapBytes)
{
    int32_t nodeCount = static_cast<int32_t>(tree.Nodes().size());
    int32_t bufferSize = static_cast<int32_t>(tree.StringBuffer().size());
    if (swapBytes) {
        SwapEndianBytes(nodeCount);
        SwapEndianBytes(bufferSize);
    }
    const uint8_t* countBytes = reinterpret_cast<const uint8_t*>(&nodeCount);
    const uint8_t* sizeBytes = reinterpret_cast<const uint8_t*>(&bufferSize);
    output.insert(output.end(), countBytes, countBytes + 4);
    output.insert(output.end(), sizeBytes, sizeBytes + 4);
    for (TypeTreeNode node : tree.Nodes()) {
        if (swapBytes)
            SwapNode(node);
        const uint8_t* record = reinterpret_cast<const uint8_t*>(&node);
        output.insert(output.end(), record, record + kNodeRecordSize);
    }
    const uint8_t* strings = reinterpret_cast<const uint8_t*>(tree.StringBuffer().data());
    output.insert(output.end(), strings, strings + tree.StringBuffer().size());
}

namespace {
void AppendInt32(dynamic_array<uint8_t>& output, int32_t value, bool swapBytes)
{
    if (swapBytes)
        SwapEndianBytes(value);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    output.insert(output.end(), bytes, bytes + 4);
}

void WriteNestedNode(TypeTreeIterator node, dynamic_array<uint8_t>& output, int fileVersion, bool swapBytes)
{
    for (const char* text : {node.Type(), node.Name()}) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
        output.insert(output.end(), bytes, bytes + std::strlen(text) + 1);
    }
    const TypeTreeNode& record = node.Node();
    AppendInt32(output, record.m_ByteSize, swapBytes);
    if (fileVersion == 2)
        AppendInt32(output, 0, swapBytes);
    if (fileVersion != 3)
        AppendInt32(output, record.m_Index, swapBytes);
    AppendInt32(output, record.m_IsArray, swapBytes);
    AppendInt32(output, record.m_Version, swapBytes);
    if (fileVersion != 3)
        AppendInt32(output, static_cast<int32_t>(record.m_MetaFlag), swapBytes);
    int32_t childCount = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++childCount;
    AppendInt32(output, childCount, swapBytes);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        WriteNestedNode(child, output, fileVersion, swapBytes);
}
} // namespace

void WriteTypeTreeNested(const TypeTree& tree, dynamic_array<uint8_t>& output, int fileVersion, bool swapBytes)
{
    WriteNestedNode(TypeTreeIterator(&tree, 0), output, fileVersion, swapBytes);
}

bool ReadTypeTreeNested(TypeTree& tree, const uint8_t* data, size_t size, size_t& position, int fileVersion,
                        bool swapBytes)
{
    if (position > size)
        return false;
    NestedCursor cursor{data, size, position, swapBytes};
    return ReadNestedNode(tree, 0, cursor, fileVersion, 1);
}
