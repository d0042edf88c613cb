#pragma once

#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

// Game objects, components and behaviours through the real transfer modes; references are stored as their
// instance IDs (no file mapping).
class GameObjectTransfer : public GameObjectTest
{
protected:
    void SetUp() override
    {
        CommonStringTable::Create();
        GameObjectTest::SetUp();
    }
    void TearDown() override
    {
        GameObjectTest::TearDown();
        CommonStringTable::Destroy();
    }
};
