#include "Runtime/Foundation/Jobs/JobTicketList.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <new>

struct JobTicketList
{
    unsigned int capacity;
    unsigned int count;
    bool closed;
    JobTicket tickets[1];
};

namespace {
JobTicketList* AllocateJobTicketList(unsigned int capacity)
{
    // Room for one ticket more than the capacity, as the list has always been laid out.
    const size_t size = sizeof(JobTicketList) + sizeof(JobTicket) * capacity;
    void* block = AllocateWithLabel(size, kMemTempJobAlloc, 16, "", __LINE__);
    if (!block)
        return nullptr;
    JobTicketList* list = new (block) JobTicketList{capacity, 0, false, {}};
    for (unsigned int index = 1; index <= capacity; ++index)
        new (&list->tickets[index]) JobTicket();
    return list;
}

void WaitForJobTicketListJob(void* userData)
{
    JobTicketList* list = static_cast<JobTicketList*>(userData);
    for (unsigned int index = 0; index < list->count; ++index)
        WaitForJobTicket(list->tickets[index]);
    FreeWithLabel(list, kMemTempJobAlloc);
}
} // namespace

void BeginJobTicketList(JobTicketListSlot& slot, unsigned int capacity)
{
    if (slot.list)
        CombineJobTicketList(slot);
    WaitForJobTicket(slot.ticket);
    if (capacity == 0)
        return;
    slot.list = AllocateJobTicketList(capacity);
}

void SubmitJobRangeToList(JobTicketListSlot& slot, JobRangeFunction job, void* userData, unsigned int count,
                          const JobTicket& dependency, JobFunction completion, int flags)
{
    JobTicket ticket;
    SubmitJobRangeAfter(ticket, job, userData, count, dependency, completion, flags);
    JobTicketList* list = slot.list;
    if (list && !list->closed && list->count < list->capacity) {
        list->tickets[list->count++] = ticket;
        return;
    }
    ReportMessage("Job ticket list is full or not open; waiting for the job range at once", 0, "", __LINE__,
                  kReportError);
    WaitForJobTicket(ticket);
}

void CombineJobTicketList(JobTicketListSlot& slot, int flags)
{
    JobTicketList* list = slot.list;
    if (!list)
        return;
    slot.list = nullptr;
    list->closed = true;
    if (list->count == 0) {
        FreeWithLabel(list, kMemTempJobAlloc);
        return;
    }
    SubmitJobAfter(slot.ticket, &WaitForJobTicketListJob, list, list->tickets[0], flags);
}
