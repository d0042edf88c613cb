#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"

// Collects the tickets of several job ranges and turns them into one ticket.

struct JobTicketList;

// Holds an open ticket list until it is combined, then the one ticket that stands for all of it.
struct JobTicketListSlot
{
    JobTicketList* list = nullptr;
    JobTicket ticket;
};

// Waits for the slot's earlier work, then (capacity above 0) opens a list for capacity tickets.
void BeginJobTicketList(JobTicketListSlot& slot, unsigned int capacity);
// SubmitJobRangeAfter into a fresh ticket that joins the list. Past the capacity the range is reported and
// waited for at once, so that its work is never lost.
void SubmitJobRangeToList(JobTicketListSlot& slot, JobRangeFunction job, void* userData, unsigned int count,
                          const JobTicket& dependency, JobFunction completion, int flags = kJobQueued);
// Closes the list: the slot's ticket then completes once every ticket of the list has.
void CombineJobTicketList(JobTicketListSlot& slot, int flags = kJobQueued);
