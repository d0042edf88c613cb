#pragma once

// The engine's classes (the object model's, the player's settings managers, the stored-file classes, meshes,
// script assets, shaders and materials), registered as at player start-up, for the time a program that makes
// data runs.
class ObjectModelScope
{
public:
    ObjectModelScope();
    ~ObjectModelScope();
    ObjectModelScope(const ObjectModelScope&) = delete;
    ObjectModelScope& operator=(const ObjectModelScope&) = delete;

private:
    bool m_OwnsPropertyNames = false;
    bool m_PublishedOcclusionBridge = false;
};
