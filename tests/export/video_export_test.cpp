// SPDX-License-Identifier: GPL-3.0-or-later
// Video export, run as the real program (`tweenly export`, which runs tweenly-video),
// its files read back by the ffmpeg and ffprobe programs, which did not write them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "file_test_support.h"

namespace {

ProgramRun run_in(const std::string& directory, const std::vector<std::string>& args) {
    TempDirectory capture;
    return run_program(args, directory, capture.path());
}

ProgramRun run_tweenly(const std::string& directory, std::vector<std::string> args) {
    args.insert(args.begin(), TWEENLY_BINARY);
    return run_in(directory, args);
}

// The first video stream and the container, as ffprobe reads them: key=value.
std::map<std::string, std::string> probe(const std::string& directory, const std::string& file) {
    const ProgramRun result =
        run_in(directory, {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                           "stream=codec_name,profile,width,height,pix_fmt,bits_per_raw_sample,nb_read_frames,"
                           "r_frame_rate:format=duration",
                           "-of", "default=noprint_wrappers=1", file});
    EXPECT_EQ(result.status, 0) << file << ": " << result.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// The raster of a binary PPM as tweenly writes it (the header has a comment line).
std::string ppm_raster(const std::string& path) {
    const std::string bytes = read_file(path);
    size_t at = 0;
    for (int lines = 0; lines < 4 && at != std::string::npos; ++lines) at = bytes.find('\n', at) + 1;
    return bytes.substr(at);
}

// Every frame of a video decoded by ffmpeg into RGB, in order.
std::vector<std::string> decoded_frames(const std::string& directory, const std::string& file, size_t frame_bytes) {
    const std::string raw = file + ".rgb";
    const ProgramRun result = run_in(directory, {"ffmpeg", "-v", "error", "-y", "-i", file, "-fps_mode", "passthrough",
                                                 "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    EXPECT_EQ(result.status, 0) << file << ": " << result.err;
    const std::string bytes = read_file(directory + "/" + raw);
    std::vector<std::string> frames;
    for (size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) frames.push_back(bytes.substr(at, frame_bytes));
    return frames;
}

double psnr(const std::string& a, const std::string& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        squares += d * d;
    }
    const double mean = squares / static_cast<double>(a.size());
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// `count` frames of `width` x `height` in `directory` as <name>.<f>.ppm and <name>.list,
// every byte of each raster from a generator (no two neighbours, rows or frames alike);
// their rasters, in order.
std::vector<std::string> write_noise_frames(const std::string& directory, const std::string& name, int width,
                                            int height, int count) {
    std::vector<std::string> rasters;
    std::string list;
    uint32_t state = 0x9e3779b9u ^ static_cast<uint32_t>(width * 65537 + height);
    for (int f = 1; f <= count; ++f) {
        std::string raster(3 * static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
        for (char& byte : raster) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<char>(state >> 24);
        }
        const std::string file = name + "." + std::to_string(f) + ".ppm";
        write_file(directory + "/" + file,
                   "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + raster);
        list += file + "\n";
        rasters.push_back(raster);
    }
    write_file(directory + "/" + name + ".list", list);
    return rasters;
}

class VideoExport : public ::testing::Test {
protected:
    TempDirectory root;
    const std::string& work = root.path();
};

// Frames 1..12 of two examples at -a16 -m8, in every video format: the codec, size,
// frame count, rate and duration a player sees, and the pictures: the lossless file
// exact, the others within 38 dB of PSNR on average.
TEST_F(VideoExport, ExamplesPlayWithEveryFrameAtTheirRate) {
    struct Format {
        const char* file;
        const char* codec;
        const char* pixels;
        const char* described;
    };
    const Format formats[] = {{"out.mp4", "h264", "yuv420p", "MP4, H.264"},
                              {"out.webm", "vp9", "yuv420p", "WebM, VP9"},
                              {"out.mkv", "ffv1", "bgr0", "Matroska, lossless FFV1"}};
    for (const char* example : {"walk", "bounce"}) {
        const std::string scene = std::string(example) + ".obs";
        std::filesystem::copy_file(std::string(TWEENLY_SOURCE_DIR) + "/examples/" + scene, work + "/" + scene,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(run_tweenly(work, {"-a16", "-m8", "1", "12", scene, example}).status, 0) << example;
        std::vector<std::string> rendered;
        for (int f = 1; f <= 12; ++f)
            rendered.push_back(ppm_raster(work + "/" + example + "." + std::to_string(f) + ".ppm"));
        for (const Format& format : formats) {
            for (int fps : {24, 10}) {
                const std::string context = std::string(example) + " " + format.file + " at " + std::to_string(fps);
                const ProgramRun result = run_tweenly(
                    work, {"export", "--fps", std::to_string(fps), std::string(example) + ".list", format.file});
                ASSERT_EQ(result.status, 0) << context << ": " << result.err;
                EXPECT_EQ(result.out, "Exported 12 frames of 600x400 at " + std::to_string(fps) + " fps to " +
                                          format.file + " (" + format.described + ")\n")
                    << context;
                std::map<std::string, std::string> seen = probe(work, format.file);
                EXPECT_EQ(seen["codec_name"], format.codec) << context;
                EXPECT_EQ(seen["width"], "600") << context;
                EXPECT_EQ(seen["height"], "400") << context;
                EXPECT_EQ(seen["pix_fmt"], format.pixels) << context;
                EXPECT_EQ(seen["nb_read_frames"], "12") << context;
                EXPECT_EQ(seen["r_frame_rate"], std::to_string(fps) + "/1") << context;
                EXPECT_NEAR(std::stod(seen["duration"]), 12.0 / fps, 0.001) << context;

                const std::vector<std::string> decoded = decoded_frames(work, format.file, 600 * 400 * 3);
                ASSERT_EQ(decoded.size(), rendered.size()) << context;
                double total = 0;
                const bool lossless = std::string(format.codec) == "ffv1";
                for (size_t i = 0; i < decoded.size(); ++i) {
                    if (lossless) {
                        EXPECT_TRUE(decoded[i] == rendered[i]) << context << ": frame " << i + 1 << " differs";
                    }
                    total += psnr(decoded[i], rendered[i]);
                }
                if (!lossless) {
                    EXPECT_GE(total / static_cast<double>(decoded.size()), 38.0) << context;
                }
            }
        }
    }
}

// An MP4 has its index ahead of the pictures, so a player starts before the whole
// file has arrived.
TEST_F(VideoExport, AnMp4StartsWithItsIndex) {
    std::filesystem::copy_file(std::string(TWEENLY_SOURCE_DIR) + "/examples/star.obs", work + "/star.obs");
    ASSERT_EQ(run_tweenly(work, {"1", "5", "star.obs", "star"}).status, 0);
    ASSERT_EQ(run_tweenly(work, {"export", "star.list", "star.mp4"}).status, 0);
    const std::string bytes = read_file(work + "/star.mp4");
    const size_t index = bytes.find("moov"), pictures = bytes.find("mdat");
    ASSERT_NE(index, std::string::npos);
    ASSERT_NE(pictures, std::string::npos);
    EXPECT_LT(index, pictures);
}

// The lossless file holds every pixel exactly at any size a video frame may have,
// the smallest and the thinnest above all (where an encoder's slices and contexts
// have the least room), decoded back by ffmpeg.
TEST_F(VideoExport, TheLosslessFileIsExactAtEverySize) {
    const std::pair<int, int> sizes[] = {{1, 1},   {1, 2},   {1, 7},   {2, 1},     {2, 2},    {4, 2},   {8, 1},
                                         {2, 32},  {3, 1},   {3, 2},   {3, 3},     {5, 4},    {7, 9},   {600, 1},
                                         {1, 400}, {600, 2}, {2, 400}, {601, 401}, {8192, 1}, {1, 8192}};
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::vector<std::string> rasters = write_noise_frames(work, "s" + size, width, height, 2);
        const std::string file = "s" + size + ".mkv";
        const ProgramRun result = run_tweenly(work, {"export", "s" + size + ".list", file});
        EXPECT_EQ(result.status, 0) << size << ": " << result.err;
        if (result.status != 0) continue;
        EXPECT_EQ(result.out,
                  "Exported 2 frames of " + size + " at 24 fps to " + file + " (Matroska, lossless FFV1)\n");
        std::map<std::string, std::string> seen = probe(work, file);
        EXPECT_EQ(seen["width"] + "x" + seen["height"], size);
        const std::vector<std::string> decoded = decoded_frames(work, file, rasters[0].size());
        EXPECT_EQ(decoded.size(), rasters.size()) << size;
        for (size_t i = 0; i < std::min(decoded.size(), rasters.size()); ++i)
            EXPECT_TRUE(decoded[i] == rasters[i]) << size << ": frame " << i + 1 << " differs";
    }
}

// --quality is x264's CRF the other way round, rounded, and never below 1: CRF 0 is
// lossless H.264, in a profile (High 4:4:4 Predictive) that many phones and players
// refuse. Every MP4 is in High, 4:2:0, 8 bits. x264 records its settings in the file.
TEST_F(VideoExport, AnMp4IsInAProfileEveryPlayerTakesAtEveryQuality) {
    write_noise_frames(work, "in", 64, 48, 3);
    const std::pair<const char*, const char*> rows[] = {{"100", "1.0"}, {"99", "1.0"}, {"98", "1.0"}, {"97", "2.0"},
                                                        {"75", "13.0"}, {"", "10.0"},  {"0", "51.0"}};
    for (const auto& [quality, crf] : rows) {
        const std::string file = std::string("q") + quality + ".mp4";
        std::vector<std::string> args = {"export", "in.list", file};
        if (*quality != '\0') args.insert(args.begin() + 1, {"--quality", quality});
        const ProgramRun result = run_tweenly(work, args);
        ASSERT_EQ(result.status, 0) << file << ": " << result.err;
        std::map<std::string, std::string> seen = probe(work, file);
        EXPECT_EQ(seen["profile"], "High") << file;
        EXPECT_EQ(seen["pix_fmt"], "yuv420p") << file;
        EXPECT_EQ(seen["bits_per_raw_sample"], "8") << file;
        const std::string bytes = read_file(work + "/" + file);
        const size_t at = bytes.find(" crf=");
        const std::string recorded =
            at == std::string::npos ? "none" : bytes.substr(at + 5, bytes.find(' ', at + 1) - at - 5);
        EXPECT_EQ(recorded, crf) << file;
    }
}

// What a video cannot be made of is refused before any output exists, and an older
// output stays as it was.
TEST_F(VideoExport, RefusalsNameTheReasonAndLeaveNoFile) {
    // An odd side, either or both: 4:2:0 cannot hold it; the lossless file can.
    for (const auto& [width, height] : {std::pair<int, int>{3, 3}, {4, 3}, {3, 4}, {1, 8}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        write_noise_frames(work, "odd", width, height, 1);
        for (const char* file : {"odd.mp4", "odd.webm"}) {
            const ProgramRun result = run_tweenly(work, {"export", "odd.list", file});
            EXPECT_EQ(result.status, 1) << file << " of " << size;
            EXPECT_NE(result.err.find("needs frames of even width and height, not " + size +
                                      " (the lossless .mkv takes any size)"),
                      std::string::npos)
                << file << ": " << result.err;
            EXPECT_FALSE(std::filesystem::exists(work + "/" + file)) << file << " of " << size;
        }
        EXPECT_EQ(run_tweenly(work, {"export", "odd.list", "odd.mkv"}).status, 0) << size;
    }

    // A frame missing from the list: the older video is kept whole.
    write_file(work + "/old.mp4", "an older video");
    write_file(work + "/gap.list", "odd.1.ppm\nmissing.ppm\n");
    const ProgramRun result = run_tweenly(work, {"export", "gap.list", "old.mp4"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("missing.ppm"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(work + "/old.mp4"), "an older video");
}

}  // namespace
