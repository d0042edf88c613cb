using System.Globalization;
using OrbelEngine;
using OrbelEngine.Audio;

namespace Sample {
// On the fountain: tells the courtyard mixer's water volume at the start, moves the mixer to its "Night" snapshot
// over half a second and, a second later, tells the volume again. A batch run's quit waits for that line.
public class Nightfall : MonoBehaviour
{
    const float TransitionSeconds = 0.5f;
    const float TellAfter = 1.0f;

    public AudioMixer mixer;
    float m_Started;
    bool m_Told;
    readonly QuitHold m_QuitHold = new QuitHold();

    void Start()
    {
        Tell("");
        AudioMixerSnapshot night = mixer != null ? mixer.FindSnapshot("Night") : null;
        if (night != null)
            night.TransitionTo(TransitionSeconds);
        m_Started = Time.time;
    }

    void Update()
    {
        m_QuitHold.Tick();
        if (m_Told || Time.time - m_Started < TellAfter)
            return;
        m_Told = true;
        Tell(" after Night");
        m_QuitHold.Release();
    }

    void OnDisable()
    {
        m_QuitHold.Release();
    }

    void OnApplicationQuit()
    {
        m_QuitHold.OnQuitAsked(this, m_Told);
    }

    void Tell(string when)
    {
        float value;
        if (mixer != null && mixer.GetFloat("WaterVolume", out value))
            Debug.Log("Mixer WaterVolume " + value.ToString("0.00", CultureInfo.InvariantCulture) + " dB" + when, this);
        else
            Debug.Log("Mixer WaterVolume unknown" + when, this);
    }
}
}
