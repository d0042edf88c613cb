#include "Runtime/Culling/RenderNodeSource.h"

RenderNodeSource::RenderNodeSource(uint8_t rendererType) : m_RendererType(rendererType)
{
    m_WorldMatrix.SetIdentity();
}

RenderNodeSource::~RenderNodeSource() = default;
