#include "Runtime/Files/StreamFileEntry.h"

#include <atomic>

namespace {
// The entry's owning handler as well as its file handler, so that copies of the entry keep it alive through
// Attach and Detach; the last Detach destroys it.
class StreamFileHandler final : public FileSystemHandler
{
public:
    StreamFileHandler(int label, OpenFile* file, bool ownsFile) : m_Label(label), m_File(file), m_OwnsFile(ownsFile) {}
    ~StreamFileHandler() override
    {
        if (m_OwnsFile)
            DeleteWithLabel(m_File, m_Label);
    }

    bool Open(FileEntry&, FileOpenMode, uint32_t) override { return m_File->IsOpen(); }
    bool Read(FileEntry&, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        return m_File->Read(size, buffer, bytesRead);
    }
    bool ReadAt(FileEntry&, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        return m_File->ReadAt(position, size, buffer, bytesRead);
    }
    bool Write(FileEntry&, uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        return m_File->Write(size, buffer, bytesWritten);
    }
    bool WriteAt(FileEntry&, uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        return m_File->WriteAt(position, size, buffer, bytesWritten);
    }
    bool Close(FileEntry&) override { return m_File->Close(); }
    bool Seek(FileEntry&, int64_t offset, FileSeekOrigin origin) override { return m_File->Seek(offset, origin); }
    uint64_t Position(FileEntry&) override { return m_File->Position(); }
    bool SetLength(FileEntry&, uint64_t size) override { return m_File->SetSize(size); }
    uint64_t Size(FileEntry&) override { return m_File->Size(); }

    const char* GetName() const override { return "Stream"; }
    void Attach(FileEntry& entry) override
    {
        FileSystemHandler::Attach(entry);
        m_References.fetch_add(1, std::memory_order_relaxed);
    }
    void Detach(FileEntry&) override
    {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            DeleteWithLabel(this, m_Label);
    }

private:
    int m_Label;
    OpenFile* m_File;
    bool m_OwnsFile;
    std::atomic<int> m_References{0};
};
} // namespace

void CreateStreamFileEntry(FileEntry& entry, int label, OpenFile* file, bool takeOwnership)
{
    entry = FileEntry();
    if (!file)
        return;
    StreamFileHandler* handler = NewWithLabel<StreamFileHandler>(label, label, file, takeOwnership);
    if (!handler) {
        if (takeOwnership)
            DeleteWithLabel(file, label);
        return;
    }
    handler->Attach(entry);
}
