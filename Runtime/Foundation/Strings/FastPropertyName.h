#pragma once

// An interned shader property name: its index in the process-wide property-name table, -1 until set. Equal
// texts share one index.
class FastPropertyName;
void InitializePropertyNameTable();

class FastPropertyName
{
public:
    static constexpr int kNotSet = -1;

    constexpr FastPropertyName() = default;
    // Interns the name at construction. Meant for static values: before the table exists the value waits in the
    // start-up queue (by address) until the table is built.
    explicit FastPropertyName(const char* name) { Init(name); }

    // Looks the name up (a new name takes the next index) and stores its index; while the table does not exist
    // yet, queues (this value, name) and keeps kNotSet. The text must live until the table is built.
    void Init(const char* name);

    int GetIndex() const { return m_Index; }
    bool IsValid() const { return m_Index != kNotSet; }
    // The interned text, or null while not set or when the table is gone.
    const char* GetName() const;

    bool operator==(const FastPropertyName& other) const { return m_Index == other.m_Index; }

private:
    friend void InitializePropertyNameTable();

    int m_Index = kNotSet;
};

// Start-up step: builds the table and assigns every queued value its index, in queueing order. Destroying the
// table forgets the texts; values keep their indices.
void InitializePropertyNameTable();
void CleanupPropertyNameTable();
bool HasPropertyNameTable();
