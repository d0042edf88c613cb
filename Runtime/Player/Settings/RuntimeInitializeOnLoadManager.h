#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/RuntimeInitializeMethodSource.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"

#include <cstdint>
#include <vector>

// A class that declares static methods to run at start-up.
struct RuntimeInitializeClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    EngineString m_ClassName;
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsOrbelClass = false;

    static const char* GetTypeString() { return "ClassInfo"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
        transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
        transfer.Align();
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Align();
        transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
        transfer.Transfer(m_MethodIndex, "m_MethodIndex");
        transfer.Align();
        transfer.Transfer(m_IsOrbelClass, "m_IsOrbelClass");
        transfer.Align();
    }
};

// One designated method.
struct RuntimeInitializeMethodInfo
{
    int32_t m_ClassIndex = 0;
    EngineString m_MethodName;
    int32_t m_OrderNumber = 0;

    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ClassIndex, "m_ClassIndex");
        transfer.Transfer(m_MethodName, "m_MethodName");
        transfer.Align();
        transfer.Transfer(m_OrderNumber, "m_OrderNumber");
        transfer.Align();
    }
};

// The static methods scripts designated to run once around the awakening of the first scene (class ID 300,
// manager slot 19), with their four run orders. Running them belongs to the scripting runtime.
class RuntimeInitializeOnLoadManager : public GlobalGameManager, public RuntimeInitializeMethodSource
{
public:
    static constexpr int kClassID = 300;
    static constexpr int kStoredVersion = 1;

    RuntimeInitializeOnLoadManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    static void RegisterClass();
    // Hands the scripting runtime the manager of the context slot as its start-up method source; CleanupClass
    // takes it back.
    static void InitializeClass();
    static void CleanupClass();

    std::vector<int32_t> CopyOrder(Order order) const override;
    bool ResolveMethod(int32_t methodIndex, RuntimeInitializeMethodName& out) const override;

    PaddedStringArray m_AssemblyNames;
    PaddedStringArray m_NamespaceNames;
    std::vector<RuntimeInitializeClassInfo, stl_allocator<RuntimeInitializeClassInfo, kMemManager>> m_ClassInfos;
    std::vector<RuntimeInitializeMethodInfo, stl_allocator<RuntimeInitializeMethodInfo, kMemManager>>
        m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeOrbelMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterOrbelMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

template <typename TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeOrbelMethodExecutionOrders, "m_BeforeOrbelMethodExecutionOrders");
    transfer.Transfer(m_AfterOrbelMethodExecutionOrders, "m_AfterOrbelMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
    transfer.Align();
}
