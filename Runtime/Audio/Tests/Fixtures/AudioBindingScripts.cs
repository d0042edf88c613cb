using System;
using OrbelEngine;

namespace AudioBindingTests
{
    // Audio members driven the way scripts drive them; each case answers what it read back, or the exception.
    public static class Calls
    {
        static string F(float value) { return value.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture); }

        public static string Run(string what, OrbelEngine.Object target)
        {
            AudioSource source = target as AudioSource;
            try {
                switch (what) {
                case "volume": return F(source.volume);
                case "set volume": source.volume = 0.25f; return F(source.volume);
                case "sampleRate": return AudioSettings.outputSampleRate.ToString();
                case "output -1": AudioListener.GetOutputData(new float[64], -1); return "no exception";
                case "output 0": AudioListener.GetOutputData(new float[64], 0); return "no exception";
                case "clip": {
                    AudioClip clip = AudioClip.Create("Made", 100, 1, 8000, false);
                    float[] written = new float[] { 0.5f, -0.25f };
                    bool set = clip.SetData(written, 98);
                    float[] read = new float[2];
                    bool got = clip.GetData(read, 98);
                    string answer = clip.name + " " + clip.samples + " " + clip.channels + " " + clip.frequency + " " +
                                    set + " " + got + " " + F(read[0]) + " " + F(read[1]);
                    try { clip.SetData(written, 100); } catch (ArgumentException e) { answer += " | " + e.Message; }
                    try { clip.SetData(new float[0], 0); } catch (ArgumentException e) { answer += " | " + e.Message; }
                    return answer;
                }
                case "reader": {
                    string lengths = "";
                    int next = 0;
                    AudioClip clip = AudioClip.Create("Read", 5000, 1, 8000, false, delegate(float[] buffer) {
                        lengths += (lengths.Length > 0 ? "," : "") + buffer.Length;
                        for (int i = 0; i < buffer.Length; ++i)
                            buffer[i] = (next++) / 10000f;
                    });
                    float[] read = new float[5000];
                    clip.GetData(read, 0);
                    return lengths + " " + read[0].ToString("0.0000") + " " + read[4096].ToString("0.0000") + " " +
                           read[4999].ToString("0.0000");
                }
                case "play 44100": source.Play(44100UL); return "played";
                case "play": source.Play(); return "played";
                case "playDelayed -2": source.PlayDelayed(-2f); return "played";
                case "pitch": {
                    source.pitch = 1.5f;
                    source.pitch = float.PositiveInfinity;
                    string after = F(source.pitch);
                    source.pitch = float.NaN;
                    return after + " " + F(source.pitch);
                }
                case "spread": source.spread = 90f; return F(source.spread);
                case "curve type 4": source.SetCustomCurve((AudioSourceCurveType)4, new AnimationCurve(new Keyframe(0f, 1f))); return "set";
                case "empty curve type 4": source.SetCustomCurve((AudioSourceCurveType)4, new AnimationCurve()); return "set";
                case "curve": {
                    source.SetCustomCurve(AudioSourceCurveType.SpatialBlend, new AnimationCurve(new Keyframe(0f, 0.75f), new Keyframe(1f, 0.25f)));
                    AnimationCurve copy = source.GetCustomCurve(AudioSourceCurveType.SpatialBlend);
                    return F(source.spatialBlend) + " " + copy.length + " " + F(copy.Evaluate(0f)) + " " +
                           (source.GetCustomCurve((AudioSourceCurveType)7) == null);
                }
                case "one shot null": source.PlayOneShot(null, 1f); return "ignored";
#pragma warning disable 612
                case "minVolume": return F(source.minVolume);
#pragma warning restore 612
                case "flags": {
                    source.loop = true; source.mute = true; source.priority = 7; source.panStereo = -0.5f;
                    source.bypassEffects = true; source.rolloffMode = AudioRolloffMode.Linear;
                    return source.loop + " " + source.mute + " " + source.priority + " " + F(source.panStereo) + " " +
                           source.bypassEffects + " " + source.rolloffMode + " " + source.ignoreListenerPause;
                }
                case "echo": {
                    AudioEchoFilter echo = (AudioEchoFilter)target;
                    echo.delay = 10.7f;
                    string answer = F(echo.delay);
                    echo.delay = -3f;
                    return answer + " " + F(echo.delay);
                }
#pragma warning disable 612
                case "chorus feedback": ((AudioChorusFilter)target).feedback = 0.5f; return F(((AudioChorusFilter)target).feedback);
#pragma warning restore 612
                case "zone": {
                    AudioReverbZone zone = (AudioReverbZone)target;
                    zone.room = -500; zone.decayTime = 2.5f;
                    return zone.room + " " + F(zone.decayTime);
                }
                case "lowpass": {
                    AudioLowPassFilter low = (AudioLowPassFilter)target;
                    low.cutoffFrequency = 1200f;
                    low.customCutoffCurve = new AnimationCurve();
                    return F(low.cutoffFrequency) + " " + low.customCutoffCurve.length;
                }
                case "devices": return string.Join(",", Microphone.devices);
                case "start": {
                    AudioClip clip = Microphone.Start("", false, 1, 8000);
                    return clip == null ? "null" : clip.name + " " + clip.samples + " " + Microphone.IsRecording("");
                }
                }
                return "unknown case " + what;
            } catch (Exception e) {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // Records a second at 8000 Hz from the default device until it ends; answers the first samples as 16-bit
        // values and the final position.
        public static string Record(int count)
        {
            AudioClip clip = Microphone.Start(null, false, 1, 8000);
            if (clip == null) return "null";
            DateTime until = DateTime.Now.AddSeconds(20);
            while (Microphone.IsRecording(null) && DateTime.Now < until)
                System.Threading.Thread.Sleep(2);
            int position = Microphone.GetPosition(null);
            int minimum, maximum;
            Microphone.GetDeviceCaps(null, out minimum, out maximum);
            Microphone.End(null);
            float[] data = new float[count];
            clip.GetData(data, 0);
            string answer = position + " " + minimum + "-" + maximum + " " + Microphone.IsRecording(null) + ":";
            for (int i = 0; i < count; ++i)
                answer += " " + (int)Math.Round(data[i] * 32768f);
            return answer;
        }
    }

    // One audio call with arguments from fuzz input, on live or destroyed objects; every managed exception is an
    // answer. Sizes are held small here (a script may ask for an hour of audio, the fuzz run should not).
    public static class FuzzCalls
    {
        static AnimationCurve Curve(int keys)
        {
            AnimationCurve curve = new AnimationCurve();
            for (int i = 0; i < keys; ++i)
                curve.AddKey(i * 0.5f, i);
            return curve;
        }

        public static string Call(int op, OrbelEngine.Object target, AudioClip clip, int a, int b, float f, int length)
        {
            AudioSource source = target as AudioSource;
            float[] data = length >= 0 ? new float[length % 5000] : null;
            try {
                switch (op) {
                case 0: return clip.GetData(data, a).ToString();
                case 1: return clip.SetData(data, a).ToString();
                case 2: {
                    AudioClip made = AudioClip.Create("Fuzzed", a % 100000, b % 10, 8000 + (a & 0xFFFF), (b & 1) != 0);
                    string samples = made.samples.ToString();
                    OrbelEngine.Object.DestroyImmediate(made);
                    return samples;
                }
                case 3: AudioListener.GetOutputData(data, a); return "";
                case 4: AudioListener.GetSpectrumData(data, a, (FFTWindow)b); return "";
                case 5: source.GetOutputData(data, a); return "";
                case 6: source.GetSpectrumData(data, a, (FFTWindow)b); return "";
                case 7: source.SetCustomCurve((AudioSourceCurveType)a, Curve(length % 8)); return "";
                case 8: return (source.GetCustomCurve((AudioSourceCurveType)a) == null).ToString();
                case 9: source.timeSamples = a; return source.timeSamples.ToString();
                case 10: source.time = f; return source.time.ToString();
                case 11: source.pitch = f; return source.pitch.ToString();
                case 12: source.Play((ulong)(uint)a); return "";
                case 13: source.PlayDelayed(f); return "";
                case 14: source.PlayScheduled(f); return "";
                case 15: return source.SetSpatializerFloat(a, f).ToString();
                case 16: { float value; return source.GetSpatializerFloat(a, out value).ToString(); }
                case 17: source.priority = a; source.rolloffMode = (AudioRolloffMode)b; return source.priority.ToString();
                case 18: source.spread = f; source.spatialBlend = f; source.reverbZoneMix = f; return source.spread.ToString();
                case 19: source.clip = clip; source.PlayOneShot(clip, f); return "";
                case 20: ((AudioEchoFilter)target).delay = f; return "";
                case 21: ((AudioReverbFilter)target).reverbPreset = (AudioReverbPreset)a; return "";
                case 22: ((AudioReverbZone)target).reverbPreset = (AudioReverbPreset)a; ((AudioReverbZone)target).room = b; return "";
                case 23: ((AudioLowPassFilter)target).customCutoffCurve = Curve(length % 8); return "";
                case 24: {
                    AudioClip made = Microphone.Start("Mic " + (a % 3), (b & 1) != 0, a % 4, b % 50000);
                    if (made == null) return "null";
                    Microphone.End("Mic " + (a % 3));
                    string samples = made.samples.ToString();
                    OrbelEngine.Object.DestroyImmediate(made);
                    return samples;
                }
                case 25: { int lo, hi; Microphone.GetDeviceCaps(b % 2 == 0 ? null : "Mic", out lo, out hi); return Microphone.GetPosition("Mic").ToString(); }
                case 26: Microphone.End(""); return Microphone.IsRecording("").ToString();
                case 27: { int n, m; AudioSettings.GetDSPBufferSize(out n, out m); return n.ToString(); }
                case 28: return clip.loadState.ToString() + clip.length;
                case 29: source.Stop(); source.Pause(); source.UnPause(); return source.isPlaying.ToString();
                }
                return "";
            } catch (Exception e) {
                return e.GetType().Name;
            }
        }
    }
}
