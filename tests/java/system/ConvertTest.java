// Conversions of mivo.sys.Convert. Each case leaves its result in s, i or z; the "expect:"
// comment on its line gives the result, and system_convert_test runs every case.
import mivo.sys.Convert;

public class ConvertTest {
    static String s;
    static int i;
    static boolean z;

    static void toIntEmpty() { i = Convert.toInt(""); } // expect: 0
    static void toIntMinusOnly() { i = Convert.toInt("-"); } // expect: 0
    static void toIntLeadingZeros() { i = Convert.toInt("007"); } // expect: 7
    static void toIntNegative() { i = Convert.toInt("-12"); } // expect: -12
    static void toIntPlusSign() { i = Convert.toInt("+7"); } // expect: 0
    static void toIntLeadingBlank() { i = Convert.toInt(" 7"); } // expect: 0
    static void toIntTrailingBlank() { i = Convert.toInt("7 "); } // expect: 0
    static void toIntTrailingLetter() { i = Convert.toInt("12a"); } // expect: 0
    static void toIntTrailingMinus() { i = Convert.toInt("1-"); } // expect: 0
    static void toIntDoubleMinus() { i = Convert.toInt("--1"); } // expect: 0
    static void toIntMax() { i = Convert.toInt("2147483647"); } // expect: 2147483647
    static void toIntMaxPlusOneWraps() { i = Convert.toInt("2147483648"); } // expect: -2147483648
    static void toIntMin() { i = Convert.toInt("-2147483648"); } // expect: -2147483648
    static void toIntWrapsModulo32Bits() { i = Convert.toInt("4294967297"); } // expect: 1
    static void toIntNull() { i = Convert.toInt(null); } // expect: 0
    // A digit is judged by the whole 16-bit character, not its low byte (0x0131 ends in 0x31).
    static void toIntWideCharNotDigit() { i = Convert.toInt("1\u0131"); } // expect: 0
    static void toIntStringWithoutChars() { i = Convert.toInt(new String()); } // expect: 0

    static void intMin() { s = Convert.toString(-2147483648); } // expect: "-2147483648"
    static void intZero() { s = Convert.toString(0); } // expect: "0"
    static void intPositive() { s = Convert.toString(40961); } // expect: "40961"
    static void intNegative() { s = Convert.toString(-7); } // expect: "-7"

    static void floatOneAndHalf() { s = Convert.toString(1.5f); } // expect: "1.500000"
    static void floatNegativeQuarter() { s = Convert.toString(-0.25f); } // expect: "-0.250000"
    static void floatNearestTenth() { s = Convert.toString(0.1f); } // expect: "0.100000"
    static void floatCarryIntoIntegerDigits() { s = Convert.toString(0.9999999f); } // expect: "1.000000"
    static void floatNegativeZero() { s = Convert.toString(-0.0f); } // expect: "0.000000"
    static void floatPositiveInfinity() { s = Convert.toString(1.0f / 0.0f); } // expect: "Inf"
    static void floatNegativeInfinity() { s = Convert.toString(-1.0f / 0.0f); } // expect: "-Inf"
    static void floatNaN() { s = Convert.toString(0.0f / 0.0f); } // expect: "NaN"
    static void floatNaNWithSignBit() { s = Convert.toString(Convert.toFloatBitwise(0xFFC00000)); } // expect: "NaN"
    // Texts longer than 39 characters come out whole.
    static void floatLarge() { s = Convert.toString(1e32f); } // expect: "100000003318135351409612647563264.000000"
    static void floatLargestFinite() { s = Convert.toString(3.4028235e38f); } // expect: "340282346638528859811704183484516925440.000000"
    static void floatLargeNegative() { s = Convert.toString(-1e31f); } // expect: "-9999999848243207295109594873856.000000"

    static void charAscii() { s = Convert.toString('A'); } // expect: "A"
    static void charHighByteDropped() { s = Convert.toString('\u0141'); } // expect: "A"
    static void charZero() { s = Convert.toString('\u0000'); } // expect: ""
    static void charLowByteZero() { s = Convert.toString('\u0100'); } // expect: ""
    static void charLowByteZeroCjk() { s = Convert.toString('\u4E00'); } // expect: ""
    // The byte becomes a character as every host text does: sign-extended.
    static void charHighLowByte() { i = Convert.toString('\u00E9').charAt(0); } // expect: 65513

    static void booleanTrue() { s = Convert.toString(true); } // expect: "true"
    static void booleanFalse() { s = Convert.toString(false); } // expect: "false"

    static void floatBitsOfOne() { i = Convert.toIntBitwise(1.0f); } // expect: 1065353216
    static void floatFromBitsOfOne() { z = Convert.toFloatBitwise(0x3F800000) == 1.0f; } // expect: true
    static void floatBitsOfNegativeZero() { i = Convert.toIntBitwise(-0.0f); } // expect: -2147483648
    static void nanPayloadPassesThrough() { i = Convert.toIntBitwise(Convert.toFloatBitwise(0x7FC00001)); } // expect: 2143289345
    static void signallingNanPassesThrough() { i = Convert.toIntBitwise(Convert.toFloatBitwise(0xFF800001)); } // expect: -8388607
}
