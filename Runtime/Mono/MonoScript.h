#pragma once

#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/TextAsset.h"

// The stored asset that names a script class (class ID 115): assembly, namespace, class name and the execution
// order of its behaviours. It holds the class's shared cache once rebuilt.
class MonoScript : public TextAsset
{
public:
    static constexpr int kClassID = 115;
    static constexpr int kStoredVersion = 4;

    MonoScript(int label, ObjectCreationMode mode);
    ~MonoScript() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    const EngineString& GetScriptClassName() const override { return m_ClassName; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    void Init(const EngineString& scriptText, const char* className, const char* nameSpace, const char* assemblyName,
              bool isEditorScript);
    void InitFromClass(MonoClass* klass);
    // Resolves the class through the MonoManager and takes its cache.
    void Rebuild();
    // Releases the cache (before the script assemblies reload).
    void ReleaseCache();

    MonoClass* GetClass() const { return m_Cache ? m_Cache->klass : nullptr; }
    int GetScriptType() const { return m_Cache ? m_Cache->scriptType : kScriptTypeNotInitialized; }
    MonoScriptCache* GetScriptCache() const { return m_Cache; }
    // "Namespace.Class", or the class name alone without a namespace.
    EngineString GetScriptFullClassName() const;
    const EngineString& GetNameSpace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

    static void RegisterClass();

    // Stored form after NamedObject's (TextAsset's own fields are not part of it).
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static constexpr uint32_t kHiddenMetaFlags = 16;

    // Old stored data named its assembly by an identifier.
    void ConvertAssemblyIdentifier();

    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_Cache = nullptr;
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript = false;
};

template <typename TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kHiddenMetaFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kHiddenMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kHiddenMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", kHiddenMetaFlags);
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kHiddenMetaFlags);
    transfer.Align();
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
    transfer.Align();
    if (transfer.IsStoredVersionAtMost(1)) {
        transfer.Transfer(m_AssemblyName, "m_AssemblyIdentifier");
        ConvertAssemblyIdentifier();
    }
}

// A new script for a class that has no stored one.
MonoScript* CreateMonoScriptForClass(MonoClass* klass);
// The object when its class derives from MonoScript, else null.
MonoScript* AsMonoScript(Object* object);
