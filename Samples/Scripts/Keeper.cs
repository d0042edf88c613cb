using System.Collections;
using OrbelEngine;

namespace Sample
{
    // The lamp post's keeper: finds the bench by name and itself by tag, hangs a lantern on the post, turns it
    // towards the bench, rings a bell later and watches the clock from a coroutine.
    public class Keeper : MonoBehaviour
    {
        GameObject m_Lantern;
        int m_StartFrame;

        void Start()
        {
            GameObject bench = GameObject.Find("Bench");
            gameObject.tag = "Finish";
            GameObject tagged = GameObject.FindWithTag("Finish");
            Debug.Log("Keeper found " + (bench ? bench.name : "nothing") + " and tagged " +
                      (tagged ? tagged.name : "nothing"), this);

            // A layer out of range is refused with an error and the layer stays.
            gameObject.layer = 3;
            gameObject.layer = 40;
            Debug.Log("Keeper layer " + gameObject.layer, this);

            m_Lantern = new GameObject("Lantern");
            m_Lantern.transform.SetParent(transform, false);
            m_Lantern.transform.localPosition = new Vector3(0f, 2f, 0f);
            m_Lantern.transform.LookAt(bench.transform);
            Vector3 forward = m_Lantern.transform.TransformDirection(new Vector3(0f, 0f, 1f));
            Debug.Log("Keeper hung " + transform.GetChild(transform.childCount - 1).name + " at " + m_Lantern.transform.position +
                      " facing " + forward + ", found again: " + (transform.Find("Lantern") != null), this);
            m_Lantern.SetActive(false);
            Debug.Log("Keeper put out the lantern: " + m_Lantern.activeInHierarchy, this);

            Invoke("Ring", 0f);
            m_StartFrame = Time.frameCount;
            StartCoroutine(Watch());
        }

        void Ring()
        {
            m_Lantern.SetActive(true);
            Debug.Log("Keeper rang " + (Time.frameCount - m_StartFrame) + " frame later and lit the lantern: " +
                      m_Lantern.activeInHierarchy, this);
        }

        IEnumerator Watch()
        {
            float started = Time.time;
            yield return null;
            yield return null;
            Debug.Log("Keeper watched " + (Time.frameCount - m_StartFrame) + " frames; time moved " +
                      (Time.time > started) + ", scale " + (int)Time.timeScale + ", fixed step " +
                      (int)System.Math.Round(Time.fixedDeltaTime * 1000f) + " ms", this);
        }
    }
}
