#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {
struct PostedCall
{
    MainThreadCallQueue::Function function;
    void* argument;
};

std::mutex g_Lock;
std::vector<PostedCall> g_Posted;
} // namespace

void MainThreadCallQueue::Post(Function function, void* argument)
{
    if (!function)
        return;
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Posted.push_back({function, argument});
}

void MainThreadCallQueue::Process()
{
    std::vector<PostedCall> calls;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        calls.swap(g_Posted);
    }
    for (const PostedCall& call : calls)
        call.function(call.argument);
}

void MainThreadCallQueue::Shutdown()
{
    Process();
    std::lock_guard<std::mutex> lock(g_Lock);
    std::vector<PostedCall>().swap(g_Posted);
}
