#include "Runtime/Renderers/Billboards/BillboardAsset.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

void BillboardData::Release() const
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

BillboardAsset::BillboardAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Data(new BillboardData)
{
    m_Users.previous = m_Users.next = &m_Users;
}

BillboardAsset::~BillboardAsset()
{
    while (m_Users.next != &m_Users)
        m_Users.next->Unlink();
    if (m_Data)
        m_Data->Release();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(BillboardAsset)

void BillboardAsset::RegisterClass()
{
    RegisterDerivedClass<BillboardAsset, NamedObject>("BillboardAsset", false);
}

void BillboardAsset::UnshareData()
{
    if (!m_Data) {
        m_Data = new BillboardData;
        return;
    }
    if (m_Data->refCount.load(std::memory_order_acquire) == 1)
        return;
    auto* copy = new BillboardData;
    copy->label = m_Data->label;
    copy->width = m_Data->width;
    copy->height = m_Data->height;
    copy->bottom = m_Data->bottom;
    copy->imageTexCoords = m_Data->imageTexCoords;
    copy->vertices = m_Data->vertices;
    copy->indices = m_Data->indices;
    m_Data->Release();
    m_Data = copy;
}

BillboardData& BillboardAsset::GetWritableData()
{
    UnshareData();
    return *m_Data;
}

void BillboardAsset::Reset()
{
    NamedObject::Reset();
    BillboardData& data = GetWritableData();
    data.width = data.height = data.bottom = 0.0f;
    data.imageTexCoords.clear();
    data.vertices.clear();
    data.indices.clear();
}

void BillboardAsset::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    NotifyUsers(kOnDidModifyBillboardBounds);
}

void BillboardAsset::PrepareForDeletion()
{
    NamedObject::PrepareForDeletion();
    NotifyUsers(kOnDidDeleteBillboard);
    while (m_Users.next != &m_Users)
        m_Users.next->Unlink();
    // The block lives on while draws in flight hold it; an empty one takes its place.
    m_Data->Release();
    m_Data = new BillboardData;
}

void BillboardAsset::NotifyUsers(const ComponentMessage& message)
{
    MessageData data = MessageData::ForObject(kClassID, this);
    // A user may leave the list from its handler: the next link is taken first.
    for (OwnedListNode<Object>* node = m_Users.next; node != &m_Users;) {
        OwnedListNode<Object>* next = node->next;
        if (Object* user = node->owner; user && IsDerivedFrom(*user, Component::kClassID))
            SendMessageToComponent(static_cast<Component&>(*user), message, data);
        node = next;
    }
}

void BillboardAsset::AddUser(OwnedListNode<Object>& link)
{
    link.Unlink();
    link.InsertBefore(*m_Users.next);
}

void BillboardAsset::SetWidth(float value)
{
    if (value == m_Data->width)
        return;
    GetWritableData().width = value;
    NotifyUsers(kOnDidModifyBillboardBounds);
}

void BillboardAsset::SetHeight(float value)
{
    if (value == m_Data->height)
        return;
    GetWritableData().height = value;
    NotifyUsers(kOnDidModifyBillboardBounds);
}

void BillboardAsset::SetBottom(float value)
{
    if (value == m_Data->bottom)
        return;
    GetWritableData().bottom = value;
    NotifyUsers(kOnDidModifyBillboardBounds);
}

AABB BillboardAsset::GetBounds() const
{
    const BillboardData& data = *m_Data;
    return AABB(Vector3f(0.0f, data.bottom + data.height / 2, 0.0f),
                Vector3f(data.width / 2, data.height / 2, data.width / 2));
}

void BillboardAsset::ApplyRotatedFlags(const dynamic_array<bool>& rotated)
{
    dynamic_array<Vector4f>& coords = m_Data->imageTexCoords;
    const size_t count = std::min(coords.size(), rotated.size());
    for (size_t i = 0; i < count; ++i)
        if (rotated[i]) {
            coords[i].z = -coords[i].z;
            coords[i].w = -coords[i].w;
        }
}
