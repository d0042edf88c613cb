#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/MainThreadWorkQueue.h"

namespace {
class PostedCall final : public MainThreadWorkItem
{
public:
    PostedCall(MainThreadCallQueue::Function function, void* argument) : m_Function(function), m_Argument(argument) {}
    void Run() override { m_Function(m_Argument); }

private:
    MainThreadCallQueue::Function m_Function;
    void* m_Argument;
};
} // namespace

bool MainThreadCallQueue::Post(Function function, void* argument)
{
    if (!function)
        return false;
    MainThreadWorkQueue* queue = GetMainThreadWorkQueue();
    if (!queue)
        return false;
    PostedCall* call = NewWithLabel<PostedCall>(kMemMessageLoop, function, argument);
    return call && queue->Enqueue(call);
}

void MainThreadCallQueue::Process()
{
    if (MainThreadWorkQueue* queue = GetMainThreadWorkQueue())
        queue->Drain();
}

void MainThreadCallQueue::Shutdown()
{
    Process();
}
