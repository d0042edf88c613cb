#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/Flares/Flare.h"

#include <cstdint>
#include <map>

class Camera;
class Material;

// One flare source as the manager keeps it; the index is the source's handle.
struct FlareEntry
{
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // World position, or the world direction of a directional source.
    Vector3f position;
    PPtr<Flare> flare;
    uint32_t ignoreLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = true;
};

// Flare vertices: view-space position, colour bytes, texture coordinate (channel mask 13).
struct FlareVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

// One element to turn into a quad: a copy of the element with what it is drawn with.
struct FlareQuad
{
    FlareElement element;
    float brightness;
    ColorRGBAf entryColor;
    int layout;
    Vector3f viewPosition;
    float halfTexelU, halfTexelV;
    // First vertex of the quad within its draw, for the quad's indices.
    uint32_t indexBase;
};

// Writes the quad's four vertices (and six indices when `indices` is not null); `linear` converts colours.
void WriteFlareQuad(const FlareQuad& quad, bool linear, bool bgra, FlareVertex* vertices, uint16_t* indices);

// The faded value after one step towards the target: fading out takes twice as long as fading in.
float FadeFlare(float value, float target, float step);

// Whether a source's viewport point is on screen for a camera with the far distance.
bool IsFlareOnScreen(const Vector3f& viewportPoint, bool directional, float farClip);

// The one manager of lens flares: its sources, and for each camera drawing flares one fade value per source.
class FlareManager
{
public:
    // Elements one flare draws at most: one vertex batch.
    static constexpr int kMaxElementsPerBatch = 64;
    static constexpr int kSourcesPerVisibilityJob = 10;

    // Created on first use.
    static FlareManager& Get();
    // Null until first use.
    static FlareManager* GetIfExists();
    static void Destroy();

    int AddFlare();
    void UpdateFlare(int index, Flare* flare, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers);
    void DeleteFlare(int index);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // Draws the flares of the camera render list's current camera.
    void RenderFlares();

    const dynamic_array<FlareEntry>& GetEntries() const { return m_Entries; }
    // The camera's fade values, null without a flare layer.
    const dynamic_array<float>* GetFades(const Camera& camera) const;
    Material* GetMaterial() const { return m_Material; }
    // Tests and benchmarks draw with a material of their own shader.
    void SetMaterial(Material* material) { m_Material = material; }

private:
    FlareManager();
    void UpdateVisibility(Camera& camera);

    dynamic_array<FlareEntry> m_Entries;
    // Keyed by instance ID: a destroyed camera's values go with RemoveCamera.
    std::map<int, dynamic_array<float>> m_CameraFades;
    Material* m_Material = nullptr;
    bool m_WarnedTooManyElements = false;
};

// Installs the camera hook and the lights' flare upkeep (class start-up of the flare classes).
void RegisterFlareClassCallbacks();
