#include "Runtime/Objects/SpriteLayoutSource.h"

namespace {
SpriteLayoutSource* gSpriteLayoutSource = nullptr;
}

void SetSpriteLayoutSource(SpriteLayoutSource* source)
{
    gSpriteLayoutSource = source;
}

SpriteLayoutSource* GetSpriteLayoutSource()
{
    return gSpriteLayoutSource;
}

bool GetSpriteRendererLayout(const Component& spriteRenderer, SpriteLayout& layout)
{
    return gSpriteLayoutSource && gSpriteLayoutSource->GetSpriteLayout(spriteRenderer, layout);
}
