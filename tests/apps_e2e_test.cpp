// The sample applications end to end: each one runs headless in build/mivo from the script
// tests/apps/<name>.events, which uses it as a person would, and every screenshot the script
// takes must match its reviewed reference in tests/apps/reference pixel for pixel. A mismatch
// writes a picture of the difference and names it. With MIVO_UPDATE_REFERENCES=1 the test
// writes the screenshots as the new references instead (tests/apps/update-references.sh).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_support.h"
#include "sample_apps.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool readPng(const std::string &path, Picture &picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

bool writePng(const std::string &path, const Picture &picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// The files named by the script's screenshot lines, in order.
std::vector<std::string> screenshotsOf(const std::string &script) {
    std::vector<std::string> names;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word, file;
        if (words >> word && word == "screenshot" && words >> file) names.push_back(file);
    }
    return names;
}

// Counts the pixels that differ; the difference picture shows them red over a faded copy of
// the expected screen (and is all red where the sizes differ).
int compare(const Picture &expected, const Picture &actual, Picture &difference) {
    difference = actual;
    if (expected.width != actual.width || expected.height != actual.height) {
        for (size_t i = 0; i < difference.rgb.size(); i += 3) {
            difference.rgb[i] = 255, difference.rgb[i + 1] = difference.rgb[i + 2] = 0;
        }
        return actual.width * actual.height + 1;
    }
    int differing = 0;
    for (size_t i = 0; i < actual.rgb.size(); i += 3) {
        const bool same = expected.rgb[i] == actual.rgb[i] &&
                          expected.rgb[i + 1] == actual.rgb[i + 1] &&
                          expected.rgb[i + 2] == actual.rgb[i + 2];
        if (same) {
            const int grey = (expected.rgb[i] + expected.rgb[i + 1] + expected.rgb[i + 2]) / 3;
            const uint8_t faded = static_cast<uint8_t>(192 + grey / 4);
            difference.rgb[i] = difference.rgb[i + 1] = difference.rgb[i + 2] = faded;
        } else {
            difference.rgb[i] = 255, difference.rgb[i + 1] = difference.rgb[i + 2] = 0;
            differing++;
        }
    }
    return differing;
}

class AppsEndToEnd : public testing::TestWithParam<SampleApp> {};

TEST_P(AppsEndToEnd, ScreenshotsMatchTheReviewedReferences) {
    const SampleApp &app = GetParam();
    const std::string scriptPath = sampleScriptPath(app);
    const std::string script = readWholeFile(scriptPath);
    const std::vector<std::string> shots = screenshotsOf(script);
    ASSERT_FALSE(shots.empty()) << scriptPath << " takes no screenshot";

    TempDir dir;
    ProcessOptions options = sampleRunOptions(app, dir, scriptPath);
    ProcessResult run =
        runProcess(buildExecutable("mivo"), {app.mainClass, sampleArchive(app)}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    for (const auto &[name, content] : app.results) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::exists(dir.file(name)), content.has_value());
        if (content) {
            EXPECT_EQ(readWholeFile(dir.file(name)), *content);
        }
    }
    // The tones go to the WAV file: more than its 44-byte header when any were played.
    const bool played =
        fs::exists(dir.file("sound.wav")) && fs::file_size(dir.file("sound.wav")) > 44;
    EXPECT_EQ(played, app.sounds);

    const bool update = std::getenv("MIVO_UPDATE_REFERENCES") != nullptr &&
                        std::string(std::getenv("MIVO_UPDATE_REFERENCES")) == "1";
    const fs::path references = fs::path(MIVO_SOURCE_DIR) / "tests/apps/reference";
    const fs::path differences = fs::path(buildExecutable("tests/apps-differences"));
    for (const std::string &shot : shots) {
        SCOPED_TRACE(shot);
        Picture actual;
        ASSERT_TRUE(readPng(dir.file(shot), actual)) << "the script's screenshot was not written";
        if (update) {
            fs::copy_file(dir.file(shot), references / shot, fs::copy_options::overwrite_existing);
            std::cerr << "updated " << (references / shot).string() << "\n";
            continue;
        }
        Picture expected;
        ASSERT_TRUE(readPng((references / shot).string(), expected))
            << "no reference " << (references / shot).string()
            << ": run tests/apps/update-references.sh and review the pictures";
        Picture difference;
        const int differing = compare(expected, actual, difference);
        if (differing == 0) {
            // What an earlier failing run left behind no longer applies.
            fs::remove(differences / ("diff-" + shot));
            fs::remove(differences / shot);
        } else {
            fs::create_directories(differences);
            const fs::path diffPath = differences / ("diff-" + shot);
            const fs::path actualPath = differences / shot;
            writePng(diffPath.string(), difference);
            fs::copy_file(dir.file(shot), actualPath, fs::copy_options::overwrite_existing);
            ADD_FAILURE() << differing << " pixels differ from " << (references / shot).string()
                          << "; difference in " << diffPath.string() << ", screen in "
                          << actualPath.string();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SampleApps, AppsEndToEnd, testing::ValuesIn(sampleApps()),
                         [](const testing::TestParamInfo<SampleApp> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
