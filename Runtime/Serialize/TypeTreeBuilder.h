#pragma once

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstddef>
#include <cstdint>

// Generates the stored layout of a class by running its transfer routine: one node per field, in order.
class TypeTreeBuilder : public TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr size_t kNoNode = ~size_t(0);

    explicit TypeTreeBuilder(TypeTree& tree, uint32_t flags = 0, int memoryLabel = kMemTypeTree)
        : TransferBase(flags, memoryLabel), m_Tree(tree)
    {
    }

    TypeTree& GetTree() { return m_Tree; }
    bool HasTypelessData() const { return m_HasTypelessData; }

    // Field offsets are recorded relative to the object; a second range (a script instance) gets offsets with
    // the top bit set.
    void SetBaseRange(const void* base, size_t size)
    {
        m_Base = static_cast<const char*>(base);
        m_BaseSize = size;
    }
    void SetSecondaryRange(const void* base, size_t size)
    {
        m_SecondBase = static_cast<const char*>(base);
        m_SecondSize = size;
    }

    void BeginTransfer(const char* name, const char* typeName, const void* value, uint32_t metaFlags)
    {
        size_t node;
        if (m_Current == kNoNode) {
            node = 0;
            m_Tree.Nodes()[0].m_MetaFlag = metaFlags;
        } else {
            node = m_Tree.AddChildNode(m_Current);
            if (node >= m_Tree.Nodes().size())
                return;
            m_Tree.Nodes()[node].m_MetaFlag = (m_Tree.Nodes()[m_Current].m_MetaFlag | metaFlags) & ~kAnyChildAlignsFlag;
        }
        TypeTreeNode& created = m_Tree.Nodes()[node];
        created.m_TypeStrOffset = m_Tree.GetStringOffset(typeName);
        created.m_NameStrOffset = m_Tree.GetStringOffset(name);
        created.m_ByteSize = 0;
        if ((created.m_MetaFlag & kNoIndexMetaFlag) && HasFlag(kNoIndexForFlaggedFields))
            created.m_Index = -1;
        else
            created.m_Index = m_NextIndex++;
        RecordByteOffset(node, static_cast<const char*>(value));
        m_Current = node;
    }

    void EndTransfer()
    {
        const size_t child = m_Current;
        m_Current = ParentOf(child);
        if (m_Current == kNoNode)
            return;
        TypeTreeNode& parentNode = m_Tree.Nodes()[m_Current];
        const TypeTreeNode& childNode = m_Tree.Nodes()[child];
        if (parentNode.m_ByteSize != -1 && childNode.m_ByteSize != -1)
            parentNode.m_ByteSize += childNode.m_ByteSize;
        else
            parentNode.m_ByteSize = -1;
        if (childNode.m_MetaFlag & kAnyChildAlignsFlag)
            parentNode.m_MetaFlag |= kAnyChildAlignsFlag;
    }

    // Marks the field just closed as aligned and the current node as holding an aligned child.
    void Align()
    {
        if (m_Current == kNoNode)
            return;
        const size_t last = LastChildOf(m_Current);
        if (last == kNoNode)
            return;
        m_Tree.Nodes()[last].m_MetaFlag |= kAlignBytesFlag;
        m_Tree.Nodes()[m_Current].m_MetaFlag |= kAnyChildAlignsFlag;
    }

    // Adds flags to the node being built; the children begun after it inherit them.
    void AddMetaFlag(uint32_t flags)
    {
        if (m_Current != kNoNode)
            m_Tree.Nodes()[m_Current].m_MetaFlag |= flags;
    }

    void SetVersion(int version)
    {
        if (m_Current != kNoNode)
            m_Tree.Nodes()[m_Current].m_Version = static_cast<int16_t>(version);
    }

    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags)
    {
        BeginTransfer(name, typeName, sizeAddress, metaFlags);
        m_Tree.Nodes()[m_Current].m_IsArray = 1;
        BeginTransfer("size", "int", nullptr, 0);
        m_Tree.Nodes()[m_Current].m_ByteSize = 4;
        EndTransfer();
    }

    void EndArrayTransfer()
    {
        m_Tree.Nodes()[m_Current].m_ByteSize = -1;
        EndTransfer();
    }

    template <typename T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        const auto& typeName = SerializeTraits<T>::GetTypeString();
        BeginTransfer(name, TypeNameText(typeName), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    template <typename T> void TransferBasicData(T&) { m_Tree.Nodes()[m_Current].m_ByteSize = sizeof(T); }

    bool TransferString(EngineString&, uint32_t arrayMetaFlags)
    {
        BeginArrayTransfer("Array", "Array", nullptr, arrayMetaFlags);
        char element = 0;
        Transfer(element, "data");
        EndArrayTransfer();
        return false;
    }

    template <typename Array> void TransferSTLStyleArray(Array&, uint32_t metaFlags)
    {
        using T = typename Array::value_type;
        BeginArrayTransfer("Array", "Array", nullptr, metaFlags);
        T element{};
        Transfer(element, "data");
        EndArrayTransfer();
    }

    // childFlags: meta flags of the reference's two fields, for the stored forms that give them some.
    void TransferPPtr(int&, uint32_t childFlags = 0)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", childFlags);
        Transfer(pathID, "m_PathID", childFlags);
    }

    // A "TypelessData" array node of bytes, variable size, then Align; the bytes themselves add nothing.
    void TransferTypelessData(uint32_t, const void*) {}
    void TransferTypelessDataSize(const char* name, uint32_t& size)
    {
        BeginArrayTransfer(name, "TypelessData", &size, 0);
        uint8_t element = 0;
        Transfer(element, "data");
        EndArrayTransfer();
        m_HasTypelessData = true;
        Align();
    }

private:
    size_t ParentOf(size_t node) const
    {
        if (node == kNoNode)
            return kNoNode;
        const dynamic_array<TypeTreeNode>& nodes = m_Tree.Nodes();
        for (size_t index = node; index-- > 0;)
            if (nodes[index].m_Level + 1 == nodes[node].m_Level)
                return index;
        return kNoNode;
    }

    size_t LastChildOf(size_t node) const
    {
        const dynamic_array<TypeTreeNode>& nodes = m_Tree.Nodes();
        size_t last = kNoNode;
        for (size_t index = node + 1; index < nodes.size() && nodes[index].m_Level > nodes[node].m_Level; ++index)
            if (nodes[index].m_Level == nodes[node].m_Level + 1)
                last = index;
        return last;
    }

    void RecordByteOffset(size_t node, const char* value)
    {
        if (!m_Base || !value)
            return;
        if (value >= m_Base && value < m_Base + m_BaseSize)
            m_Tree.SetByteOffset(node, static_cast<int32_t>(value - m_Base));
        else if (m_SecondBase && value >= m_SecondBase && value < m_SecondBase + m_SecondSize)
            m_Tree.SetByteOffset(
                node, static_cast<int32_t>(static_cast<uint32_t>(value - m_SecondBase) | kCommonStringOffsetBit));
    }

    TypeTree& m_Tree;
    size_t m_Current = kNoNode;
    const char* m_Base = nullptr;
    size_t m_BaseSize = 0;
    const char* m_SecondBase = nullptr;
    size_t m_SecondSize = 0;
    int32_t m_NextIndex = 0;
    bool m_HasTypelessData = false;
};
