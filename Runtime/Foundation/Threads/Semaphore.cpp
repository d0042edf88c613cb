#include "Runtime/Foundation/Threads/Semaphore.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cerrno>

Semaphore::Semaphore() : m_Valid(sem_init(&m_Semaphore, 0, 0) == 0)
{
    if (!m_Valid)
        ORBEL_ERROR("Failed to create a semaphore");
}

Semaphore::~Semaphore()
{
    if (m_Valid)
        sem_destroy(&m_Semaphore);
}

void Semaphore::Signal()
{
    if (m_Valid)
        sem_post(&m_Semaphore);
}

void Semaphore::WaitForSignal()
{
    if (!m_Valid)
        return;
    // A signal handler that runs meanwhile ends the wait early; the wait goes on until a real signal.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR) {
    }
}
