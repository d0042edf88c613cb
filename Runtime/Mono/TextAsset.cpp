#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

TextAsset::TextAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

EngineString StripNonASCIIBytes(const EngineString& text)
{
    EngineString kept;
    kept.reserve(text.size());
    for (char byte : text)
        if (static_cast<unsigned char>(byte) < 127)
            kept.push_back(byte);
    return kept;
}

bool TextAsset::SetScriptTextChecked(const EngineString& text, bool skipCheck)
{
    m_Script = text;
    if (skipCheck || !GetMonoManager() || !g_MonoEntryPoints.mono_string_new_wrapper)
        return true;
    // The runtime reads up to the first zero byte and answers null for text that is not UTF-8.
    if (!g_MonoEntryPoints.mono_string_new_wrapper(text.c_str()))
        m_Script = StripNonASCIIBytes(text);
    return true;
}

const EngineString& TextAsset::GetScriptClassName() const
{
    static const EngineString s_Empty;
    return s_Empty;
}

void TextAsset::RegisterClass()
{
    RegisterDerivedClass<TextAsset, NamedObject>("TextAsset", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(TextAsset)
