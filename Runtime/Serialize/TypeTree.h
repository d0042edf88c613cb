#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// One field of a stored layout; the same 24-byte record in memory and in the blob form.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "type-tree nodes are stored as 24-byte records");

// A string offset with this bit set indexes the common-string block; otherwise the tree's own buffer.
constexpr uint32_t kCommonStringOffsetBit = 0x80000000u;

// The layout of one class: nodes in depth-first order (node 0 is the root), the names the common block does
// not hold, and per node the offset of the field inside the object it was generated from (-1 for none).
// The parts the builder needs are defined here so class routines instantiate without linking the library.
class TypeTree
{
public:
    explicit TypeTree(int label = kMemTypeTree) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
    {
        m_Nodes.push_back(MakeNode(0));
    }

    dynamic_array<TypeTreeNode>& Nodes() { return m_Nodes; }
    const dynamic_array<TypeTreeNode>& Nodes() const { return m_Nodes; }
    dynamic_array<char>& StringBuffer() { return m_StringBuffer; }
    const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& ByteOffsets() const { return m_ByteOffsets; }

    // Appends a child of the parent with the defaults; the caller fills it in. Returns its index.
    size_t AddChildNode(size_t parent)
    {
        m_Nodes.push_back(MakeNode(static_cast<uint8_t>(m_Nodes[parent].m_Level + 1)));
        return m_Nodes.size() - 1;
    }

    // The common offset (top bit set), else an equal name already in the buffer, else the name appended.
    uint32_t GetStringOffset(const char* text)
    {
        if (const char* common = CommonStringTable::Find(text); common && common != text)
            return kCommonStringOffsetBit | static_cast<uint32_t>(common - kCommonStringBlock);
        if (IsInCommonStringBlock(text))
            return kCommonStringOffsetBit | static_cast<uint32_t>(text - kCommonStringBlock);
        const size_t length = std::strlen(text);
        for (size_t offset = 0; offset < m_StringBuffer.size();) {
            const char* stored = m_StringBuffer.data() + offset;
            const size_t storedLength = strnlen(stored, m_StringBuffer.size() - offset);
            if (storedLength == length && std::memcmp(stored, text, length) == 0)
                return static_cast<uint32_t>(offset);
            offset += storedLength + 1;
        }
        const size_t offset = m_StringBuffer.size();
        m_StringBuffer.insert(m_StringBuffer.end(), text, text + length + 1);
        return static_cast<uint32_t>(offset);
    }

    void SetByteOffset(size_t node, int32_t offset)
    {
        if (m_ByteOffsets.size() <= node)
            m_ByteOffsets.resize_initialized(node + 1, -1);
        if (m_ByteOffsets.size() > node)
            m_ByteOffsets[node] = offset;
    }

    // The text of an offset, or null when it lies outside the common block or the buffer.
    const char* GetString(uint32_t offset) const;

private:
    static TypeTreeNode MakeNode(uint8_t level) { return TypeTreeNode{1, level, 0, 0, 0, -1, -1, 0}; }

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// A node of a tree, or the null iterator (no tree). Navigation scans levels in the flat array.
class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    size_t Index() const { return m_Index; }
    const TypeTree* Tree() const { return m_Tree; }
    const TypeTreeNode& Node() const { return m_Tree->Nodes()[m_Index]; }
    // Empty for an offset outside the tree's names.
    const char* Type() const;
    const char* Name() const;
    int32_t ByteOffset() const;

    TypeTreeIterator FirstChild() const;
    TypeTreeIterator NextSibling() const;
    TypeTreeIterator LastChild() const;
    TypeTreeIterator Parent() const;
    // Components separated by "."; each matches a child's whole name.
    TypeTreeIterator FindChildByPath(const char* path) const;

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Index = 0;
};

// Navigation is inline: every transfer mode instantiated in another area walks trees without linking this
// library.
inline const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & kCommonStringOffsetBit) {
        const uint32_t common = offset & ~kCommonStringOffsetBit;
        return common < kCommonStringBlockSize ? kCommonStringBlock + common : nullptr;
    }
    if (offset >= m_StringBuffer.size() ||
        !std::memchr(m_StringBuffer.data() + offset, 0, m_StringBuffer.size() - offset))
        return nullptr;
    return m_StringBuffer.data() + offset;
}

inline const char* TypeTreeIterator::Type() const
{
    const char* text = m_Tree->GetString(Node().m_TypeStrOffset);
    return text ? text : "";
}

inline const char* TypeTreeIterator::Name() const
{
    const char* text = m_Tree->GetString(Node().m_NameStrOffset);
    return text ? text : "";
}

inline int32_t TypeTreeIterator::ByteOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->ByteOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

inline TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const size_t next = m_Index + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[m_Index].m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

inline TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint8_t level = nodes[m_Index].m_Level;
    for (size_t index = m_Index + 1; index < nodes.size(); ++index) {
        if (nodes[index].m_Level <= level)
            return nodes[index].m_Level == level ? TypeTreeIterator(m_Tree, index) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

inline TypeTreeIterator TypeTreeIterator::LastChild() const
{
    TypeTreeIterator child = FirstChild();
    if (child.IsNull())
        return child;
    for (TypeTreeIterator next = child.NextSibling(); !next.IsNull(); next = next.NextSibling())
        child = next;
    return child;
}

inline TypeTreeIterator TypeTreeIterator::Parent() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint8_t level = nodes[m_Index].m_Level;
    for (size_t index = m_Index; index-- > 0;) {
        if (nodes[index].m_Level + 1 == level)
            return TypeTreeIterator(m_Tree, index);
    }
    return TypeTreeIterator();
}

inline TypeTreeIterator TypeTreeIterator::FindChildByPath(const char* path) const
{
    const char* dot = std::strchr(path, '.');
    const size_t length = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
    for (TypeTreeIterator child = FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        const char* name = child.Name();
        if (std::strlen(name) == length && std::memcmp(name, path, length) == 0)
            return dot ? child.FindChildByPath(dot + 1) : child;
    }
    return TypeTreeIterator();
}

// Equal names; two names inside the common block compare by address.
bool NameEquals(const char* a, const char* b);

// Byte size, version, names, the align bit and the children (pairwise, same count) take part; the array flag,
// the index and the other meta-flag bits do not.
bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b);

// The stored forms. Readers take a byte range and a cursor inside it; on failure the tree is left in an
// unspecified state and false is returned. Malformed headers report
// "Fatal error while reading file. Header is invalid!".
bool ReadTypeTreeBlob(TypeTree& tree, const uint8_t* data, size_t size, size_t& position, bool swapBytes);
void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swapBytes);
bool ReadTypeTreeNested(TypeTree& tree, const uint8_t* data, size_t size, size_t& position, int fileVersion,
                        bool swapBytes);
// The nested form as format version fileVersion lays it out (version 2 has 4 more bytes before the index,
// version 3 neither index nor meta flags).
void WriteTypeTreeNested(const TypeTree& tree, dynamic_array<uint8_t>& output, int fileVersion, bool swapBytes);
