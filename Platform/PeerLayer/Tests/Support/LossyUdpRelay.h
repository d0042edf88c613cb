#pragma once

#include "Platform/PeerLayer/PeerTypes.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A UDP forwarder on 127.0.0.1 between one client (the first peer that is not the server to send to it) and a
// server: each datagram is dropped, sent twice or held back behind the next one of its direction, by chances drawn
// from a seeded generator.
class LossyUdpRelay
{
public:
    struct Chances
    {
        double drop = 0.10;
        double duplicate = 0.02;
        double reorder = 0.05;
    };

    LossyUdpRelay(uint16_t serverPort, uint32_t seed, Chances chances) : m_Random(seed), m_Chances(chances)
    {
        m_Server.sin_family = AF_INET;
        m_Server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_Server.sin_port = htons(serverPort);
        m_Socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(any);
        if (m_Socket >= 0 && bind(m_Socket, reinterpret_cast<sockaddr*>(&any), sizeof(any)) == 0 &&
            getsockname(m_Socket, reinterpret_cast<sockaddr*>(&any), &length) == 0)
            m_Port = ntohs(any.sin_port);
        if (m_Port != 0)
            m_Thread = std::thread([this] { Run(); });
    }
    ~LossyUdpRelay()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Socket >= 0)
            close(m_Socket);
    }
    LossyUdpRelay(const LossyUdpRelay&) = delete;
    LossyUdpRelay& operator=(const LossyUdpRelay&) = delete;

    // The port a client connects to; 0 when the relay could not start.
    uint16_t Port() const { return m_Port; }
    size_t Dropped() const { return m_Dropped; }
    size_t Duplicated() const { return m_Duplicated; }
    size_t Reordered() const { return m_Reordered; }

private:
    struct Held
    {
        std::vector<uint8_t> bytes;
        sockaddr_in to;
    };

    void Run()
    {
        std::vector<uint8_t> buffer(65536);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        while (!m_Stop) {
            pollfd wait{m_Socket, POLLIN, 0};
            if (poll(&wait, 1, 2) <= 0) {
                // A held datagram goes out when its direction stays quiet.
                for (std::optional<Held>& held : m_Held)
                    if (held) {
                        Forward(held->bytes, held->to);
                        held.reset();
                    }
                continue;
            }
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t got =
                recvfrom(m_Socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0)
                continue;
            const bool fromServer =
                from.sin_port == m_Server.sin_port && from.sin_addr.s_addr == m_Server.sin_addr.s_addr;
            if (!fromServer && !m_HaveClient) {
                m_Client = from;
                m_HaveClient = true;
            }
            if (fromServer && !m_HaveClient)
                continue;
            const sockaddr_in to = fromServer ? m_Client : m_Server;
            std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + got);
            std::optional<Held>& held = m_Held[fromServer ? 1 : 0];
            const double roll = chance(m_Random);
            if (roll < m_Chances.drop) {
                ++m_Dropped;
                continue;
            }
            const bool reorder = roll < m_Chances.drop + m_Chances.reorder;
            if (reorder && !held) {
                ++m_Reordered;
                held = Held{std::move(bytes), to};
                continue;
            }
            Forward(bytes, to);
            if (!reorder && roll < m_Chances.drop + m_Chances.reorder + m_Chances.duplicate) {
                ++m_Duplicated;
                Forward(bytes, to);
            }
            if (held) {
                Forward(held->bytes, held->to);
                held.reset();
            }
        }
    }
    void Forward(const std::vector<uint8_t>& bytes, const sockaddr_in& to)
    {
        sendto(m_Socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }

    std::mt19937 m_Random;
    Chances m_Chances;
    sockaddr_in m_Server{};
    sockaddr_in m_Client{};
    bool m_HaveClient = false;
    std::optional<Held> m_Held[2];
    int m_Socket = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<size_t> m_Dropped{0}, m_Duplicated{0}, m_Reordered{0};
    std::thread m_Thread;
};
