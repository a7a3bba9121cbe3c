// Fuzz target: the Convert natives on a String made from the input and on its first four bytes as
// an int and as a float. A parsed number must agree with a plain reading of the digits, and a
// formatted one must read back to the same value.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "memory/arrays.h"
#include "memory/heap.h"
#include "natives/display/display.h"
#include "natives/system/convert.h"

namespace {

// The decimal reading of `text` modulo 2^32, or 0 when it is not an optional '-' and digits.
int32_t plainReading(const std::u16string &text) {
    size_t i = !text.empty() && text[0] == u'-' ? 1 : 0;
    uint64_t value = 0;
    for (size_t k = i; k < text.size(); k++) {
        if (text[k] < u'0' || text[k] > u'9') return 0;
        value = (value * 10 + (text[k] - u'0')) & 0xFFFFFFFFu;
    }
    return static_cast<int32_t>(i ? 0u - static_cast<uint32_t>(value) : value);
}

std::string textOf(ObjectRef str) {
    FUZZ_CHECK(str != 0);
    const ObjectRef chars = static_cast<ObjectRef>(objectField(str, 0));
    FUZZ_CHECK(chars != 0);
    Var *arr = objectPtr(chars);
    std::string out;
    for (int32_t i = 0; i < arrayLengthOf(arr); i++) {
        uint16_t c;
        std::memcpy(&c, arrayElements(arr) + 2 * i, 2);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    if (!startLibraryVm()) std::exit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    // The input as 16-bit characters, so that values above 0xFF reach the parser too.
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    FUZZ_CHECK(parseDecimal(reinterpret_cast<const uint16_t *>(text.data()),
                            static_cast<int32_t>(text.size())) == plainReading(text));

    // Through the native, on a String whose characters are the input's bytes.
    ObjectRef str =
        createStringFromUtf(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size));
    if (str) {
        Var args[1] = {static_cast<Var>(str)};
        std::u16string widened;
        for (size_t i = 0; i < size; i++) {
            widened += static_cast<char16_t>(static_cast<int8_t>(data[i]));  // sign-extended
        }
        FUZZ_CHECK(ConvertStringToInt(args) == plainReading(widened));
    }

    FuzzInput in(data, size);
    const int32_t number = in.i32();
    Var arg[1] = {number};
    const std::string decimal = textOf(static_cast<ObjectRef>(ConvertIntToString(arg)));
    FUZZ_CHECK(std::strtoll(decimal.c_str(), nullptr, 10) == number);

    const std::string floatText = textOf(static_cast<ObjectRef>(ConvertFloatToString(arg)));
    float value;
    std::memcpy(&value, &number, sizeof value);
    if (std::isnan(value)) {
        FUZZ_CHECK(floatText == "NaN");
    } else if (std::isinf(value)) {
        FUZZ_CHECK(floatText == (value < 0 ? "-Inf" : "Inf"));
    } else {
        // Six decimals: the text reads back within half a millionth (and the rounding of the
        // double it went through).
        const double back = std::strtod(floatText.c_str(), nullptr);
        FUZZ_CHECK(std::fabs(back - value) <= 5e-7 + std::fabs(value) * 1e-15);
        FUZZ_CHECK(floatText.find('.') == floatText.size() - 7);
    }
    FUZZ_CHECK(ConvertFloatToIntBitwise(arg) == number);
    return 0;
}
