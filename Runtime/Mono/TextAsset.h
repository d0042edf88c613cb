#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/NamedObject.h"

// A stored block of text or raw bytes (class ID 49). The content keeps exactly the bytes it was stored with,
// zero bytes included; only SetScriptText may drop bytes.
class TextAsset : public NamedObject
{
public:
    static constexpr int kClassID = 49;

    TextAsset(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    // TextAsset operations, after Object's.
    virtual void SetScriptText(const EngineString& text) { SetScriptTextChecked(text, false); }
    // Stores the text. Unless told to skip it, and only while a MonoManager exists, text the runtime refuses as
    // UTF-8 keeps only its bytes below 127.
    virtual bool SetScriptTextChecked(const EngineString& text, bool skipCheck);
    virtual const EngineString& GetScriptClassName() const;

    const EngineString& GetScriptText() const { return m_Script; }
    const EngineString& GetPathName() const { return m_PathName; }
    void SetPathName(const EngineString& path) { m_PathName = path; }

    static void RegisterClass();

    // Stored form after NamedObject's: m_Script (meta 0x4000001), then m_PathName, each padded to 4.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Script, "m_Script", kScriptMetaFlags);
        transfer.Align();
        transfer.Transfer(m_PathName, "m_PathName", 1);
        transfer.Align();
    }

private:
    static constexpr uint32_t kScriptMetaFlags = 0x4000001;

    EngineString m_PathName;
    EngineString m_Script;
};

// Bytes 127 to 255 dropped, the rest in order.
EngineString StripNonASCIIBytes(const EngineString& text);
