// Catalogs (with MIVO_CATALOGS=none), sockets, serial ports and the infrared port of a machine
// that has none of them, driven from Java (tests/java/storage/DeviceTest.java), and the catalog
// name suffix rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive_support.h"
#include "java_cases.h"
#include "natives/storage/catalog.h"
#include "natives/storage/data_manager.h"
#include "vm_fixture.h"

namespace {

// A machine without catalogs, as MIVO_CATALOGS=none makes it.
const ScopedEnv noCatalogs{"MIVO_CATALOGS", "none"};

class DeviceCase : public testing::TestWithParam<JavaCase> {};

TEST_P(DeviceCase, GivesItsExpectedResult) {
    expectJavaCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Device, DeviceCase,
                         testing::ValuesIn(loadJavaCases("storage", "DeviceTest")), javaCaseName);

TEST(DeviceCases, AreFoundInTheJavaSource) {
    EXPECT_GT(loadJavaCases("storage", "DeviceTest").size(), 20u);
}

TEST(CatalogName, SuffixOfTwoFourByteCodesIsCut) {
    const struct {
        const char *name;
        uint32_t length;
    } cases[] = {
        {"Memo.DATA.memo", 4},  // dots at length - 10 and length - 5
        {"Address Book.DATA.addr", 12},
        {"X.DATA.memo", 1},      // 11 bytes: the shortest name with a cut suffix
        {".DATA.memo", 10},      // exactly 10 bytes: kept whole
        {"Memo.DATAxmemo", 14},  // a dot at length - 10 only
        {"MemoxDATA.memo", 14},  // a dot at length - 5 only
        {"Memo", 4},
        {"", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(catalogNameLength(c.name, static_cast<uint32_t>(std::strlen(c.name))), c.length)
            << c.name;
    }
}

// The name the catalog asks the data manager to create, seen through the layer's record.
TEST(CatalogCreate, AsksForTheCatalogNameOnlyInCreateMode) {
    TestVm vm({fixturePath("storage.tsk")});
    const struct {
        const char *method;
        const char *requested;
    } cases[] = {
        {"catalogShortName", "Addr"},
        {"catalogSuffixCut", "Memo"},
        {"catalogTenBytesKept", ".DATA.memo"},
        {"catalogOneDotKept", "Memo.DATAxmemo"},
        {"catalogOpenNoCreate", "Memo.DATAxmemo"},  // not in create mode: nothing asked
        {"catalogEmptyNoCreate", "Memo.DATAxmemo"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(vm.runStatic("DeviceTest", c.method)) << c.method;
        ASSERT_STREQ(vm.errorMessage(), "");
        EXPECT_EQ(vm.staticVar("DeviceTest", "z", "Z"), 0) << c.method;
        EXPECT_STREQ(dmLastCreateRequest(), c.requested) << c.method;
    }
}

// Live objects whose class is named `name`.
int liveObjectsOf(const char *name) {
    int count = 0;
    for (uint32_t i = 0; i < heap.numHandles; i++) {
        ObjectRef ref = kFirstHandle + i;
        if (!isLiveHandle(ref)) continue;
        VmClass *cls = objectClass(objectPtr(ref));
        if (cls && utfEquals(className(cls), name)) count++;
    }
    return count;
}

TEST(DeviceObjects, AreCollectedWithoutEffect) {
    TestVm vm({fixturePath("storage.tsk")});
    ASSERT_TRUE(vm.runStatic("DeviceTest", "leaveGarbage"));
    ASSERT_STREQ(vm.errorMessage(), "");
    ASSERT_EQ(vm.staticVar("DeviceTest", "i"), 1);
    gc();
    EXPECT_STREQ(checkHeapInvariants(), "");
    for (const char *name : {"mivo/io/Catalog", "mivo/io/Socket", "mivo/io/SerialPort"}) {
        EXPECT_EQ(liveObjectsOf(name), 0) << name;
    }
}

}  // namespace
