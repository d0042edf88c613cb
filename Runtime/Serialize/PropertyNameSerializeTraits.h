#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Serialize/SerializeTraits.h"

// "FastPropertyName" with one "string" child "name": the text is stored and interned again when read. A stored
// layout without "name" leaves the value as it was.
template <> struct SerializeTraits<FastPropertyName>
{
    static const char* GetTypeString() { return "FastPropertyName"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(FastPropertyName& data, TransferFunction& transfer)
    {
        EngineString text;
        if constexpr (!TransferFunction::kIsReading)
            text = data.GetName();
        transfer.Transfer(text, "name");
        if constexpr (TransferFunction::kIsReading) {
            if constexpr (requires { transfer.DidReadLastField(); })
                if (!transfer.DidReadLastField())
                    return;
            // Looked up at once: queueing is for static values, and objects are read after start-up.
            data.SetIndex(GetFastPropertyIndex(text.c_str()));
        }
    }
};
