#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Objects/Behaviour.h"

#include <cstdint>

class Flare;

// Puts a flare into the world at its transform (class ID 123), or, when directional, infinitely far along its
// negative forward axis. While enabled and active it holds an entry of the flare manager.
class LensFlare : public Behaviour
{
public:
    static constexpr int kClassID = 123;

    LensFlare(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    Flare* GetFlare() const;
    void SetFlare(Flare* flare);
    void SetBrightness(float brightness);
    void SetFadeSpeed(float speed);
    void SetColor(const ColorRGBAf& color);
    // Writes every field into the manager's entry (a handle is needed).
    void UpdateFlare();
    int GetHandle() const { return m_Handle; }

    int m_FlareID = 0;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    uint32_t m_IgnoreLayers = 6;
    bool m_Directional = false;

private:
    int m_Handle = -1;
};

// Makes its camera draw flares (class ID 124).
class FlareLayer : public Behaviour
{
public:
    static constexpr int kClassID = 124;

    FlareLayer(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }
};

// Internal calls of OrbelEngine.LensFlare: its flare, brightness, fade speed and colour.
void RegisterLensFlareScriptBindings();
