// Script playables of every kind the callback cache tells apart.
using OrbelEngine.Experimental.Director;
using ScriptTests;

namespace PlayableTests
{
    // Only what the engine's Playable declares: no callbacks of its own.
    public class Silent : Playable
    {
        public void Unrelated() {}
    }

    public class Scripted : Playable
    {
        // Milliseconds as integers: the test runtime formats no floating-point text.
        static string Text(double value) { return ((int)(value * 1000.0)).ToString(); }

        public override void PrepareFrame(FrameData info)
        {
            Record.Add("prepare " + info.updateId + " " + Text(info.time) + " " + Text(info.lastTime) + " " +
                       Text(info.timeScale));
        }

        public override void ProcessFrame(FrameData info, object playerData)
        {
            Record.Add("process " + info.updateId + " " + (playerData == null ? "null" : playerData.ToString()));
        }

        public override void OnSetTime(float localTime) { Record.Add("time " + Text(localTime)); }
        public override void OnSetPlayState(PlayState newState) { Record.Add("state " + newState); }
    }

    // Inherits its callbacks from a script class.
    public class Derived : Scripted {}

    // Declares only one of the four.
    public class TimeOnly : Playable
    {
        public override void OnSetTime(float localTime) { Record.Add("time only"); }
    }

    // A method of a callback's name whose parameters are not what the engine passes is not called.
    public class WrongParameters : Playable
    {
        public void PrepareFrame(string text) { Record.Add("wrong " + text.Length); }
    }
}
