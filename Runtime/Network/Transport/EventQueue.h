#pragma once

#include <atomic>
#include <cstdint>
#include <new>

// Single-producer single-consumer queue of pointers, linked through nodes behind a dummy node. Consumed nodes
// stay linked before the consumer's position and the producer takes them back, so a queue that has reached its
// working size never allocates; a new node comes from the heap only when none is free.
namespace onet {

// A queue's count as two counters, each written by one side only, so neither needs a read-modify-write.
class QueueCount
{
public:
    // The producer's; `count` may be negative to take back what it added.
    void AddPushed(int64_t count) { Add(m_Pushed, count); }
    // The consumer's.
    void AddPopped(int64_t count) { Add(m_Popped, count); }

    // Either side may ask; the other side may change it meanwhile.
    int Count() const
    {
        const uint64_t popped = m_Popped.load(std::memory_order_acquire);
        return static_cast<int>(m_Pushed.load(std::memory_order_acquire) - popped);
    }

private:
    static void Add(std::atomic<uint64_t>& counter, int64_t count)
    {
        counter.store(counter.load(std::memory_order_relaxed) + static_cast<uint64_t>(count),
                      std::memory_order_release);
    }

    std::atomic<uint64_t> m_Pushed{0};
    std::atomic<uint64_t> m_Popped{0};
};

template <typename T> class EventQueue
{
public:
    explicit EventQueue(int cachedNodes = 16)
    {
        Node* dummy = new Node;
        m_Head = dummy;
        m_Tail.store(dummy, std::memory_order_relaxed);
        m_First = dummy;
        m_TailCopy = dummy;
        for (int i = 0; i < cachedNodes; ++i) {
            Node* node = new (std::nothrow) Node;
            if (!node)
                break;
            node->next.store(m_First, std::memory_order_relaxed);
            m_First = node;
        }
    }

    ~EventQueue()
    {
        for (Node* node = m_First; node;) {
            Node* next = node->next.load(std::memory_order_relaxed);
            delete node;
            node = next;
        }
    }

    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Producer side. False when no node could be had.
    bool Push(T* value)
    {
        Node* node = TakeNode();
        if (!node)
            return false;
        node->value = value;
        node->next.store(nullptr, std::memory_order_relaxed);
        m_Head->next.store(node, std::memory_order_release);
        m_Head = node;
        m_Count.AddPushed(1);
        return true;
    }

    // Consumer side. Null when empty.
    T* Pop()
    {
        Node* tail = m_Tail.load(std::memory_order_relaxed);
        Node* next = tail->next.load(std::memory_order_acquire);
        if (!next)
            return nullptr;
        T* value = next->value;
        m_Tail.store(next, std::memory_order_release);
        m_Count.AddPopped(1);
        return value;
    }

    // Either side may ask; the other side may change it meanwhile.
    int Count() const { return m_Count.Count(); }

private:
    struct Node
    {
        std::atomic<Node*> next{nullptr};
        T* value = nullptr;
    };

    Node* TakeNode()
    {
        if (m_First == m_TailCopy)
            m_TailCopy = m_Tail.load(std::memory_order_acquire);
        if (m_First != m_TailCopy) {
            Node* node = m_First;
            m_First = node->next.load(std::memory_order_relaxed);
            return node;
        }
        return new (std::nothrow) Node;
    }

    // Producer's: the last node, the oldest recyclable node and its copy of the consumer's position.
    Node* m_Head;
    Node* m_First;
    Node* m_TailCopy;
    // Consumer's position: the node whose successor is the next value.
    std::atomic<Node*> m_Tail;
    QueueCount m_Count;
};

// Single-producer single-consumer queue of values linked through their `link` member: the producer publishes a
// whole chain (one packet's events) with one queue entry, the consumer still takes the values one at a time.
template <typename T> class EventChainQueue
{
public:
    explicit EventChainQueue(int cachedNodes = 16) : m_Chains(cachedNodes) {}

    // Producer side: `first` to `last` linked through `link`, `count` values. False when no node could be had.
    bool PushChain(T* first, T* last, uint32_t count)
    {
        last->link = nullptr;
        // Counted first, so that the consumer never takes more than the count shows.
        m_Count.AddPushed(count);
        if (m_Chains.Push(first))
            return true;
        m_Count.AddPushed(-static_cast<int64_t>(count));
        return false;
    }
    bool Push(T* value) { return PushChain(value, value, 1); }

    // Consumer side. Null when empty. The link is read here: the caller may reuse a value as soon as it has it.
    T* Pop()
    {
        T* value = m_Next;
        if (!value) {
            value = m_Chains.Pop();
            if (!value)
                return nullptr;
        }
        m_Next = value->link;
        m_Count.AddPopped(1);
        return value;
    }

    // Either side may ask; the other side may change it meanwhile.
    int Count() const { return m_Count.Count(); }

private:
    EventQueue<T> m_Chains;
    // Consumer's: the rest of the chain it is taking.
    T* m_Next = nullptr;
    QueueCount m_Count;
};

} // namespace onet
