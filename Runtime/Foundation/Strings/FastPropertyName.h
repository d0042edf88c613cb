#pragma once

#include <cstdint>

// An interned shader property name: its index in the process-wide property-name table, -1 until set. Equal
// texts share one index. Ordinary names count up from 0 in order of first interning; names of the graphics
// device's built-in parameters carry their table's kind in the top two bits (01 vector, 10 matrix, 11 texture)
// and index that table with the low 30 bits.
class FastPropertyName;
void InitializeFastPropertyNames();

class FastPropertyName
{
public:
    static constexpr int kNotSet = -1;

    constexpr FastPropertyName() = default;
    // Interns the name at construction. Meant for static values: before the table exists the value waits in the
    // start-up queue (by address) until the table is built.
    explicit FastPropertyName(const char* name) { Init(name); }

    // Looks the name up (a new ordinary name takes the next index) and stores its index; while the table does not
    // exist yet, queues (this value, name) and keeps what it holds. The text must live until the table is built.
    void Init(const char* name);
    // Sets the index of the interned name whose ComputePropertyNameHash is hash (the last such name in byte order),
    // or kNotSet when no interned name has it.
    void InitFromHash(uint32_t hash);

    int GetIndex() const { return m_Index; }
    void SetIndex(int index) { m_Index = index; }
    // The name already interned at the index.
    static FastPropertyName FromIndex(int index)
    {
        FastPropertyName name;
        name.SetIndex(index);
        return name;
    }
    bool IsValid() const { return m_Index != kNotSet; }
    bool IsBuiltin() const { return m_Index != kNotSet && (static_cast<uint32_t>(m_Index) & 0xC0000000u) != 0; }
    // The interned text; "<noninit>" while not set or for an index the table does not hold. Lock-free.
    const char* GetName() const;

    bool operator==(const FastPropertyName& other) const { return m_Index == other.m_Index; }

private:
    friend void InitializeFastPropertyNames();

    int m_Index = kNotSet;
};

// The index of a name, interned when new. Only once the table exists (kNotSet before).
int GetFastPropertyIndex(const char* name);
// CRC-32 of the text with the top four bits cleared: the compact reference animated properties store.
uint32_t ComputePropertyNameHash(const char* name);

// The built-in parameter tables of the graphics device, which sits above this layer: the shader area installs
// them before start-up. find returns the kind-flagged index of a built-in name or -1; getName the canonical
// text of a flagged index (null outside the tables).
struct BuiltinPropertyNameTables
{
    void (*initialize)() = nullptr;
    void (*cleanup)() = nullptr;
    int (*find)(const char* name) = nullptr;
    const char* (*getName)(int flaggedIndex) = nullptr;
};
void SetBuiltinPropertyNameTables(const BuiltinPropertyNameTables* tables);

// Start-up entry (order 0): builds the table and interns every queued value, in queueing order. At most
// kMaxPendingPropertyNames values may be queued; the program's own static declarations keep below that.
constexpr int kMaxPendingPropertyNames = 500;
void InitializeFastPropertyNames();
// Frees the texts and the table; values keep their indices and ordinary indices are never handed out again.
void CleanupFastPropertyNames();
bool HasPropertyNameTable();
