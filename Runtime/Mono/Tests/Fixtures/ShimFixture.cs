using System.Collections.Generic;

namespace ShimFixture
{
    public interface IShape {}
    public abstract class Shape : IShape {}
    public class Holder
    {
        public List<int> numbers;
        public T Pick<T>(T value) { return value; }
        public int Plain() { return 0; }
    }
    public class Generic<T> {}
}
