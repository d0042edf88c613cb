#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Particles/ParticleRendererSettings.h"
#include "Runtime/Renderers/Renderer.h"

#include <cstdint>

class ParticleArrays;
class ParticleRenderModules;
struct ParticleRenderParams;
struct ParticleRenderValues;

// Draws the particles of the ParticleSystem on its game object (class ID 199, renderer type 8). Without a
// ParticleSystem beside it it never enters the renderer scene.
class ParticleSystemRenderer : public Renderer
{
public:
    static constexpr int kClassID = 199;
    static constexpr uint8_t kRendererType = 8;

    ParticleSystemRenderer(int label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    int GetClassIDVirtual() const override { return kClassID; }

    const ParticleRendererSettings& GetSettings() const { return m_Settings; }
    ParticleRendererSettings& GetSettings() { return m_Settings; }

    // Job-time preparation, on the geometry job's worker: finishes the camera terms, sorts the particles when the
    // settings ask, evaluates their colour, size and frame, and fills the axis and normal terms.
    static void PrepareGeometry(const ParticleRenderModules& modules, ParticleRenderValues& values,
                                ParticleArrays& particles, ParticleRenderParams& params,
                                const ParticleRendererSettings& settings);
    // Reorders the particles in place by the sort mode (distance: back to front; 2 most remaining life first;
    // 3 oldest first).
    static void SortParticles(const Matrix4x4f& simulationToCamera, const Matrix4x4f& cameraToSimulation,
                              ParticleArrays& particles, int sortMode);

private:
    ParticleRendererSettings m_Settings;
};
