#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <iterator>

namespace {
// Index checks come first: scripts choose the index.
bool IsRandomWriteIndex(int index, int count)
{
    if (index >= 0 && index < count)
        return true;
    ReportMessage("Random write target index out of bounds", 0, "", __LINE__, kReportWarning);
    return false;
}
} // namespace

void GfxDeviceGLES::SetRandomWriteTarget(int index, TextureID texture, ComputeBufferID buffer)
{
    if (!IsRandomWriteIndex(index, kRandomWriteTargetCount))
        return;
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteTextures[size_t(index)] = texture;
    m_RandomWriteBuffers[size_t(index)] = buffer;
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteTarget(index, texture, 0);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteTarget(index, 0, buffer);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int index = 0; index <= m_RandomWriteHighest; ++index) {
        m_RandomWriteTextures[size_t(index)] = 0;
        m_RandomWriteBuffers[size_t(index)] = 0;
    }
    m_RandomWriteHighest = -1;
}

void GfxDeviceGLES::BindImageTexture(TextureID texture, int unit)
{
    TextureGLES* record = FindGLTexture(texture);
    if (!record || record->renderTextureFormat < 0 || !m_Api.gl.glBindImageTexture)
        return;
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    const int format = record->renderTextureFormat;
    if (format >= int(std::size(caps.randomWriteFormats)) || !caps.randomWriteFormats[format]) {
        ReportMessage("Bad render texture format for random writes: Not supported as GL image unit format.", 0, "",
                      __LINE__, kReportWarning);
        return;
    }
    // The unit comes from reflection or a script's index: one the context lacks is not sent.
    if (m_MaxImageUnits < 0) {
        GLint units = 0;
        m_Api.gl.glGetIntegerv(GL_MAX_IMAGE_UNITS, &units);
        m_MaxImageUnits = std::max(units, 0);
    }
    if (unit < 0 || unit >= m_MaxImageUnits)
        return;
    m_Barriers.SetPending(kGLBarrierShaderImageAccess, record->lastShaderWriteTime);
    record->lastShaderWriteTime = m_Barriers.NextWrite();
    m_Api.gl.glBindImageTexture(GLuint(unit), record->texture, 0, GL_TRUE, 0, GL_WRITE_ONLY,
                                record->renderInternalFormat);
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    const GpuProgramParamLayout* layout = GetCurrentProgramLayout();
    for (int index = 0; index <= m_RandomWriteHighest; ++index) {
        if (m_RandomWriteTextures[size_t(index)] != 0) {
            BindImageTexture(m_RandomWriteTextures[size_t(index)], index);
            continue;
        }
        if (m_RandomWriteBuffers[size_t(index)] == 0)
            continue;
        ComputeBufferBindGLES bind;
        bind.storageBinding = index;
        bind.resetCounter = true;
        bind.recordWrite = true;
        // The program's storage block at the index names the counter's binding and offset.
        if (layout)
            for (const BufferParameter& param : layout->GetBufferParams())
                if (param.bindIndex == index) {
                    bind.counterBinding = param.extra0;
                    bind.counterOffset = param.extra1;
                }
        BindComputeBuffer(m_RandomWriteBuffers[size_t(index)], bind);
    }
}
