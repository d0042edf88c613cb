#pragma once

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Player/TimeManager.h"

#include <string>
#include <vector>

// One report as the log saw it.
struct NavReport
{
    LogType type;
    std::string text;
};

inline std::vector<NavReport>& NavReports()
{
    static std::vector<NavReport> reports;
    return reports;
}

// Game objects with navigation components under the running navigation manager: their message handlers are
// registered, the time manager steps 50 frames a second, and a frame runs both navigation slots.
class NavComponentTest : public PlayerObjectTest
{
protected:
    static constexpr float kFrameTime = 0.02f;

    void RegisterMoreClassCallbacks() override { RegisterNavigationClassCallbacks(); }

    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        CreateMessageHandler();
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeClass();
        FinishMessageRegistration();
        CreateNavMeshManager();
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        m_Time->SetCaptureFramerate(50);
        NavReports().clear();
        EngineEventCallbacks::Get().logMessage.Register(&Record);
    }

    void TearDown() override
    {
        EngineEventCallbacks::Get().logMessage.Unregister(&Record);
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        DeleteAllObjects();
        DestroyNavMeshManager();
        DestroyMessageHandler();
        PlayerObjectTest::TearDown();
    }

    static void Record(const EngineString& message, const EngineString&, LogType type, bool)
    {
        NavReports().push_back({type, message.c_str()});
    }

    static int CountReports(LogType type, const std::string& text)
    {
        int count = 0;
        for (const NavReport& report : NavReports())
            count += report.type == type && report.text == text ? 1 : 0;
        return count;
    }

    static NavMeshManager& Manager() { return *GetNavMeshManager(); }

    // Navigation data baked from the squares (unit squares of the test parameters by default).
    NavMeshData& MakeData(const std::vector<NavMeshBakePolygon>& polygons)
    {
        NavMeshData* data = Produce<NavMeshData>();
        data->SetNavMeshParams(TestNavParams());
        for (dynamic_array<uint8_t>& blob : BakeTiles(polygons)) {
            NavMeshTileData tile;
            tile.m_MeshData = blob;
            data->GetNavMeshTiles().push_back(tile);
        }
        return *data;
    }

    // A floor of n x m unit squares from the origin, loaded.
    void LoadFloor(int n = 8, int m = 4) { ASSERT_NE(Manager().LoadData(MakeData(SquareGrid(0, 0, n, m))), 0); }

    NavMeshAgent& MakeAgent(const Vector3f& position, const char* name = "Agent")
    {
        GameObject& gameObject = MakePlacedGameObject(name, position, "NavMeshAgent");
        return *FindComponentOf<NavMeshAgent>(gameObject);
    }

    static Transform& TransformOf(Component& component) { return *component.GetGameObject().QueryTransform(); }

    // Both navigation slots of one player-loop frame.
    void RunFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            m_Time->Update();
            Manager().UpdateAgents();
            Manager().UpdateObstaclesAndCarving();
        }
    }

    TimeManager* m_Time = nullptr;
};
