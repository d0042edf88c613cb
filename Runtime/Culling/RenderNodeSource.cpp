#include "Runtime/Culling/RenderNodeSource.h"

RenderNodeSource::RenderNodeSource(uint8_t rendererType) : m_RendererType(rendererType)
{
    m_WorldMatrix.SetIdentity();
}

RenderNodeSource::~RenderNodeSource() = default;

void RenderNodeSource::RefreshTransformInfoIfDirty()
{
    if (!m_TransformDirty && !m_BoundsDirty)
        return;
    UpdateTransformInfo();
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}
