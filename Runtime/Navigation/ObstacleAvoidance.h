#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

struct ObstacleAvoidanceParams;
struct ObstacleBox;
struct ObstacleCapsule;

// Chooses one agent's planned velocity: its neighbours as moving circles, its walls as segments and nearby obstacles
// as edges and corner circles; candidate velocities around the desired one are scored by how far they stray from
// the desired and current velocities and how soon they collide. Fixed arrays: it lives on the job's stack and
// allocates nothing. Only x and z count.
class ObstacleAvoidanceQuery
{
public:
    static constexpr int kMaxCircles = 104;
    static constexpr int kMaxWalls = 104;
    static constexpr int kMaxEdges = 104;

    struct Circle
    {
        Vector3f position;
        Vector3f velocity;
        // The agent's radius plus the circle's.
        float rad;
        float weight;
    };
    struct Wall
    {
        Vector3f start;
        Vector3f end;
        float weight;
        // The agent is within 0.05 of it.
        bool touch;
    };
    struct Edge
    {
        Vector3f start;
        Vector3f end;
        Vector3f velocity;
        Vector3f midpoint;
        Vector3f direction;
        float halfLength;
        float rad;
        float weight;
    };

    // The candidate and how many were scored.
    struct Result
    {
        Vector3f velocity;
        int samples;
    };

    void Reset();
    void Begin(const Vector3f& position, float radius, float height);
    void AddCircle(const Vector3f& position, float radius, float weight, const Vector3f& velocity);
    void AddWall(const Vector3f& start, const Vector3f& end);
    void AddCapsuleObstacle(const ObstacleCapsule& capsule, const Vector3f& velocity);
    // The box's eight corners (OrientedBoxCorners).
    void AddBoxObstacle(const Vector3f corners[8], const Vector3f& velocity);

    Result SampleVelocityAdaptive(const Vector3f& vel, const Vector3f& dvel, float maxSpeed, float horizon,
                                  const ObstacleAvoidanceParams& params);

    int GetCircleCount() const { return m_CircleCount; }
    int GetWallCount() const { return m_WallCount; }
    int GetEdgeCount() const { return m_EdgeCount; }
    const Circle& GetCircle(int index) const { return m_Circles[index]; }
    const Wall& GetWall(int index) const { return m_Walls[index]; }
    const Edge& GetEdge(int index) const { return m_Edges[index]; }

    // The penalty of one candidate; the sampling must have started (SampleVelocityAdaptive starts it).
    float ScoreCandidate(const Vector3f& v, const Vector3f& vel, const Vector3f& dvel, float* timeToContact) const;

private:
    void AddEdge(const Vector3f& start, const Vector3f& end, float rad, const Vector3f& velocity);
    void StartSampling(float maxSpeed, float horizon, const ObstacleAvoidanceParams& params);

    Circle m_Circles[kMaxCircles];
    Wall m_Walls[kMaxWalls];
    Edge m_Edges[kMaxEdges];
    float m_VelBias = 0.0f;
    float m_WeightDesVel = 0.0f;
    float m_WeightCurVel = 0.0f;
    float m_WeightToi = 0.0f;
    Vector3f m_Position;
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    float m_Horizon = 0.0f;
    float m_InvHorizon = 0.0f;
    float m_InvMaxSpeed = 0.0f;
    int m_CircleCount = 0;
    int m_WallCount = 0;
    int m_EdgeCount = 0;
};
