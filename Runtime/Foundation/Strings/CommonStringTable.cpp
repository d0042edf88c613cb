#include "Runtime/Foundation/Strings/CommonStringTable.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include <cstring>
#include <functional>
#include <new>

// Each literal ends with its own zero byte; the literal's terminator is the shared empty text.
const char kCommonStringBlock[] = "AABB\0"
                                  "AnimationClip\0"
                                  "AnimationCurve\0"
                                  "AnimationState\0"
                                  "Array\0"
                                  "Base\0"
                                  "BitField\0"
                                  "bitset\0"
                                  "bool\0"
                                  "char\0"
                                  "ColorRGBA\0"
                                  "Component\0"
                                  "data\0"
                                  "deque\0"
                                  "double\0"
                                  "dynamic_array\0"
                                  "FastPropertyName\0"
                                  "first\0"
                                  "float\0"
                                  "Font\0"
                                  "GameObject\0"
                                  "Generic Mono\0"
                                  "GradientNEW\0"
                                  "GUID\0"
                                  "GUIStyle\0"
                                  "int\0"
                                  "list\0"
                                  "long long\0"
                                  "map\0"
                                  "Matrix4x4f\0"
                                  "MdFour\0"
                                  "MonoBehaviour\0"
                                  "MonoScript\0"
                                  "m_ByteSize\0"
                                  "m_Curve\0"
                                  "m_EditorClassIdentifier\0"
                                  "m_EditorHideFlags\0"
                                  "m_Enabled\0"
                                  "m_ExtensionPtr\0"
                                  "m_GameObject\0"
                                  "m_Index\0"
                                  "m_IsArray\0"
                                  "m_IsStatic\0"
                                  "m_MetaFlag\0"
                                  "m_Name\0"
                                  "m_ObjectHideFlags\0"
                                  "m_PrefabInternal\0"
                                  "m_PrefabParentObject\0"
                                  "m_Script\0"
                                  "m_StaticEditorFlags\0"
                                  "m_Type\0"
                                  "m_Version\0"
                                  "Object\0"
                                  "pair\0"
                                  "PPtr<Component>\0"
                                  "PPtr<GameObject>\0"
                                  "PPtr<Material>\0"
                                  "PPtr<MonoBehaviour>\0"
                                  "PPtr<MonoScript>\0"
                                  "PPtr<Object>\0"
                                  "PPtr<Prefab>\0"
                                  "PPtr<Sprite>\0"
                                  "PPtr<TextAsset>\0"
                                  "PPtr<Texture>\0"
                                  "PPtr<Texture2D>\0"
                                  "PPtr<Transform>\0"
                                  "Prefab\0"
                                  "Quaternionf\0"
                                  "Rectf\0"
                                  "RectInt\0"
                                  "RectOffset\0"
                                  "second\0"
                                  "set\0"
                                  "short\0"
                                  "size\0"
                                  "SInt16\0"
                                  "SInt32\0"
                                  "SInt64\0"
                                  "SInt8\0"
                                  "staticvector\0"
                                  "string\0"
                                  "TextAsset\0"
                                  "TextMesh\0"
                                  "Texture\0"
                                  "Texture2D\0"
                                  "Transform\0"
                                  "TypelessData\0"
                                  "UInt16\0"
                                  "UInt32\0"
                                  "UInt64\0"
                                  "UInt8\0"
                                  "unsigned int\0"
                                  "unsigned long long\0"
                                  "unsigned short\0"
                                  "vector\0"
                                  "Vector2f\0"
                                  "Vector3f\0"
                                  "Vector4f\0"
                                  "m_ScriptingClassIdentifier\0";
static_assert(sizeof(kCommonStringBlock) == kCommonStringBlockSize, "the block layout is stored in files");

namespace {
CommonStringTable* g_CommonStringTable = nullptr;

// The table lives from the start-up create run to the destroy run at shutdown.
StartupRegistrar g_CommonStringTableRegistrar(CommonStringTable::Create, CommonStringTable::Destroy, 0, nullptr);

// Buckets start empty, fill by doubling, then keep exactly their entries.
void FillBuckets(dynamic_array<CommonStringTable::Entry>* buckets)
{
    const char* name = kCommonStringBlock;
    for (size_t i = 0; i < kCommonStringCount; ++i) {
        uint32_t hash = CommonStringHash(name);
        buckets[hash % CommonStringTable::kBucketCount].push_back(CommonStringTable::Entry{hash, name});
        name += std::strlen(name) + 1;
    }
    for (int i = 0; i < CommonStringTable::kBucketCount; ++i)
        buckets[i].shrink_to_fit();
}
} // namespace

bool IsInCommonStringBlock(const char* text)
{
    std::less_equal<const char*> notAfter;
    return notAfter(kCommonStringBlock, text) && notAfter(text, kCommonStringBlock + kCommonStringEmptyOffset);
}

uint32_t CommonStringHash(const char* text)
{
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        uint32_t t = *c + h * 16u;
        h = t ^ ((t >> 28) * 0x10000010u);
    }
    return h;
}

CommonStringTable::CommonStringTable()
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(kMemString);
}

CommonStringTable* CommonStringTable::Get()
{
    return g_CommonStringTable;
}

void CommonStringTable::Create(void*)
{
    if (g_CommonStringTable)
        return;
    void* block = AllocateWithLabel(sizeof(CommonStringTable), kMemString, 16, "", __LINE__);
    if (!block)
        return;
    CommonStringTable* table = new (block) CommonStringTable();
    FillBuckets(table->m_Buckets);
    g_CommonStringTable = table;
}

void CommonStringTable::Destroy(void*)
{
    if (!g_CommonStringTable)
        return;
    g_CommonStringTable->~CommonStringTable();
    FreeWithLabel(g_CommonStringTable, kMemString);
    g_CommonStringTable = nullptr;
}

const char* CommonStringTable::Find(const char* text)
{
    if (!text || IsInCommonStringBlock(text))
        return text;
    return g_CommonStringTable ? g_CommonStringTable->FindInBuckets(text) : nullptr;
}

const char* CommonStringTable::FindInBuckets(const char* text) const
{
    uint32_t hash = CommonStringHash(text);
    for (const Entry& entry : m_Buckets[hash % kBucketCount]) {
        if (entry.hash == hash && std::strcmp(entry.name, text) == 0)
            return entry.name;
    }
    return nullptr;
}
