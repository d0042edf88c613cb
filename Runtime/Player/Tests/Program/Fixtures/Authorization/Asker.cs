using OrbelEngine;

namespace Sample
{
    // Asks for the web camera once and says when the player's dialog has answered.
    public class Asker : MonoBehaviour
    {
        AsyncOperation m_Request;
        bool m_Answered;

        void Start()
        {
            m_Request = Application.RequestUserAuthorization(UserAuthorization.WebCam);
            Debug.Log("Asker waits for the web camera: done " + m_Request.isDone);
        }

        void Update()
        {
            if (m_Answered || !m_Request.isDone)
                return;
            m_Answered = true;
            Debug.Log("Asker was answered: web camera " +
                      (Application.HasUserAuthorization(UserAuthorization.WebCam) ? "allowed" : "denied"));
        }
    }
}
