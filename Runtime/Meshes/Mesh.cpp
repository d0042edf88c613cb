#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

void SharedMeshBlock::Release()
{
    if (SharedGfxData::Release()) {
        this->~SharedMeshBlock();
        FreeWithLabel(this, kMemVertexData);
    }
}

const char* GetPrimitiveTypeName(int topology)
{
    static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};
    return topology >= 0 && topology <= kPrimitivePoints ? kNames[topology] : "Unknown type";
}

MeshGeometryData::MeshGeometryData(int label) : bindPoses(label), skin(label), skin2(label), skin1(label)
{
}

MeshGeometryData::MeshGeometryData(const MeshGeometryData& source)
    : SharedMeshBlock(), vertexData(source.vertexData, source.vertexData.GetChannelMask()),
      indexBuffer(source.indexBuffer), subMeshes(source.subMeshes), bindPoses(source.bindPoses), skin(source.skin),
      skin2(source.skin2), skin1(source.skin1)
{
}

namespace {
template <typename... Args> MeshGeometryData* NewGeometry(Args&&... args)
{
    void* memory = AllocateWithLabel(sizeof(MeshGeometryData), kMemVertexData, 16, "", __LINE__);
    return memory ? new (memory) MeshGeometryData(std::forward<Args>(args)...) : nullptr;
}
} // namespace

MeshGeometryData* MeshGeometryData::Create(int label)
{
    return NewGeometry(label);
}

MeshGeometryData* MeshGeometryData::CreateCopy(const MeshGeometryData& source)
{
    MeshGeometryData* copy = NewGeometry(source);
    // A copy that could not take the vertex block would lose the vertices: it is no copy.
    if (copy && source.vertexData.GetDataPtr() && !copy->vertexData.GetDataPtr() &&
        copy->vertexData.GetVertexCount() != 0) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

// The collision cache. Without a physics module nothing is built or released.

namespace {
PhysicsMeshHandle CreateCollisionMesh(Mesh& mesh, bool convex)
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (!physics)
        return 0;
    Matrix4x4f identity;
    identity.SetIdentity();
    return physics->CreateCollisionMesh(&mesh, convex, identity, 0);
}
} // namespace

PhysicsMeshHandle CollisionMeshCache::GetTriangleMesh(Mesh& mesh)
{
    if (m_TriangleMesh == 0)
        m_TriangleMesh = CreateCollisionMesh(mesh, false);
    return m_TriangleMesh;
}

PhysicsMeshHandle CollisionMeshCache::GetConvexMesh(Mesh& mesh)
{
    if (m_ConvexMesh == 0)
        m_ConvexMesh = CreateCollisionMesh(mesh, true);
    return m_ConvexMesh;
}

void CollisionMeshCache::Prebuild(Mesh& mesh)
{
    const int32_t usage = mesh.GetMeshUsageFlags();
    if ((usage & kMeshUsageBuildTriangle) && m_TriangleMesh == 0)
        GetTriangleMesh(mesh);
    if ((usage & kMeshUsageBuildConvex) && m_ConvexMesh == 0)
        GetConvexMesh(mesh);
}

void CollisionMeshCache::MarkStale()
{
    if (m_TriangleMesh != 0 || m_ConvexMesh != 0)
        m_Stale = true;
}

void CollisionMeshCache::Release()
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (physics && m_TriangleMesh != 0)
        physics->ReleasePhysicsObject(m_TriangleMesh);
    if (physics && m_ConvexMesh != 0)
        physics->ReleasePhysicsObject(m_ConvexMesh);
    m_TriangleMesh = 0;
    m_ConvexMesh = 0;
}

// The mesh.

namespace {
int NextMeshBatchKey()
{
    static std::atomic<uint32_t> s_Counter{0};
    return static_cast<int>((s_Counter.fetch_add(1, std::memory_order_relaxed) + 1) & 0xFFFFFFu);
}
} // namespace

