#pragma once

#include "Runtime/Culling/RendererNodeScene.h"

#include <functional>
#include <string>
#include <vector>

// Every became-visible and became-invisible call of the sources below, as "<name>:visible" or "<name>:invisible".
inline std::vector<std::string> g_NodeSceneCallLog;

// A renderer's face as the node scene sees it: keeps the handle it is told, answers fixed bounds and layer, and
// runs an optional action from inside each visibility call.
class RecordingSource : public RenderNodeSource
{
public:
    explicit RecordingSource(std::string name, int layer = 0, bool* destroyed = nullptr)
        : RenderNodeSource(kRendererMesh), m_Name(std::move(name)), m_Layer(layer), m_Destroyed(destroyed)
    {
        m_WorldAABB = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f));
    }
    ~RecordingSource() override
    {
        if (m_Destroyed)
            *m_Destroyed = true;
    }

    void BecameVisible() override
    {
        g_NodeSceneCallLog.push_back(m_Name + ":visible");
        if (onVisible)
            onVisible();
    }
    void BecameInvisible() override
    {
        g_NodeSceneCallLog.push_back(m_Name + ":invisible");
        if (onInvisible)
            onInvisible();
    }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterialInstanceID(int) const override { return 0; }
    AABB GetWorldAABB() override
    {
        ++boundsQueries;
        return m_WorldAABB;
    }
    void SetSceneHandle(SceneHandle newHandle) override { handle = newHandle; }

    // Adds the source to the scene the way a renderer does: the handle it gets back is its own.
    void AddTo(RendererNodeScene& scene) { handle = scene.AddRenderer(this); }
    // Leaves the scene the way a renderer does.
    void RemoveFrom(RendererNodeScene& scene)
    {
        scene.RemoveNode(handle);
        handle = kInvalidSceneHandle;
    }

    SceneHandle handle = kInvalidSceneHandle;
    int boundsQueries = 0;
    std::function<void()> onVisible;
    std::function<void()> onInvisible;

private:
    std::string m_Name;
    int m_Layer;
    bool* m_Destroyed;
};

inline IndexList EmptyIndexList()
{
    return IndexList(nullptr, 0, 0);
}

// Runs one camera's end of culling with the given visible dynamic nodes.
inline void CullDynamic(RendererNodeScene& scene, std::vector<int32_t> visible)
{
    IndexList dynamicList(visible.data(), static_cast<int32_t>(visible.size()), static_cast<int32_t>(visible.size()));
    scene.OnCullingFinished(EmptyIndexList(), dynamicList);
}
