namespace OrbelEngine
{
    // The engine's own answer to Application.RequestUserAuthorization: the engine adds it, on a hidden game
    // object, while a request waits and removes it once answered. A mouse press on "Allow" or "Deny" answers.
    // Laid out in GUI coordinates from the display's top-left corner.
    internal sealed class UserAuthorizationDialog : MonoBehaviour
    {
        internal const float kLeft = 10, kTop = 10, kWidth = 385, kHeight = 155;
        internal const float kButtonWidth = 80, kButtonHeight = 20, kButtonTop = kTop + kHeight - kButtonHeight;
        internal const float kAllowLeft = kLeft + kWidth - 2 * kButtonWidth - 15;
        internal const float kDenyLeft = kLeft + kWidth - kButtonWidth - 5;

        // Above every game GUI: the dialog takes input first.
        void OnGUI()
        {
            GUI.depth = -1000;
            Event e = Event.current;
            if (e == null || e.rawType != EventType.MouseDown)
                return;
            Vector2 mouse = GUIClip.absoluteMousePosition;
            if (Inside(mouse, kAllowLeft))
                Answer(e, true);
            else if (Inside(mouse, kDenyLeft))
                Answer(e, false);
        }

        static bool Inside(Vector2 mouse, float buttonLeft)
        {
            return mouse.x >= buttonLeft && mouse.x < buttonLeft + kButtonWidth && mouse.y >= kButtonTop &&
                   mouse.y < kButtonTop + kButtonHeight;
        }

        static void Answer(Event e, bool allow)
        {
            Application.ReplyToUserAuthorizationRequest(allow, false);
            e.Use();
        }
    }
}
