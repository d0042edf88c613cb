#pragma once

#include <vector>

class Camera;
class Component;
class RenderTexture;

// A callback that processes the camera's image from source into destination.
using ImageFilterCallback = void (*)(Component* owner, RenderTexture* source, RenderTexture* destination);

struct ImageFilterEntry
{
    // A component on the camera's game object; its index there orders the entries.
    Component* owner = nullptr;
    ImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    bool afterOpaque = false;
};

// The image filters of one camera: filters run after the opaque objects and after everything, each reading the
// previous result and writing the next through render textures lent by the temporary pool.
class ImageFilters
{
public:
    explicit ImageFilters(Camera& camera) : m_Camera(camera) {}
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    void AddImageFilter(const ImageFilterEntry& entry);
    // Every entry of that owner and callback, in both lists.
    void RemoveImageFilter(Component* owner, ImageFilterCallback callback);
    const std::vector<ImageFilterEntry>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const std::vector<ImageFilterEntry>& GetFinalFilters() const { return m_Final; }
    bool IsEmpty() const { return m_AfterOpaque.empty() && m_Final.empty(); }

    // Makes the two textures the camera renders into when there are filters (or when forced).
    void Prepare(bool force, bool hdr, int antiAliasing);
    // Which of the two the camera renders into.
    RenderTexture* GetTargetTexture(bool intermediate, bool grab) const;
    // Runs one stage into the destination (null: the screen).
    void DoRender(RenderTexture* destination, bool intermediate, bool afterOpaque, bool grab, bool hdr);
    // The first texture, which has a depth buffer.
    RenderTexture* GetFirstTemporary() const { return m_TemporaryA; }
    RenderTexture* GetLastTarget() const { return m_LastTarget; }
    // Gives the temporaries back to the pool (the camera's render ended without its final stage).
    void ReleaseTemporaries();

private:
    RenderTexture* MakeTemporary(int depthBuffer, bool hdr) const;
    RenderTexture* ReplaceTemporaryWithLDR(RenderTexture* texture);
    void ReleaseTemporary(RenderTexture*& texture);

    Camera& m_Camera;
    std::vector<ImageFilterEntry> m_AfterOpaque;
    std::vector<ImageFilterEntry> m_Final;
    RenderTexture* m_TemporaryA = nullptr;
    RenderTexture* m_TemporaryB = nullptr;
    RenderTexture* m_LastTarget = nullptr;
};

// Render textures are usable for filters: non-power-of-two render textures and render textures at all. Reports
// the error once per run otherwise.
bool CheckImageFilterSupport();

// The chain's final destination and first source while a stage runs, and whether a filter callback runs now;
// the blits read them to keep the camera's depth in the last blit.
struct ImageFilterChainTarget
{
    RenderTexture* destination = nullptr;
    RenderTexture* firstSource = nullptr;
    bool insideCallback = false;
};
ImageFilterChainTarget& GetImageFilterChainTarget();
