#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The ICMP echo calls the scripts' ping uses, in the shape of the system library that offers them elsewhere:
// a handle, one echo with its reply records, and closing the handle. Echoes go through an unprivileged ICMP
// datagram socket, or a raw socket where the system allows only that.
using IcmpHandle = void*;
constexpr IcmpHandle INVALID_HANDLE_VALUE_ICMP = nullptr;
constexpr uint32_t IP_SUCCESS = 0;
constexpr uint32_t IP_REQ_TIMED_OUT = 11010;

struct IP_OPTION_INFORMATION
{
    uint8_t Ttl;
    uint8_t Tos;
    uint8_t Flags;
    uint8_t OptionsSize;
    uint8_t* OptionsData;
};

struct ICMP_ECHO_REPLY
{
    uint32_t Address; // network byte order
    uint32_t Status;
    uint32_t RoundTripTime; // milliseconds
    uint16_t DataSize;
    uint16_t Reserved;
    void* Data;
    IP_OPTION_INFORMATION Options;
};

IcmpHandle IcmpCreateFile();
// Sends one echo and waits up to timeout ms. Returns the number of replies written to the reply buffer (0 or
// 1), which must hold one ICMP_ECHO_REPLY, the request's data and 8 bytes more.
uint32_t IcmpSendEcho(IcmpHandle handle, uint32_t destinationAddress, const void* requestData, uint16_t requestSize,
                      IP_OPTION_INFORMATION* requestOptions, void* replyBuffer, uint32_t replySize, uint32_t timeout);
bool IcmpCloseHandle(IcmpHandle handle);

// Tests answer echoes themselves: the responder gets the destination (network order) and returns the round trip
// in ms, or -1 for no answer. Null restores the sockets.
using IcmpResponder = std::function<int(uint32_t destinationAddress)>;
void SetIcmpResponderForTests(IcmpResponder responder);

// An echo reply as it arrives: with an IP header first when it came through a raw socket. True when it answers
// the echo with this identifier and sequence number (the identifier is not checked on datagram sockets, which
// choose it themselves).
bool IsEchoReplyFor(const uint8_t* data, size_t size, bool withIPHeader, uint16_t identifier, uint16_t sequence);
