#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

// Decides the instance ID a visited reference takes; meta flags are those of the field and its enclosures.
class GenerateIDFunctor
{
public:
    virtual int GenerateInstanceID(int instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};

// Runs a class's routine only to visit its references: each is handed to the functor and, with write back
// on, takes the ID it returns. Other fields are ignored; structures and arrays are entered.
class ReferenceRemapTransfer : public TransferBase
{
public:
    static constexpr bool kIsReading = false;

    ReferenceRemapTransfer(uint32_t flags, bool writeBack, GenerateIDFunctor* functor = nullptr)
        : TransferBase(flags, kMemSerialization), m_Functor(functor), m_MetaFlagStack(kMemSerialization),
          m_WriteBack(writeBack)
    {
        m_MetaFlagStack.reserve(4);
        m_MetaFlagStack.push_back(0);
    }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    bool IsWritingBack() const { return m_WriteBack; }

    void PushMetaFlags(uint32_t flags)
    {
        m_CurrentMetaFlags |= flags;
        m_MetaFlagStack.push_back(m_CurrentMetaFlags);
    }
    void PopMetaFlags()
    {
        if (m_MetaFlagStack.size() > 1)
            m_MetaFlagStack.pop_back();
        m_CurrentMetaFlags = m_MetaFlagStack.back();
    }

    template <typename T> void Transfer(T& data, const char* /*name*/, uint32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::kMayHoldReferences) {
            PushMetaFlags(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlags();
        }
    }

    template <typename T> void TransferBasicData(T&) {}
    void Align() {}
    bool TransferString(EngineString&, uint32_t) { return false; }
    void TransferTypelessDataSize(const char*, uint32_t&) {}
    void TransferTypelessData(uint32_t, const void*) {}

    template <typename Array> void TransferSTLStyleArray(Array& data, uint32_t /*metaFlags*/)
    {
        using T = typename Array::value_type;
        if constexpr (SerializeTraits<T>::kMayHoldReferences)
            for (T& element : data)
                SerializeTraits<T>::Transfer(element, *this);
    }

    void TransferPPtr(int& instanceID)
    {
        if (!m_Functor)
            return;
        const int generated = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
        if (m_WriteBack)
            instanceID = generated;
    }

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlagStack;
    uint32_t m_CurrentMetaFlags = 0;
    bool m_WriteBack;
};
