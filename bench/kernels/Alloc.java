// Object allocation with collection: short-lived objects and arrays made in a loop while a small
// ring of them stays reachable, so the collector runs again and again.
public class Alloc {
    public static int result;

    static class Node {
        int value;
        Node next;
        int[] data;

        Node(int value, Node next) {
            this.value = value;
            this.next = next;
        }
    }

    public static int run(int n) {
        Node[] ring = new Node[64];
        int acc = 0;
        for (int i = 0; i < n; i++) {
            Node node = new Node(i, ring[(i + 1) & 63]);
            if ((i & 3) == 0) {
                node.data = new int[8];
                node.data[i & 7] = i;
            }
            ring[i & 63] = node;
            Node next = node.next;
            if (next != null) {
                acc += next.value;
                // Cut the chain so only the ring, not a list through every node, stays alive.
                next.next = null;
            }
        }
        for (int i = 0; i < 64; i++) {
            if (ring[i] != null && ring[i].data != null) acc += ring[i].data.length;
        }
        result = acc;
        return result;
    }
}