Mesh::Mesh(int label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Shapes(), m_BoneNameHashes(label), m_CachedBonesAABB(label)
{
    m_ObjectUsers.previous = m_ObjectUsers.next = &m_ObjectUsers;
    m_BoundsListeners.previous = m_BoundsListeners.next = &m_BoundsListeners;
    m_SharedData = MeshGeometryData::Create(label);
    m_SharedData->subMeshes.emplace_back();
    m_DeviceBuffers = MeshDeviceBuffers::Create();
    m_BatchKey = NextMeshBatchKey();
}

Mesh::~Mesh()
{
    // Links of users and listeners must not point into a freed mesh.
    while (m_ObjectUsers.next != &m_ObjectUsers)
        m_ObjectUsers.next->Unlink();
    while (m_BoundsListeners.next != &m_BoundsListeners)
        m_BoundsListeners.next->Unlink();
    m_CollisionMesh.Release();
    ReleaseSkinBuffers();
    if (m_DeviceBuffers)
        m_DeviceBuffers->Release();
    if (m_SharedData)
        m_SharedData->Release();
}

void Mesh::RegisterClass()
{
    RegisterDerivedClass<Mesh, NamedObject>("Mesh", false);
}

void Mesh::PrepareForDeletion()
{
    NotifyObjectUsers(kOnDidModifyMeshDelete);
    while (m_ObjectUsers.next != &m_ObjectUsers)
        m_ObjectUsers.next->Unlink();
    // A listener may unlink itself from its call, so each is unlinked before it is told.
    while (m_BoundsListeners.next != &m_BoundsListeners) {
        OwnedListNode<MeshBoundsListener>* node = m_BoundsListeners.next;
        node->Unlink();
        node->owner->OnMeshDeleted(*this);
    }
    m_CollisionMesh.Release();
    ClearSkinCaches();
    ReleaseSkinBuffers();
    // Queued draws keep their own reference; the mesh's block gives up its buffers.
    UnshareDeviceBuffers();
    m_DeviceBuffers->ReleaseAll();
    m_ChangeFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
    // The object stays alive until destroyed, so it keeps an empty block of its own.
    if (m_SharedData)
        m_SharedData->Release();
    m_SharedData = MeshGeometryData::Create(GetMemoryLabel());
    m_MeshHandle = 0;
}

void Mesh::AwakeAfterLoadInBackground()
{
    m_CollisionMesh.Prebuild(*this);
}

bool Mesh::UnshareMeshData()
{
    if (m_SharedData->GetRefCount() == 1)
        return true;
    MeshGeometryData* copy = MeshGeometryData::CreateCopy(*m_SharedData);
    if (!copy) {
        ReportMessage(FormatString("Mesh '%s' was not changed: its shared data could not be copied", GetName()).c_str(),
                      0, "", __LINE__, kReportError, GetInstanceID());
        return false;
    }
    m_SharedData->Release();
    m_SharedData = copy;
    return true;
}

void Mesh::UnshareMeshDataForRead()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    // Fields the stream lacks keep their values, so the read starts from a copy; when none can be made it fills an
    // empty block of its own rather than the one others still read.
    MeshGeometryData* copy = MeshGeometryData::CreateCopy(*m_SharedData);
    if (!copy)
        copy = MeshGeometryData::Create(GetMemoryLabel());
    m_SharedData->Release();
    m_SharedData = copy;
}

MeshGeometryData* Mesh::AcquireSharedData()
{
    m_SharedData->AddRef();
    return m_SharedData;
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_ChangeFlags |= kMeshVerticesDirty;
    if (indicesChanged)
        m_ChangeFlags |= kMeshIndicesDirty;
    if ((channelMask & (1u << kShaderChannelVertex)) || indicesChanged) {
        m_CollisionMesh.MarkStale();
        m_CachedBonesAABB.clear_dealloc();
    }
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::NotifyObjectUsers(const ComponentMessage& message)
{
    MessageData data = MessageData::ForObject(kClassID, this);
    // A user may leave the list from its handler; the next link is taken before the call.
    for (OwnedListNode<Object>* node = m_ObjectUsers.next; node != &m_ObjectUsers;) {
        OwnedListNode<Object>* next = node->next;
        Object* user = node->owner;
        if (user && IsDerivedFrom(*user, Component::kClassID))
            SendMessageToComponent(static_cast<Component&>(*user), message, data);
        node = next;
    }
}

void Mesh::NotifyBoundsChanged()
{
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    for (OwnedListNode<MeshBoundsListener>* node = m_BoundsListeners.next; node != &m_BoundsListeners;) {
        OwnedListNode<MeshBoundsListener>* next = node->next;
        node->owner->OnMeshBoundsChanged(*this);
        node = next;
    }
}

void Mesh::SetSkinningFence(const JobTicket& fence)
{
    if (fence.IsEmpty())
        return;
    // Finished jobs leave the list, so it holds at most the jobs of the renderers skinning this mesh now.
    m_SkinningFences.erase(std::remove_if(m_SkinningFences.begin(), m_SkinningFences.end(),
                                          [](const JobTicket& ticket) { return IsJobTicketDone(ticket); }),
                           m_SkinningFences.end());
    m_SkinningFences.push_back(fence);
}

void Mesh::ClearSkinCaches()
{
    // Skinning jobs may still read the derived skins.
    for (JobTicket& fence : m_SkinningFences)
        WaitForJobTicket(fence);
    m_SkinningFences.clear_dealloc();
    m_CachedBonesAABB.clear_dealloc();
    m_SharedData->skin2.clear_dealloc();
    m_SharedData->skin1.clear_dealloc();
    m_MaxBoneIndex = -1;
}

int Mesh::GetBlendShapeChannelIndex(const char* name) const
{
    return m_Shapes.GetChannelIndex(name);
}

void Mesh::AddObjectUser(OwnedListNode<Object>& node)
{
    node.InsertBefore(m_ObjectUsers);
}

void Mesh::AddBoundsListener(MeshBoundsListener& listener)
{
    listener.boundsNode.InsertBefore(m_BoundsListeners);
}

void RegisterMeshClassCallbacks()
{
    RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr);
}
