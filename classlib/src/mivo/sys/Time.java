// A moment of local date and time. The machine fills the first seven fields, in this order.
package mivo.sys;

public class Time {
    /** Year with four digits, for example 2024. */
    public int year;
    /** Month of the year, 1 (January) to 12 (December). */
    public int month;
    /** Day of the month, 1 to 31. */
    public int day;
    /** Hour, 0 to 23. */
    public int hour;
    /** Minute, 0 to 59. */
    public int minute;
    /** Second, 0 to 59. */
    public int second;
    /**
     * A millisecond counter, 0 to 999: it advances by one every millisecond and wraps to 0, but
     * is not the millisecond within {@link #second}. Good for measuring short intervals only.
     */
    public int millis;

    /** The current local date and time. */
    public Time() {
        setToNow();
    }

    /** Sets every field to the current local date and time. */
    public native void setToNow();
}
