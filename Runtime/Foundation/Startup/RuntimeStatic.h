#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <new>

constexpr int kRuntimeStaticNameSize = 32;

// One static instance created lazily by a start-up table entry: the record is the entry's object, Create and
// Destroy its callbacks. Constant-initialised, so it is usable from any static initialiser. The names only
// describe the allocation; each keeps at most 31 characters.
template <typename T> class RuntimeStatic
{
public:
    constexpr RuntimeStatic(int label, int alignment = 16, const char* areaName = "", const char* objectName = "")
        : m_Label(label), m_Alignment(alignment)
    {
        CopyName(m_AreaName, areaName);
        CopyName(m_ObjectName, objectName);
    }

    static void Create(void* record) { static_cast<RuntimeStatic*>(record)->CreateInstance(); }
    static void Destroy(void* record) { static_cast<RuntimeStatic*>(record)->DestroyInstance(); }

    T* Get() const { return m_Instance; }
    int GetLabel() const { return m_Label; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

private:
    void CreateInstance()
    {
        if (m_Instance)
            return;
        void* block = AllocateWithLabel(sizeof(T), m_Label, static_cast<size_t>(m_Alignment), "", __LINE__);
        if (block)
            m_Instance = new (block) T();
    }

    void DestroyInstance()
    {
        DeleteWithLabel(m_Instance, m_Label);
        m_Instance = nullptr;
    }

    static constexpr void CopyName(char (&target)[kRuntimeStaticNameSize], const char* source)
    {
        int index = 0;
        for (; source && source[index] != '\0' && index < kRuntimeStaticNameSize - 1; ++index)
            target[index] = source[index];
        for (; index < kRuntimeStaticNameSize; ++index)
            target[index] = '\0';
    }

    T* m_Instance = nullptr;
    int m_Label;
    int m_Alignment;
    char m_AreaName[kRuntimeStaticNameSize] = {};
    char m_ObjectName[kRuntimeStaticNameSize] = {};
};
