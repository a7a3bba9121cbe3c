// A small PrintStream over the console: print and println of text, numbers, characters,
// booleans and objects (their toString), as their Java counterparts write them.
package java.io;

import mivo.sys.Console;

public class PrintStream {
    public PrintStream() {}

    public void print(String s) { Console.print(s == null ? "null" : s); }

    public void print(Object o) { Console.print(String.valueOf(o)); }

    public void print(int i) { Console.print(String.valueOf(i)); }

    public void print(char c) { Console.print(String.valueOf(c)); }

    public void print(float f) { Console.print(String.valueOf(f)); }

    public void print(boolean b) { Console.print(b ? "true" : "false"); }

    public void print(char[] chars) { Console.print(new String(chars)); }

    public void println() { Console.print("\n"); }

    public void println(String s) {
        print(s);
        println();
    }

    public void println(Object o) {
        print(o);
        println();
    }

    public void println(int i) {
        print(i);
        println();
    }

    public void println(char c) {
        print(c);
        println();
    }

    public void println(float f) {
        print(f);
        println();
    }

    public void println(boolean b) {
        print(b);
        println();
    }

    public void println(char[] chars) {
        print(chars);
        println();
    }
}
