// Helpers shared by the graphics layer's tests: a fixture that starts every test from a fresh
// layer on the memory driver, temporary files, and reading PNG screenshots back.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/grx/grx.h"
#include "platform/grx/grx_internal.h"

// Every test begins and ends with the layer shut down and the environment cleared of the
// layer's variables, GRX20DRV choosing the memory driver.
class GrxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *name : {"GRX20DRV", "GRXFONT", "MIVO_EVENTS", "MIVO_SCREENSHOT",
                                 "MIVO_SCREENSHOT_AREA", "MIVO_RECORD"}) {
            unsetenv(name);
        }
        setenv("GRX20DRV", "memory", 1);
        GrShutdown();
    }
    void TearDown() override { GrShutdown(); }

    // A fresh path in the test's temporary folder.
    static std::string tempPath(const std::string &name) {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string test = std::string(info->test_suite_name()) + "_" + info->name();
        for (char &c : test) {
            if (c == '/') c = '_';
        }
        std::string path =
            ::testing::TempDir() + "grx_" + std::to_string(getpid()) + "_" + test + "_" + name;
        std::remove(path.c_str());
        return path;
    }

    static void writeFile(const std::string &path, const std::string &text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    static std::string readFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Starts graphics mode with the given GRX20DRV words after "memory".
    static void graphics(const std::string &mode = "") {
        GrShutdown();
        setenv("GRX20DRV", ("memory " + mode).c_str(), 1);
        ASSERT_EQ(GrSetMode(GR_default_graphics), 1);
    }

    // Screen pixels whose value is `value`, counted.
    static int countScreen(GrColor value) {
        const GrContext *screen = GrScreenContext();
        int n = 0;
        for (uint32_t p : screen->gc_frame->pixels) n += static_cast<GrColor>(p) == value;
        return n;
    }
};

// A PNG file read back as 8-bit RGB.
struct PngPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    bool read(const std::string &path) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        return true;
    }
    uint32_t at(int x, int y) const {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
};
