// String building: StringBuffer appends of text, ints and chars, concatenation, and the String
// methods applications use most on the results.
public class Strings {
    public static int result;

    public static int run(int n) {
        int acc = 0;
        String prev = "";
        for (int i = 0; i < n; i++) {
            StringBuffer sb = new StringBuffer();
            sb.append("item").append(i).append(',').append(i * 7);
            String s = sb.toString();
            String t = "<" + s + ":" + (i & 15) + ">";
            acc += t.length() + s.charAt(s.length() - 1);
            acc += s.indexOf(',');
            if (t.equals(prev)) acc++;
            if ((i & 15) == 0) acc += t.substring(1, 5).hashCode();
            prev = t;
        }
        result = acc;
        return result;
    }
}
