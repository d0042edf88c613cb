#include "Runtime/Terrain/Wind/WindZone.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>

namespace {
WindZoneList* g_WindZoneList = nullptr;

void CreateWindZoneListAtStartup(void*)
{
    WindZoneList::Initialize();
}

void DestroyWindZoneListAtShutdown(void*)
{
    WindZoneList::Cleanup();
}

StartupRegistrar g_WindZoneListRegistrar(CreateWindZoneListAtStartup, DestroyWindZoneListAtShutdown, 0);

// A zero vector stays zero: a spherical zone at the sample point has no direction to divide out.
inline Vector3f DivideByLength(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

const Transform* ZoneTransform(const WindZone& zone)
{
    const GameObject* gameObject = zone.GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}

// 1 - squared distance / radius squared; NaN for a radius of 0 at distance 0 or a NaN radius, which no test of
// "greater than 0" passes.
float SphericalFalloff(const WindZone& zone, const Vector3f& position, const AABB& bounds)
{
    return 1.0f - SqrDistancePointAABB(position, bounds) / (zone.m_Radius * zone.m_Radius);
}
} // namespace

Vector3f WindSamplePoint(const AABB& bounds)
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    return Vector3f(c.x, ((c.y + e.y) - (c.y - e.y)) * 0.25f + c.y, c.z);
}

namespace {
// What a force query computes once for every zone: the sample point and the parts of the pulse's phase that do not
// depend on the zone (the sums keep their order, so the phase rounds as the whole expression would).
struct WindQuery
{
    const AABB& bounds;
    Vector3f point;
    float timePi;
    float centreX;
    float centreZ;

    WindQuery(const AABB& box, float time)
        : bounds(box), point(WindSamplePoint(box)), timePi(time * kPi), centreX(box.m_Center.x * 0.1f),
          centreZ(box.m_Center.z * 0.1f)
    {
    }
};

// One zone's force; inlined into the list's walk, where it was most of the query's time.
inline __attribute__((always_inline)) Vector4f ZoneForce(const WindZone& zone, const WindQuery& query)
{
    const Transform* transform = ZoneTransform(zone);
    if (!transform)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // A sphere out of reach is settled before the pulse's three cosines.
    Vector3f position;
    float f = 1.0f;
    if (zone.m_Mode != WindZone::kDirectional) {
        position = transform->GetPosition();
        f = SphericalFalloff(zone, position, query.bounds);
        if (!(f > 0.0f))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const float phase = zone.m_WindPulseFrequency * query.timePi + query.centreX + query.centreZ;
    const float cosines = static_cast<float>(std::cos(phase)) + static_cast<float>(std::cos(0.375f * phase)) +
                          static_cast<float>(std::cos(0.05f * phase));
    const float pulse = 1.0f + zone.m_WindPulseMagnitude * (cosines * 0.333f);
    if (zone.m_Mode == WindZone::kDirectional) {
        const Vector3f d = DivideByLength(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
        const Vector3f force = d * zone.m_WindMain * pulse;
        return Vector4f(force.x, force.y, force.z, zone.m_WindTurbulence * pulse);
    }
    const Vector3f force = DivideByLength(query.point - position) * zone.m_WindMain * (f * pulse);
    return Vector4f(force.x, force.y, force.z, zone.m_WindTurbulence * (f * pulse));
}
} // namespace

// ---- The list ----

WindZoneList::WindZoneList()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

WindZoneList::~WindZoneList()
{
    // Zones that outlive the list keep unlinked nodes, never links into freed memory.
    while (m_Head.next != &m_Head)
        m_Head.next->Unlink();
    m_Head.previous = nullptr;
    m_Head.next = nullptr;
}

WindZoneList* WindZoneList::Get()
{
    return g_WindZoneList;
}

void WindZoneList::Initialize()
{
    if (!g_WindZoneList)
        g_WindZoneList = NewWithLabel<WindZoneList>(kMemTerrain);
}

void WindZoneList::Cleanup()
{
    DeleteWithLabel(g_WindZoneList, kMemTerrain);
    g_WindZoneList = nullptr;
}

void WindZoneList::Add(WindZone& zone, BehaviourListNode& node)
{
    node.owner = &zone;
    node.InsertBefore(m_Head);
}

Vector4f WindZoneList::ComputeWindForce(const AABB& bounds) const
{
    const TimeManager* time = GetTimeManagerObject();
    return ComputeWindForce(bounds, time ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f);
}

Vector4f WindZoneList::ComputeWindForce(const AABB& bounds, float time) const
{
    const WindQuery query(bounds, time);
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    for (const BehaviourListNode* node = m_Head.next; node != &m_Head; node = node->next) {
        const Vector4f force = ZoneForce(*static_cast<const WindZone*>(node->owner), query);
        x += force.x;
        y += force.y;
        z += force.z;
        w += force.w;
    }
    return Vector4f(x, y, z, w);
}

Vector3f WindZoneList::SumSpeedTreeWind(int32_t mode, const AABB& bounds) const
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    ForEach([&](const WindZone& zone) {
        Vector3f direction;
        float strength = 0.0f;
        if (zone.m_Mode == mode && zone.ComputeSpeedTreeWind(bounds, direction, strength))
            sum += direction * strength;
        return true;
    });
    return sum;
}

int32_t WindZoneList::GetCount() const
{
    int32_t count = 0;
    for (const BehaviourListNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

// ---- The component ----

WindZone::WindZone(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this)
{
    Reset();
}

WindZone::~WindZone()
{
    m_Node.Unlink();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(WindZone)

void WindZone::RegisterClass()
{
    RegisterDerivedClass<WindZone, Behaviour>("WindZone", false);
}

void RegisterWindZoneClassCallbacks()
{
    RegisterClassCallbacks(WindZone::kClassID, &WindZone::RegisterClass, nullptr, nullptr, nullptr);
}

void WindZone::Reset()
{
    Behaviour::Reset();
    m_Mode = kDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

void WindZone::AddToManager()
{
    if (WindZoneList* list = WindZoneList::Get())
        list->Add(*this, m_Node);
}

void WindZone::RemoveFromManager()
{
    m_Node.Unlink();
}

Vector4f WindZone::ComputeWindForce(const AABB& bounds, float time) const
{
    return ZoneForce(*this, WindQuery(bounds, time));
}

bool WindZone::ComputeSpeedTreeWind(const AABB& bounds, Vector3f& outDirection, float& outStrength) const
{
    const Transform* transform = ZoneTransform(*this);
    if (!transform)
        return false;
    if (m_Mode == kDirectional) {
        outDirection = DivideByLength(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
        outStrength = m_WindMain;
        return true;
    }
    const Vector3f position = transform->GetPosition();
    if (!(SphericalFalloff(*this, position, bounds) > 0.0f))
        return false;
    outDirection = DivideByLength(WindSamplePoint(bounds) - position);
    outStrength = m_WindMain;
    return true;
}
