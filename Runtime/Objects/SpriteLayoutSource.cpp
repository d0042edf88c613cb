#include "Runtime/Objects/SpriteLayoutSource.h"

namespace {
SpriteLayoutSource* g_SpriteLayoutSource = nullptr;
}

void SetSpriteLayoutSource(SpriteLayoutSource* source)
{
    g_SpriteLayoutSource = source;
}

SpriteLayoutSource* GetSpriteLayoutSource()
{
    return g_SpriteLayoutSource;
}

bool GetSpriteRendererLayout(const Component& spriteRenderer, SpriteLayout& layout)
{
    return g_SpriteLayoutSource && g_SpriteLayoutSource->GetSpriteLayout(spriteRenderer, layout);
}
