using OrbelEngine;

namespace Sample
{
    // Logs the objects its fields name, as the scene stored them: objects written before and after the behaviour
    // in its own file, one of another file and targets no file holds; then quits the game.
    public class ReferenceReport : MonoBehaviour
    {
        public Transform before;
        public Transform after;
        public GameObject afterObject;
        public GameObject elsewhere;
        public Transform missing;
        public GameObject missingElsewhere;
        public Transform[] both;

        static string Describe(Object value)
        {
            return value ? value.name : "null";
        }

        void Start()
        {
            string list = both == null ? "none" : both.Length.ToString();
            if (both != null)
                foreach (Transform element in both)
                    list += " " + Describe(element);
            Debug.Log("ReferenceReport before " + Describe(before) + ", after " + Describe(after) + ", after object " +
                      Describe(afterObject) + ", elsewhere " + Describe(elsewhere) + ", missing " + Describe(missing) +
                      ", missing elsewhere " + Describe(missingElsewhere) + ", both " + list);
            Application.Quit();
        }
    }
}
