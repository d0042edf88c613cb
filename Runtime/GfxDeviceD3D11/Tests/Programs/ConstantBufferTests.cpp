#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"

#include <cstring>

namespace {

class ConstantBuffers : public D3D11Test
{
protected:
    void SetUp() override
    {
        D3D11Test::SetUp();
        ASSERT_NE(CreateDevice(), nullptr);
        m_Set = &m_Device->GetConstantBuffers();
        ClearD3D11CallLog();
    }

    void Update() { m_Set->UpdateBuffers(GetD3D11Context()); }

    ConstantBuffersD3D11* m_Set = nullptr;
};

TEST_F(ConstantBuffers, KeyedByNameAndSize)
{
    const int small = m_Set->FindOrCreate(7, 64);
    const int large = m_Set->FindOrCreate(7, 128);
    EXPECT_NE(small, large);
    EXPECT_EQ(m_Set->FindOrCreate(7, 64), small);
    EXPECT_NE(m_Set->GetBuffer(small), m_Set->GetBuffer(large));
    EXPECT_EQ(CountD3D11Calls("ID3D11Device::CreateBuffer size=64 usage=2 bind=0x4 cpu=0x10000"), 1u);
    EXPECT_EQ(m_Set->GetBuffer(large)->GetDebugName(), "ConstantBuffer-7-128");
    // Keys hold the name in 16 bits and the size above it: larger values would collide.
    EXPECT_EQ(m_Set->FindOrCreate(0x10000, 64), -1);
    EXPECT_EQ(m_Set->FindOrCreate(7, 0x10000), -1);
    EXPECT_EQ(m_Set->GetCount(), 2);
}

TEST_F(ConstantBuffers, SameValueTwiceDirtiesOnceAndSecondUpdateMapsNothing)
{
    const int index = m_Set->FindOrCreate(3, 32);
    ASSERT_EQ(m_Set->SetBinding(3, 1, 0, 32), index);
    Update();
    EXPECT_FALSE(m_Set->IsDirty(index));

    const float value[4] = {1, 2, 3, 4};
    m_Set->SetDataAt(index, 16, value, sizeof(value));
    EXPECT_TRUE(m_Set->IsDirty(index));
    ClearD3D11CallLog();
    Update();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map sub=0 type=4"), 1u);
    EXPECT_EQ(std::memcmp(m_Set->GetBuffer(index)->GetBytes().data() + 16, value, sizeof(value)), 0);

    m_Set->SetData(ConstantBuffersD3D11::MakeKey(3, 32), 16, value, sizeof(value));
    EXPECT_FALSE(m_Set->IsDirty(index));
    ClearD3D11CallLog();
    Update();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 0u);
}

TEST_F(ConstantBuffers, WritesOutsideTheBufferAreIgnored)
{
    const int index = m_Set->FindOrCreate(3, 16);
    m_Set->SetBinding(3, 1, 0, 16);
    Update();
    const float value[4] = {1, 2, 3, 4};
    m_Set->SetDataAt(index, 4, value, sizeof(value));
    m_Set->SetDataAt(index, -4, value, 4);
    m_Set->SetDataAt(index + 1, 0, value, 4);
    m_Set->SetData(ConstantBuffersD3D11::MakeKey(4, 16), 0, value, 4);
    EXPECT_FALSE(m_Set->IsDirty(index));
}

TEST_F(ConstantBuffers, SharedBufferUploadsOnceAndBindsPerStage)
{
    const int index = m_Set->FindOrCreate(5, 64);
    m_Set->SetBinding(5, 1, 2, 64);
    m_Set->SetBinding(5, 2, 0, 64);
    EXPECT_EQ(m_Set->SetBinding(6, 1, 3, 64), -1);
    const int unused = m_Set->FindOrCreate(9, 16);
    Update();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::VSSetConstantBuffers slot=2 count=1"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetConstantBuffers slot=0 count=1"), 1u);
    EXPECT_EQ(GetD3D11Context()->PeekConstantBuffer(0, 2), m_Set->GetBuffer(index));
    EXPECT_EQ(GetD3D11Context()->PeekConstantBuffer(1, 0), m_Set->GetBuffer(index));
    EXPECT_TRUE(m_Set->IsDirty(unused)); // no stage uses it yet

    // Nothing changed: no upload and no bind; after the device state is invalidated, binds again.
    ClearD3D11CallLog();
    Update();
    EXPECT_EQ(GetD3D11CallLog().size(), 0u);
    m_Device->InvalidateState();
    ClearD3D11CallLog();
    Update();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::Map"), 0u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::VSSetConstantBuffers"), 1u);
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetConstantBuffers"), 1u);

    m_Set->ResetBinds(1);
    EXPECT_EQ(m_Set->GetBindSlot(index, 1), -1);
    EXPECT_EQ(m_Set->GetBindSlot(index, 2), 0);
}

TEST_F(ConstantBuffers, FailedMapIsLoggedAndNotRetried)
{
    const int index = m_Set->FindOrCreate(5, 64);
    m_Set->SetBinding(5, 2, 1, 64);
    FailD3D11Call("ID3D11DeviceContext::Map", E_OUTOFMEMORY);
    ReportCapture capture;
    Update();
    char expected[128];
    std::snprintf(expected, sizeof(expected), "d3d11: failed to lock constant buffer %p of size %i [0x%X].\n",
                  static_cast<void*>(m_Set->GetBuffer(index)), 64, unsigned(E_OUTOFMEMORY));
    EXPECT_TRUE(capture.Contains(expected)) << capture.Finish();
    EXPECT_FALSE(m_Set->IsDirty(index));
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::PSSetConstantBuffers slot=1"), 1u);
}

TEST_F(ConstantBuffers, FailedCreationKeepsTheEntryAndFailsEachUpload)
{
    FailD3D11Call("ID3D11Device::CreateBuffer", E_OUTOFMEMORY);
    const int index = m_Set->FindOrCreate(5, 64);
    ASSERT_GE(index, 0);
    EXPECT_EQ(m_Set->GetBuffer(index), nullptr);
    m_Set->SetBinding(5, 1, 0, 64);
    ReportCapture capture;
    Update();
    EXPECT_TRUE(capture.Contains("d3d11: failed to lock constant buffer")) << capture.Finish();
    EXPECT_EQ(CountD3D11Calls("ID3D11DeviceContext::VSSetConstantBuffers"), 0u);
}

TEST_F(ConstantBuffers, DeviceIndexGoesByPropertyName)
{
    EXPECT_EQ(m_Device->GetConstantBufferIndex("PerDraw", 64), -1); // no name table yet
    InitializeFastPropertyNames();
    const int first = m_Device->GetConstantBufferIndex("PerDraw", 64);
    EXPECT_GE(first, 0);
    EXPECT_EQ(m_Device->GetConstantBufferIndex("PerDraw", 64), first);
    EXPECT_NE(m_Device->GetConstantBufferIndex("PerFrame", 64), first);
    CleanupFastPropertyNames();
}

} // namespace
