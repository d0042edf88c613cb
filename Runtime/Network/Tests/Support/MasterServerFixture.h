#pragma once

#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkAddresses.h"
#include "Runtime/Network/Tests/Support/MasterServerStandIn.h"
#include "Runtime/Network/Tests/Support/NetworkFixture.h"
#include "Runtime/Objects/ManagerContext.h"

#include <arpa/inet.h>

// A network manager and a master server interface in their slots, the interface on a clock the test turns, and
// two made-up interface addresses (the loop-back one is left out of host rows).
class MasterServerTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        SetInterfaceAddressSourceForTests([] {
            return std::vector<uint32_t>{inet_addr("127.0.0.1"), inet_addr("10.1.2.3"), inet_addr("192.168.7.9")};
        });
        GetNetworkServiceHosts().masterServer.clear();
    }
    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kMasterServerInterface, nullptr);
        SetInterfaceAddressSourceForTests(nullptr);
        NetworkTest::TearDown();
    }

    // Makes the manager and the interface on the back-end in force, both in their slots.
    void MakeManagers()
    {
        manager = MakeManager();
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, manager);
        master = Produce<MasterServerInterface>();
        master->Reset();
        master->AwakeAfterLoad(0);
        master->SetClockForTests([this] { return now; });
        ManagerContext::Get().SetManager(ManagerContext::kMasterServerInterface, master);
    }

    // A packet as one of the peers hands it out.
    static Packet PacketOf(const std::vector<uint8_t>& bytes, const SystemAddress& sender)
    {
        Packet packet;
        packet.systemAddress = sender;
        packet.bytes = bytes;
        packet.data = packet.bytes.data();
        packet.length = static_cast<unsigned int>(bytes.size());
        packet.bitSize = packet.length * 8;
        return packet;
    }
    static bool Logged(const std::vector<std::string>& log, const std::string& prefix)
    {
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    size_t CountMessages(const std::string& message) const
    {
        size_t count = 0;
        for (const std::string& line : messages)
            count += line == message;
        return count;
    }

    int64_t now = 1000;
    NetworkManager* manager = nullptr;
    MasterServerInterface* master = nullptr;
};
