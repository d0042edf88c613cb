#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

namespace {
class ShadowMapCacheTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateTemporaryRenderTexturePool();
        m_Pool = GetTemporaryRenderTexturePool();
        m_Cache = ShadowMapCache::Create();
    }
    void TearDown() override
    {
        ShadowMapCache::Destroy(m_Cache);
        DestroyTemporaryRenderTexturePool();
        CameraTest::TearDown();
    }

    RenderTexture* GetShadowMap() { return m_Pool->Get(256, 256, 0, kRTFormatARGB32, 0, 0, 1); }
    static ShadowMapCacheEntry MakeEntry(RenderTexture* map, float marker)
    {
        ShadowMapCacheEntry entry;
        entry.shadowMap = map;
        entry.worldToShadow[0].m_Data[0] = marker;
        entry.cascadeSplitDistances[4] = marker;
        entry.cascadeCount = 1;
        return entry;
    }
    // Textures still lent out survive dropping the unused ones.
    int LentCount()
    {
        m_Pool->ReleaseUnused(0);
        return m_Pool->GetPooledCount();
    }

    TemporaryRenderTexturePool* m_Pool = nullptr;
    ShadowMapCache* m_Cache = nullptr;
};

TEST_F(ShadowMapCacheTest, FindsOnlyStoredLightsAndKeepsTheFirstStore)
{
    EXPECT_EQ(ShadowMapCache::Find(m_Cache, 7), nullptr) << "empty cache";

    RenderTexture* first = GetShadowMap();
    RenderTexture* second = GetShadowMap();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ShadowMapCache::Store(m_Cache, MakeEntry(first, 1.0f), 7);
    ShadowMapCache::Store(m_Cache, MakeEntry(second, 2.0f), 7);

    EXPECT_EQ(ShadowMapCache::Find(m_Cache, 8), nullptr) << "never stored";
    const ShadowMapCacheEntry* found = ShadowMapCache::Find(m_Cache, 7);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->shadowMap, first);
    EXPECT_EQ(found->worldToShadow[0].m_Data[0], 1.0f);
    EXPECT_EQ(found->cascadeSplitDistances[4], 1.0f);
    EXPECT_EQ(m_Cache->GetCount(), 1u);
    m_Pool->Release(second); // the dropped store's map stays with its maker
}

TEST_F(ShadowMapCacheTest, ClearReleasesStoredMapsAndTheCacheStaysUsable)
{
    RenderTexture* a = GetShadowMap();
    RenderTexture* b = GetShadowMap();
    ASSERT_NE(b, nullptr);
    ShadowMapCache::Store(m_Cache, MakeEntry(b, 1.0f), 30);
    ShadowMapCache::Store(m_Cache, MakeEntry(nullptr, 2.0f), 20);
    ShadowMapCache::Store(m_Cache, MakeEntry(a, 3.0f), 10);
    ASSERT_EQ(LentCount(), 2);

    ReportCapture capture;
    ShadowMapCache::Clear(m_Cache);
    EXPECT_EQ(capture.Finish(), "") << "the null map is never handed to the pool";
    EXPECT_EQ(LentCount(), 0) << "both maps were given back";
    EXPECT_EQ(m_Cache->GetCount(), 0u);
    EXPECT_EQ(ShadowMapCache::Find(m_Cache, 10), nullptr);

    RenderTexture* again = GetShadowMap();
    ShadowMapCache::Store(m_Cache, MakeEntry(again, 4.0f), 10);
    ASSERT_NE(ShadowMapCache::Find(m_Cache, 10), nullptr);
    EXPECT_EQ(ShadowMapCache::Find(m_Cache, 10)->shadowMap, again);
    ShadowMapCache::Clear(m_Cache);
}

TEST_F(ShadowMapCacheTest, DestroyKeepsMapsLentAndAcceptsNull)
{
    ShadowMapCache::Destroy(nullptr);
    ShadowMapCache* cache = ShadowMapCache::Create();
    RenderTexture* map = GetShadowMap();
    ShadowMapCache::Store(cache, MakeEntry(map, 1.0f), 1);
    ShadowMapCache::Destroy(cache);
    EXPECT_EQ(LentCount(), 1);
    m_Pool->Release(map);
}

TEST_F(ShadowMapCacheTest, CameraClearsItsCacheWhenARenderingEnds)
{
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    ShadowMapCache* cache = camera->GetShadowMapCache();
    ASSERT_NE(cache, nullptr);
    ShadowMapCache::Store(cache, MakeEntry(GetShadowMap(), 1.0f), 5);

    GetCameraRenderList().RenderOffscreenCameras();
    EXPECT_EQ(cache->GetCount(), 0u);
    EXPECT_EQ(LentCount(), 0);
}
} // namespace
