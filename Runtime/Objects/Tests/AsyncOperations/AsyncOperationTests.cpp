#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_Calls;

class CountedOperation : public AsyncOperation
{
public:
    explicit CountedOperation(int* destroyed) : m_Destroyed(destroyed) {}
    ~CountedOperation() override { ++*m_Destroyed; }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }

private:
    int* m_Destroyed;
};

void RecordCompletion(Object* owner, void* userData)
{
    g_Calls.push_back("complete " + std::to_string(owner ? owner->GetInstanceID() : 0) + " " +
                      static_cast<const char*>(userData));
}

void RecordRelease(void* userData)
{
    g_Calls.push_back(std::string("release ") + static_cast<const char*>(userData));
}

class AsyncOperations : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        g_Calls.clear();
        m_Operation = new CountedOperation(&m_Destroyed);
        m_Owner = Produce<TestPreloadData>();
        ASSERT_NE(m_Owner, nullptr);
        m_Operation->SetCompletionCallback(&RecordCompletion, m_Owner, const_cast<char*>("coroutine"), &RecordRelease);
    }
    void TearDown() override
    {
        if (m_Destroyed == 0)
            m_Operation->Release();
        ObjectModelTest::TearDown();
    }

    std::string OwnerCompletion() const
    {
        return "complete " + std::to_string(m_Owner->GetInstanceID()) + " coroutine";
    }

    int m_Destroyed = 0;
    CountedOperation* m_Operation = nullptr;
    Object* m_Owner = nullptr;
};
} // namespace

TEST_F(AsyncOperations, LastReleaseDestroysOnce)
{
    m_Operation->Retain();
    EXPECT_EQ(m_Operation->GetRefCount(), 2);
    m_Operation->Release();
    EXPECT_EQ(m_Destroyed, 0);
    m_Operation->Release();
    EXPECT_EQ(m_Destroyed, 1);
}

TEST_F(AsyncOperations, CompletionRunsOnceThenRelease)
{
    std::string expected = OwnerCompletion();
    m_Operation->InvokeCompletionCallback();
    m_Operation->InvokeCompletionCallback();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{expected, "release coroutine"}));
    EXPECT_FALSE(m_Operation->HasCompletionCallback());
}

TEST_F(AsyncOperations, DestroyedOwnerSkipsCompletionButReleases)
{
    DeleteObject(m_Owner);
    m_Owner = nullptr;
    m_Operation->InvokeCompletionCallback();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"release coroutine"}));
}

TEST_F(AsyncOperations, CompletionWithoutOwnerRuns)
{
    m_Operation->SetCompletionCallback(&RecordCompletion, nullptr, const_cast<char*>("request"), nullptr);
    m_Operation->InvokeCompletionCallback();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"complete 0 request"}));
}

TEST_F(AsyncOperations, CancelRunsOnlyRelease)
{
    m_Operation->CancelCompletionCallback();
    m_Operation->CancelCompletionCallback();
    m_Operation->InvokeCompletionCallback();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"release coroutine"}));
}

TEST_F(AsyncOperations, ClearingWithNullsCallsNothing)
{
    m_Operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(m_Operation->HasCompletionCallback());
    m_Operation->InvokeCompletionCallback();
    m_Operation->CancelCompletionCallback();
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(AsyncOperations, BaseIgnoresPriorityAndActivationSettings)
{
    m_Operation->SetPriority(7);
    m_Operation->SetAllowSceneActivation(false);
    EXPECT_EQ(m_Operation->GetPriority(), 0);
    EXPECT_TRUE(m_Operation->GetAllowSceneActivation());
}
