// Runs network managers' frames until a check holds: the peers' threads carry what was sent, and on a loaded
// machine a few frames may pass before it lands.
#pragma once

#include "Runtime/Network/NetworkManager.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

inline void RunNetworkFrames(const std::vector<NetworkManager*>& managers, const std::function<bool()>& done,
                             std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        for (NetworkManager* manager : managers)
            manager->Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
