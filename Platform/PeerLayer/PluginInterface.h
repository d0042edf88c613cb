#pragma once

class RakPeerInterface;

// Something attached to a peer that sends through it. The peer tells it when it is attached and when it lets it
// go (detached, or the peer destroyed), so a plug-in never keeps a peer that is gone.
class PluginInterface
{
public:
    virtual ~PluginInterface() = default;
    virtual void OnAttach(RakPeerInterface* peer) = 0;
    virtual void OnDetach(RakPeerInterface* peer) = 0;
};
