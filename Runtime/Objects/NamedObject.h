#pragma once

#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Objects/EditorExtension.h"

// Base of every asset class that carries a name (class ID 130, abstract).
class NamedObject : public EditorExtension
{
public:
    static constexpr int kClassID = 130;

    NamedObject(int label, ObjectCreationMode mode) : EditorExtension(label, mode) { m_Name.Clear(); }

    int GetClassIDVirtual() const override { return kClassID; }
    const char* GetName() const override { return m_Name.c_str(); }
    // Leaves the current text in place when the name does not change.
    void SetName(const char* name) override;
    DECLARE_OBJECT_TRANSFER_SLOTS

    // Every subclass transfers this base part first: m_Name ("string"), then padding to a multiple of 4. A
    // read name takes the label "String"; a stored length beyond the data leaves the name unchanged.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
    }

    const RefCountedString& GetNameString() const { return m_Name; }

    static void RegisterClass();

private:
    RefCountedString m_Name;
};
