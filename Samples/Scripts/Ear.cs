using System.Globalization;
using OrbelEngine;

namespace Sample
{
    // The camera's ear: at Start it reads the fountain's source through the audio bindings, then asks for the
    // microphone and tells how many recording devices scripts may see (none until the user allows it; a batch run
    // has nobody to answer the dialog).
    public class Ear : MonoBehaviour
    {
        void Start()
        {
            GameObject fountain = GameObject.Find("Fountain");
            AudioSource source = fountain != null ? fountain.GetComponent<AudioSource>() : null;
            if (source != null) {
                AudioClip clip = source.clip;
                Debug.Log("Fountain source: playing " + source.isPlaying + ", clip " + (clip != null ? clip.name : "none") +
                          ", volume " + source.volume.ToString("0.00", CultureInfo.InvariantCulture), this);
            }
            Application.RequestUserAuthorization(UserAuthorization.Microphone);
            Debug.Log("Microphone devices: " + Microphone.devices.Length + ", authorized " +
                      Application.HasUserAuthorization(UserAuthorization.Microphone), this);
        }
    }
}
