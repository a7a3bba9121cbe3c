// The native table as a whole (96 rows, the row count of every class) and the binding of every
// native method of the display classes when the class library loads them.
#include <map>
#include <string>

#include "loader/native_binding.h"
#include "natives/display/graphics.h"
#include "vm_fixture.h"

namespace {

TEST(DisplayNativeTable, HoldsTheRowsOfEveryClass) {
    const std::map<std::string, int> expected = {
        {"mivo/sys/Vm", 8},        {"mivo/io/File", 13},       {"mivo/fx/Image", 4},
        {"mivo/fx/Sound", 2},      {"mivo/sys/Time", 1},       {"mivo/io/Socket", 6},
        {"mivo/ui/Window", 1},     {"mivo/io/Catalog", 14},    {"mivo/fx/Graphics", 18},
        {"mivo/sys/Convert", 7},   {"mivo/io/Infrared", 1},    {"mivo/ui/MainWindow", 3},
        {"mivo/io/SerialPort", 8}, {"mivo/fx/FontMetrics", 4}, {"mivo/sys/Console", 2},
        {"java/lang/Math", 4},
    };
    std::map<std::string, int> counts;
    for (size_t i = 0; i < nativeMethodCount; i++) counts[nativeMethods[i].className]++;
    EXPECT_EQ(nativeMethodCount, 96u);
    EXPECT_EQ(counts, expected);
    // Rows ascend by key, and the rows of one class form one run.
    for (size_t i = 1; i < nativeMethodCount; i++) {
        EXPECT_LT(nativeMethods[i - 1].hash, nativeMethods[i].hash) << i;
        if (nativeMethods[i - 1].hash >> 16 == nativeMethods[i].hash >> 16) {
            EXPECT_STREQ(nativeMethods[i - 1].className, nativeMethods[i].className);
        }
    }
}

// Every native method of the display classes gets its function when the class loads.
TEST(DisplayNativeTable, DisplayClassesBindEveryNativeMethod) {
    TestVm vm;
    const struct {
        const char *cls;
        int natives;
    } cases[] = {{"mivo/ui/Window", 1},
                 {"mivo/ui/MainWindow", 3},
                 {"mivo/fx/Graphics", 18},
                 {"mivo/fx/Image", 4},
                 {"mivo/fx/FontMetrics", 4}};
    for (const auto &c : cases) {
        VmClass *cls = vm.load(c.cls);
        ASSERT_NE(cls, nullptr) << c.cls;
        int natives = 0;
        for (uint16_t m = 0; m < cls->methodCount; m++) {
            const VmClassMethod &method = cls->methodTable[m];
            if (!(methodAccess(&method) & ACC_NATIVE)) continue;
            natives++;
            EXPECT_NE(method.body.native, nullptr)
                << c.cls << "."
                << std::string(methodName(cls, &method).bytes, methodName(cls, &method).length);
        }
        EXPECT_EQ(natives, c.natives) << c.cls;
    }
    // The two clip setters share one function.
    VmClass *graphics = vm.load("mivo/fx/Graphics");
    VmClassMethod *a =
        getMethod(graphics, createUtfString("setClip"), createUtfString("(IIII)V"), nullptr);
    VmClassMethod *b =
        getMethod(graphics, createUtfString("setClipRect"), createUtfString("(IIII)V"), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->body.native, &GraphicsSetClip);
    EXPECT_EQ(b->body.native, &GraphicsSetClip);
}

}  // namespace
