#include "Runtime/Textures/BaseVideoTexture.h"

BaseVideoTexture::BaseVideoTexture(int label, ObjectCreationMode mode) : Texture(label, mode)
{
    RegisterVideoTexture(*this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    UnregisterVideoTexture(*this);
}
