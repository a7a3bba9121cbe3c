// Strings and string buffers: concatenation of every kind of value, searching, slicing, case,
// comparison and hash codes.
public class KStrings {
    public static String out;

    public static void run() {
        StringBuffer sb = new StringBuffer();
        String s = "Hello, World";
        sb.append(s.length()).append(s.charAt(4)).append(s.indexOf('o')).append(s.indexOf('o', 5));
        sb.append(s.indexOf("World")).append(s.indexOf("xyz")).append(s.lastIndexOf('o'));
        sb.append('|').append(s.substring(7)).append('|').append(s.substring(0, 5)).append('|');
        sb.append(s.toUpperCase()).append(s.toLowerCase());
        sb.append(s.equals("Hello, World")).append(s.equals("hello")).append(s.equals(null));
        sb.append(s.startsWith("Hell")).append(s.endsWith("rld")).append(s.endsWith("x"));
        sb.append(s.compareTo("Hello")).append(' ').append("abc".compareTo("abd")).append(' ');
        sb.append(s.hashCode()).append(' ').append("".hashCode()).append(' ');
        sb.append("  trim me  ".trim()).append('|').append("a-b-c".replace('-', '+'));
        sb.append(String.valueOf(42)).append(String.valueOf('x')).append(String.valueOf(true));
        sb.append("x" + 1 + 2 + 'c' + false + null);
        sb.append(1 + 2 + "x");
        char[] chars = s.toCharArray();
        sb.append(chars.length).append(new String(chars, 7, 5));
        StringBuffer b2 = new StringBuffer("abc");
        b2.append("def").insert(0, "[").append(']').reverse();
        sb.append(b2.toString()).append(b2.length());
        String concat = "";
        for (int i = 0; i < 20; i++) concat = concat + i;
        sb.append(concat).append(concat.length());
        out = sb.toString();
    }
}
