#pragma once

#include <semaphore.h>

// Counting semaphore of the engine: starts at 0; every Signal lets one WaitForSignal through.
class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    // Blocks without time-out until a signal is available, then consumes it.
    void WaitForSignal();

private:
    sem_t m_Semaphore;
    bool m_Valid;
};
