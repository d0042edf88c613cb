using OrbelEngine;

namespace Sample
{
    // Reads the courtyard's text sign: what its text mesh says and in which font.
    public class Signboard : MonoBehaviour
    {
        void Start()
        {
            TextMesh sign = GetComponent<TextMesh>();
            if (!sign) {
                Debug.Log("Signboard has no text mesh", this);
                return;
            }
            Font font = sign.font;
            Debug.Log("Signboard says " + sign.text + " in " + (font ? font.name : "no font"), this);
        }
    }
}
