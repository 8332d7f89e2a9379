// SPDX-License-Identifier: GPL-3.0-or-later
// The export command, run as the real program. Its files are decoded by tools that
// did not write them: ImageMagick for GIF and PNG, webpmux and dwebp for WebP (the
// test puts WebP frames together on a canvas as the format defines). Checked: frame
// count, size, timing, loop count and pixels; the refused command lines and the files
// that cannot be read or written.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "export/export.h"
#include "export/frame_times.h"
#include "export/listed_frames.h"
#include "file_test_support.h"

namespace {

// ---- running programs ---------------------------------------------------------------

// Runs `args` (the program found on PATH, or a path) in `directory`, capturing output.
ProgramRun run(const std::string& directory, const std::vector<std::string>& args) {
    TempDirectory capture;
    return run_program(args, directory, capture.path());
}

ProgramRun run_tweenly(const std::string& directory, std::vector<std::string> args) {
    args.insert(args.begin(), TWEENLY_BINARY);
    return run(directory, args);
}

// A tool's standard output; the test fails when the tool does.
std::string tool_output(const std::string& directory, const std::vector<std::string>& args) {
    const ProgramRun result = run(directory, args);
    EXPECT_EQ(result.status, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << result.err;
    return result.out;
}

// tweenly run with its standard streams chosen and its time bounded.
struct Launch {
    std::vector<std::string> args;  // after the program
    // Written to standard input: `stdin_head` once, then `stdin_repeat` again and again
    // until tweenly stops reading (both "" for an empty input).
    std::string stdin_head;
    std::string stdin_repeat;
    std::string stdout_path;  // "" to capture standard output
    bool closed_stdout = false;
    // Past this, tweenly is killed (SIGALRM): a hang fails the test. Far above what a
    // run needs on a busy machine, sanitizers included.
    unsigned seconds = 120;
    // Called with tweenly's process id while it runs.
    std::function<void(pid_t)> while_running;
};

struct Finished {
    bool exited = false;  // ended by itself, not by a signal
    int status = -1;
    int signal = 0;       // when killed
    std::string out, err;
    long peak_kib = 0;    // the most memory it held at once
};

Finished launch(const std::string& directory, const Launch& launch) {
    TempDirectory capture;
    const std::string out_path = capture / "stdout", err_path = capture / "stderr";
    std::vector<std::string> copies = launch.args;
    copies.insert(copies.begin(), TWEENLY_BINARY);
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int input[2];
    EXPECT_EQ(pipe(input), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(input[0]);
        std::signal(SIGPIPE, SIG_IGN);  // a reader that stops ends the writer with EPIPE
        alarm(launch.seconds);
        const auto put = [&](const std::string& bytes) {
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(input[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0) _exit(0);
                done += static_cast<size_t>(n);
            }
        };
        put(launch.stdin_head);
        while (!launch.stdin_repeat.empty()) put(launch.stdin_repeat);
        _exit(0);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(input[1]);
        const int out = launch.stdout_path.empty() ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                                   : open(launch.stdout_path.c_str(), O_WRONLY);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(126);
        dup2(input[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        if (launch.closed_stdout) close(1);
        alarm(launch.seconds);  // kept across exec
#if !defined(__SANITIZE_ADDRESS__)
        // A read without bound then fails within seconds instead of taking the
        // machine's memory (AddressSanitizer needs far more address space).
        const rlimit memory{rlim_t{4} << 30, rlim_t{4} << 30};
        setrlimit(RLIMIT_AS, &memory);
#endif
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(input[0]);
    close(input[1]);
    Finished finished;
    int status = 0;
    rusage usage{};
    if (child > 0 && launch.while_running) launch.while_running(child);
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        finished.exited = WIFEXITED(status);
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        finished.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        finished.peak_kib = usage.ru_maxrss;
    }
    if (writer > 0) {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    finished.out = read_file(out_path);
    finished.err = read_file(err_path);
    return finished;
}

// ---- frames -------------------------------------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};

RgbFrame make_frame(int width, int height, const std::function<Rgb(int x, int y)>& color) {
    RgbFrame frame;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = color(x, y);
            frame.rgb.insert(frame.rgb.end(), {c.r, c.g, c.b});
        }
    return frame;
}

std::string ppm_bytes(const RgbFrame& frame) {
    return "P6\n# Comment Line\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n255\n" +
           std::string(frame.rgb.begin(), frame.rgb.end());
}

// A small asymmetric scene: a dark background, a block that moves and changes colour,
// and one odd pixel in the last column, so flipped rows or swapped channels show.
RgbFrame moving_block(int left, int top, Rgb block) {
    return make_frame(9, 6, [=](int x, int y) {
        if (x == 8 && y == 5) return Rgb{0, 255, 128};
        if (x >= left && x < left + 3 && y >= top && y < top + 2) return block;
        return Rgb{10, 20, 30};
    });
}

const Rgb RED{200, 41, 17};
const Rgb GREEN{17, 200, 41};

// `count` colours, all different: a frame that needs a quantised GIF palette when
// `count` > 256. 24 x 16 pixels.
RgbFrame many_colors(int count) {
    return make_frame(24, 16, [=](int x, int y) {
        const int i = (y * 24 + x) % count;
        return Rgb{static_cast<uint8_t>(i * 7 % 256), static_cast<uint8_t>(40 + i / 4),
                   static_cast<uint8_t>(255 - i % 200)};
    });
}

// Writes the frames as name.1.ppm .. name.N.ppm and name.list in `directory`.
void write_frames(const std::string& directory, const std::string& name, const std::vector<RgbFrame>& frames) {
    std::string list;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string file = name + "." + std::to_string(i + 1) + ".ppm";
        write_file(directory + "/" + file, ppm_bytes(frames[i]));
        list += file + "\n";
    }
    write_file(directory + "/" + name + ".list", list);
}

RgbFrame decode(const std::string& ppm, const std::string& what) {
    RgbFrame frame;
    const Outcome decoded = decode_ppm(ppm, frame);
    EXPECT_TRUE(decoded.ok) << what << ": " << decoded.reason;
    return frame;
}

// ---- the expected timeline ----------------------------------------------------------

struct Shown {
    size_t frame;   // index into the list
    long duration;  // in the format's ticks
};

// Frames identical to the one before lengthen it; each starts at its rounded time.
std::vector<Shown> expected_timeline(const std::vector<RgbFrame>& frames, int fps, int ticks_per_second) {
    std::vector<Shown> shown;
    for (size_t i = 0; i < frames.size(); ++i)
        if (i == 0 || frames[i].rgb != frames[i - 1].rgb) shown.push_back({i, 0});
    for (size_t k = 0; k < shown.size(); ++k) {
        const size_t end = k + 1 < shown.size() ? shown[k + 1].frame : frames.size();
        shown[k].duration = export_frame_start(static_cast<long>(end), fps, ticks_per_second) -
                            export_frame_start(static_cast<long>(shown[k].frame), fps, ticks_per_second);
    }
    return shown;
}

// ---- decoding each format -----------------------------------------------------------

struct Animation {
    int width = 0, height = 0;
    int loop = -1;                // plays, 0 for ever
    bool still = false;           // a single image, no animation (WebP of one frame)
    std::vector<RgbFrame> frames;  // as a viewer shows them, whole canvas each
    std::vector<long> durations;   // GIF: centiseconds, WebP: milliseconds
};

// ImageMagick puts the GIF's frames together ("-coalesce") and reports the delays.
Animation decode_gif(const std::string& directory, const std::string& file) {
    Animation animation;
    std::istringstream delays(tool_output(directory, {"identify", "-format", "%W %H %T\n", file}));
    for (long delay = 0; delays >> animation.width >> animation.height >> delay;) animation.durations.push_back(delay);
    // ImageMagick reports plays as "Iterations" (the NETSCAPE repeat count + 1, or 0
    // for ever), and nothing for a GIF without that extension, which plays once.
    const std::string verbose = tool_output(directory, {"identify", "-verbose", file + "[0]"});
    const size_t at = verbose.find("Iterations: ");
    animation.loop = at == std::string::npos ? 1 : std::atoi(verbose.c_str() + at + 12);
    tool_output(directory, {"convert", file, "-coalesce", "-depth", "8", "decoded_%d.ppm"});
    for (size_t i = 0; i < animation.durations.size(); ++i) {
        const std::string name = directory + "/decoded_" + std::to_string(i) + ".ppm";
        animation.frames.push_back(decode(read_file(name), name));
        std::remove(name.c_str());
    }
    return animation;
}

// A PAM image from dwebp: RGBA.
struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Rgba read_pam(const std::string& bytes) {
    Rgba image;
    const size_t end = bytes.find("ENDHDR\n");
    std::istringstream header(bytes.substr(0, end));
    std::string key;
    while (header >> key) {
        if (key == "WIDTH") header >> image.width;
        else if (key == "HEIGHT") header >> image.height;
    }
    if (end != std::string::npos) image.pixels.assign(bytes.begin() + static_cast<long>(end + 7), bytes.end());
    EXPECT_EQ(image.pixels.size(), 4u * image.width * image.height) << "PAM from dwebp";
    return image;
}

// webpmux lists the frames (size, offset, duration, disposal, blending) and extracts
// each; dwebp decodes it; the frames are then laid onto the canvas in order.
Animation decode_webp(const std::string& directory, const std::string& file) {
    Animation animation;
    const std::string info = tool_output(directory, {"webpmux", "-info", file});
    std::istringstream lines(info);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(lines, line)) {
        if (line.rfind("Canvas size: ", 0) == 0)
            std::sscanf(line.c_str(), "Canvas size: %d x %d", &animation.width, &animation.height);
        const size_t loop = line.find("Loop Count : ");
        if (loop != std::string::npos) animation.loop = std::atoi(line.c_str() + loop + 13);
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;) row.push_back(field);
        if (row.size() >= 10 && row[0].back() == ':' && std::isdigit(static_cast<unsigned char>(row[0][0])))
            rows.push_back(row);
    }
    if (info.find("animation") == std::string::npos) {
        // libwebp stores a single frame as a still image.
        animation.still = true;
        tool_output(directory, {"dwebp", "-quiet", file, "-pam", "-o", "still.pam"});
        const Rgba image = read_pam(read_file(directory + "/still.pam"));
        std::remove((directory + "/still.pam").c_str());
        RgbFrame frame;
        frame.width = animation.width = image.width;
        frame.height = animation.height = image.height;
        for (size_t i = 0; i < image.pixels.size(); i += 4)
            frame.rgb.insert(frame.rgb.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
        animation.frames.push_back(frame);
        return animation;
    }
    std::vector<uint8_t> canvas(3u * animation.width * animation.height, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        const int x_offset = std::stoi(row[4]), y_offset = std::stoi(row[5]);
        animation.durations.push_back(std::stol(row[6]));
        const std::string frame_file = "frame_" + std::to_string(i + 1);
        tool_output(directory, {"webpmux", "-get", "frame", std::to_string(i + 1), file, "-o", frame_file + ".webp"});
        tool_output(directory, {"dwebp", "-quiet", frame_file + ".webp", "-pam", "-o", frame_file + ".pam"});
        const Rgba part = read_pam(read_file(directory + "/" + frame_file + ".pam"));
        std::remove((directory + "/" + frame_file + ".webp").c_str());
        std::remove((directory + "/" + frame_file + ".pam").c_str());
        EXPECT_EQ(row[7], "none") << "frame " << i + 1 << ": only 'none' disposal is put together here";
        const bool blend = row[8] == "yes";
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x) {
                const uint8_t* p = &part.pixels[4u * (y * part.width + x)];
                if (blend && p[3] == 0) continue;  // shows what is beneath
                EXPECT_EQ(p[3], 255) << "frame " << i + 1 << ": lossless frames are opaque or clear";
                uint8_t* c = &canvas[3u * ((y + y_offset) * animation.width + x + x_offset)];
                c[0] = p[0], c[1] = p[1], c[2] = p[2];
            }
        RgbFrame shown;
        shown.width = animation.width;
        shown.height = animation.height;
        shown.rgb = canvas;
        animation.frames.push_back(shown);
    }
    return animation;
}

// The largest and the mean difference of any channel.
struct ColorError {
    int largest = 0;
    double mean = 0;
};

ColorError color_error(const RgbFrame& a, const RgbFrame& b) {
    ColorError error;
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return {256, 256};
    long total = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const int d = std::abs(a.rgb[i] - b.rgb[i]);
        error.largest = std::max(error.largest, d);
        total += d;
    }
    error.mean = static_cast<double>(total) / static_cast<double>(a.rgb.size());
    return error;
}

// Checks a decoded animation against the frames it was made from: size, loop, one
// shown frame per run of identical frames with its duration, and the pixels (exact
// when `exact`, else within the GIF quantisation bound below).
void expect_animation(const Animation& animation, const std::vector<RgbFrame>& frames, int fps, int ticks,
                      int loop, const std::function<bool(const RgbFrame&)>& exact, const std::string& context) {
    EXPECT_EQ(animation.width, frames[0].width) << context;
    EXPECT_EQ(animation.height, frames[0].height) << context;
    const std::vector<Shown> timeline = expected_timeline(frames, fps, ticks);
    ASSERT_EQ(animation.frames.size(), timeline.size()) << context << ": frame count";
    EXPECT_EQ(animation.still, timeline.size() == 1 && ticks == 1000) << context << ": a still image";
    if (!animation.still) {
        EXPECT_EQ(animation.loop, loop) << context;
    }
    for (size_t k = 0; k < timeline.size(); ++k) {
        const RgbFrame& source = frames[timeline[k].frame];
        if (!animation.still) {
            EXPECT_EQ(animation.durations[k], timeline[k].duration) << context << ": duration of shown frame " << k;
        }
        const ColorError error = color_error(animation.frames[k], source);
        if (exact(source)) {
            EXPECT_EQ(error.largest, 0) << context << ": shown frame " << k << " differs";
        } else {
            // libimagequant's 256 colours with dithering, measured on these fixtures and
            // on antialiased, motion-blurred renders: well inside these bounds.
            EXPECT_LE(error.mean, 6.0) << context << ": shown frame " << k;
            EXPECT_LE(error.largest, 64) << context << ": shown frame " << k;
        }
    }
}

int distinct_colors(const RgbFrame& frame) {
    std::set<uint32_t> colors;
    for (size_t i = 0; i < frame.rgb.size(); i += 3)
        colors.insert(frame.rgb[i] | frame.rgb[i + 1] << 8 | frame.rgb[i + 2] << 16);
    return static_cast<int>(colors.size());
}

bool always(const RgbFrame&) { return true; }
bool at_most_256_colors(const RgbFrame& frame) { return distinct_colors(frame) <= 256; }

class ExportTest : public ::testing::Test {
protected:
    TempDirectory root;
    const std::string& work = root.path();
};

// ---- the formats --------------------------------------------------------------------

struct FramesCase {
    const char* name;
    std::vector<RgbFrame> frames;
};

const std::vector<FramesCase>& frame_cases() {
    static const std::vector<FramesCase> cases = {
        {"moving block", {moving_block(1, 1, RED), moving_block(4, 2, RED), moving_block(5, 3, GREEN),
                          moving_block(0, 4, GREEN)}},
        // Frames 2 and 3 are the same: frame 2 shows for two frames' time.
        {"a frame repeated", {moving_block(1, 1, RED), moving_block(4, 2, RED), moving_block(4, 2, RED),
                              moving_block(5, 3, GREEN)}},
        {"one frame", {moving_block(2, 2, GREEN)}},
        // 256 colours fit a palette exactly; 257 and 384 are quantised.
        {"colour counts", {many_colors(256), many_colors(257), many_colors(384), many_colors(100)}},
    };
    return cases;
}

// Export options and the frame rate and loop count they ask for.
struct Setting {
    std::vector<std::string> options;
    int fps, loop;
};

// Writes a case's frames as "in.list" in `work` and exports them to `output`.
ProgramRun export_case(const std::string& work, const FramesCase& c, const Setting& setting,
                       const std::string& output) {
    write_frames(work, "in", c.frames);
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), setting.options.begin(), setting.options.end());
    args.insert(args.end(), {"in.list", output});
    return run_tweenly(work, args);
}

std::string context_of(const FramesCase& c, const Setting& setting) {
    return std::string(c.name) + " at " + std::to_string(setting.fps) + " fps";
}

TEST_F(ExportTest, GifShowsEveryFrameWithItsDelayExactWhenItFitsAPalette) {
    const Setting settings[] = {{{}, 24, 0}, {{"--fps", "7", "--loop", "3"}, 7, 3}, {{"--loop", "1", "--fps", "100"}, 100, 1}};
    for (const FramesCase& c : frame_cases())
        for (const Setting& setting : settings) {
            const std::string context = context_of(c, setting);
            const ProgramRun result = export_case(work, c, setting, "out.gif");
            ASSERT_EQ(result.status, 0) << context << ": " << result.err;
            EXPECT_EQ(result.err, "") << context;
            expect_animation(decode_gif(work, "out.gif"), c.frames, setting.fps, 100, setting.loop,
                             at_most_256_colors, context);
        }
}

TEST_F(ExportTest, WebpIsLosslessWithEveryFrameAndItsDuration) {
    const Setting settings[] = {{{}, 24, 0}, {{"--fps", "30", "--loop", "2"}, 30, 2}};
    for (const FramesCase& c : frame_cases())
        for (const Setting& setting : settings) {
            const std::string context = context_of(c, setting);
            const ProgramRun result = export_case(work, c, setting, "out.webp");
            ASSERT_EQ(result.status, 0) << context << ": " << result.err;
            expect_animation(decode_webp(work, "out.webp"), c.frames, setting.fps, 1000, setting.loop, always,
                             context);
        }
}

// A frame shown longer than one GIF delay holds (65535 hundredths of a second) is
// shown for its whole time: a viewer sees the same picture throughout, however the
// file divides it.
TEST_F(ExportTest, ADisplayLongerThanAGifDelayHoldsKeepsItsWholeTime) {
    const RgbFrame a = moving_block(1, 1, RED), b = moving_block(4, 2, GREEN);
    struct Row {
        const char* name;
        std::vector<RgbFrame> frames;
        const char* output;
    };
    std::vector<RgbFrame> still(700, a);  // 700 s at 1 fps
    std::vector<RgbFrame> between = {a};  // 656 s, just past the 655.35 s a delay holds
    between.insert(between.end(), 656, b);
    between.push_back(a);
    const Row rows[] = {
        {"700 identical frames", still, "out.gif"},
        {"a long middle", between, "out.gif"},
        {"a long middle", between, "out.webp"},
    };
    for (const Row& row : rows) {
        const std::string context = std::string(row.name) + " to " + row.output;
        write_frames(work, "in", row.frames);
        const ProgramRun result = run_tweenly(work, {"export", "--fps", "1", "in.list", row.output});
        ASSERT_EQ(result.status, 0) << context << ": " << result.err;
        const bool gif = row.output[4] == 'g';
        const int ticks = gif ? 100 : 1000;
        const Animation animation = gif ? decode_gif(work, row.output) : decode_webp(work, row.output);
        // Runs of identical shown frames are one display.
        std::vector<RgbFrame> pictures;
        std::vector<long> durations;
        for (size_t k = 0; k < animation.frames.size(); ++k) {
            if (k == 0 || animation.frames[k].rgb != pictures.back().rgb) {
                pictures.push_back(animation.frames[k]);
                durations.push_back(0);
            }
            durations.back() += animation.durations[k];
        }
        const std::vector<Shown> timeline = expected_timeline(row.frames, 1, ticks);
        ASSERT_EQ(pictures.size(), timeline.size()) << context;
        for (size_t k = 0; k < timeline.size(); ++k) {
            EXPECT_TRUE(pictures[k].rgb == row.frames[timeline[k].frame].rgb) << context << ": display " << k;
            EXPECT_EQ(durations[k], timeline[k].duration) << context << ": display " << k;
        }
    }
}

TEST_F(ExportTest, PngFramesHoldExactlyThePpmPixelsAndAreListed) {
    for (const FramesCase& c : frame_cases()) {
        // In a subdirectory, to see that the PNG list names its files without it.
        std::filesystem::create_directories(work + "/renders");
        write_frames(work + "/renders", "walk", c.frames);
        const ProgramRun result = run_tweenly(work, {"export", "renders/walk.list", "renders/shared.png"});
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        std::string list;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const std::string name = "shared." + std::to_string(i + 1) + ".png";
            list += name + "\n";
            EXPECT_EQ(tool_output(work, {"identify", "-format", "%m %w %h %z", "renders/" + name}),
                      "PNG " + std::to_string(c.frames[i].width) + " " + std::to_string(c.frames[i].height) + " 8")
                << c.name << ": " << name;
            const RgbFrame decoded = decode(tool_output(work, {"convert", "renders/" + name, "-depth", "8", "ppm:-"}), name);
            EXPECT_TRUE(decoded.rgb == c.frames[i].rgb) << c.name << ": " << name << " differs from its PPM frame";
        }
        EXPECT_EQ(read_file(work + "/renders/shared.png.list"), list) << c.name;
        std::filesystem::remove_all(work + "/renders");
    }
}

// Two renders' frames of one number cannot both keep it: every frame still gets a PNG
// of its own, and the list names each once.
TEST_F(ExportTest, PngFramesOfOneNumberAreAllKept) {
    const std::vector<RgbFrame> frames = {moving_block(1, 1, RED), moving_block(4, 2, GREEN), moving_block(0, 3, RED)};
    std::filesystem::create_directories(work + "/a");
    std::filesystem::create_directories(work + "/b");
    write_file(work + "/a/w.3.ppm", ppm_bytes(frames[0]));
    write_file(work + "/b/w.3.ppm", ppm_bytes(frames[1]));
    write_file(work + "/a/w.4.ppm", ppm_bytes(frames[2]));
    write_file(work + "/in.list", "a/w.3.ppm\nb/w.3.ppm\na/w.4.ppm\n");
    const ProgramRun result = run_tweenly(work, {"export", "in.list", "out.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(work + "/out.png.list"), "out.1.png\nout.2.png\nout.3.png\n");
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string name = "out." + std::to_string(i + 1) + ".png";
        EXPECT_TRUE(decode(tool_output(work, {"convert", name, "-depth", "8", "ppm:-"}), name).rgb == frames[i].rgb) << name;
    }
}

// Frames of the real renderer, antialiased and motion-blurred: far more than 256
// colours on the edges of moving shapes.
TEST_F(ExportTest, RenderedFramesOfTheWalkExample) {
    std::filesystem::copy_file(std::string(TWEENLY_SOURCE_DIR) + "/examples/walk.obs", work + "/walk.obs");
    ASSERT_EQ(run_tweenly(work, {"-a16", "-m8", "20", "22", "walk.obs", "walk"}).status, 0);
    std::vector<RgbFrame> frames;
    for (int f = 20; f <= 22; ++f) {
        const std::string name = work + "/walk." + std::to_string(f) + ".ppm";
        frames.push_back(decode(read_file(name), name));
    }
    ASSERT_GT(distinct_colors(frames[0]), 256);
    for (const char* output : {"walk.gif", "walk.webp", "walk.png"}) {
        const ProgramRun result = run_tweenly(work, {"export", "walk.list", output});
        ASSERT_EQ(result.status, 0) << output << ": " << result.err;
        EXPECT_EQ(result.out, std::string("Exported 3 frames of 600x400 at 24 fps to ") + output + " (" +
                                  (output[5] == 'g' ? "GIF" : output[5] == 'w' ? "WebP" : "PNG") + ")\n");
    }
    expect_animation(decode_gif(work, "walk.gif"), frames, 24, 100, 0, at_most_256_colors, "walk.gif");
    expect_animation(decode_webp(work, "walk.webp"), frames, 24, 1000, 0, always, "walk.webp");
    // PNG frames keep the rendered frames' numbers.
    for (int f = 20; f <= 22; ++f) {
        const std::string name = "walk." + std::to_string(f) + ".png";
        EXPECT_TRUE(decode(tool_output(work, {"convert", name, "-depth", "8", "ppm:-"}), name).rgb == frames[f - 20].rgb)
            << name;
    }
    EXPECT_EQ(read_file(work + "/walk.png.list"), "walk.20.png\nwalk.21.png\nwalk.22.png\n");
}

// ---- the command line ---------------------------------------------------------------

const std::string USAGE =
    "Usage: tweenly export [--fps <N>] [--loop <N>] [--quality <Q>] <listfile> "
    "<outfile.gif|.webp|.png|.mp4|.webm|.mkv>\n"
    "       tweenly export [--fps <N>] [--loop <N>] [--frames <A> <B>] <scene.obs> <outfile.svg|.json>\n";

TEST_F(ExportTest, RefusedCommandLinesPrintWhyAndTheUsageAndMakeNothing) {
    struct Row {
        std::vector<std::string> args;  // after "export"
        std::string message;            // before the usage line; "" for --help
        int status;
    };
    const Row rows[] = {
        {{"--help"}, "", 0},
        {{"-h"}, "", 0},
        {{}, "Give a list file and an output file.\n", 2},
        {{"in.list"}, "Give a list file and an output file.\n", 2},
        {{"in.list", "out.gif", "more"}, "Give a list file and an output file.\n", 2},
        {{"in.list", "out.avi"}, "Cannot tell the format of 'out.avi': name it .gif, .webp, .png, .mp4, .webm, .mkv, .svg or .json.\n", 2},
        {{"in.list", "out"}, "Cannot tell the format of 'out': name it .gif, .webp, .png, .mp4, .webm, .mkv, .svg or .json.\n", 2},
        {{"--loop", "2", "in.list", "out.mp4"},
         "--loop is for GIF and WebP: a video file plays once, as its player repeats it.\n", 2},
        {{"--loop", "0", "in.list", "out.mkv"},
         "--loop is for GIF and WebP: a video file plays once, as its player repeats it.\n", 2},
        {{"--quality", "101", "in.list", "out.mp4"}, "--quality takes a whole number from 0 to 100 (best), not '101'.\n", 2},
        {{"--quality", "high", "in.list", "out.webm"},
         "--quality takes a whole number from 0 to 100 (best), not 'high'.\n", 2},
        {{"--quality", "50", "in.list", "out.gif"}, "--quality is for .mp4 and .webm.\n", 2},
        {{"--quality", "50", "in.list", "out.mkv"}, "--quality is for .mp4 and .webm.\n", 2},
        {{"--fps", "0", "in.list", "out.gif"}, "--fps takes a whole number from 1 to 100, not '0'.\n", 2},
        {{"--fps", "101", "in.list", "out.gif"}, "--fps takes a whole number from 1 to 100, not '101'.\n", 2},
        {{"--fps", "12x", "in.list", "out.gif"}, "--fps takes a whole number from 1 to 100, not '12x'.\n", 2},
        {{"--fps", "-5", "in.list", "out.gif"}, "--fps takes a whole number from 1 to 100, not '-5'.\n", 2},
        {{"--loop", "65536", "in.list", "out.gif"},
         "--loop takes a whole number from 0 (for ever) to 65535, not '65536'.\n", 2},
        {{"--loop", "", "in.list", "out.gif"}, "--loop takes a whole number from 0 (for ever) to 65535, not ''.\n", 2},
        {{"in.list", "out.gif", "--fps"}, "Give a list file and an output file.\n", 2},
        {{"--fps"}, "The option --fps needs a number.\n", 2},
        {{"--speed", "2", "in.list", "out.gif"}, "Unknown option --speed.\n", 2},
        {{"-a16", "in.list", "out.gif"}, "Unknown option -a16.\n", 2},
    };
    write_frames(work, "in", {moving_block(1, 1, RED)});
    const std::set<std::string> before = files_in(work);
    for (const Row& row : rows) {
        std::string context = "export";
        for (const std::string& arg : row.args) context += " '" + arg + "'";
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ProgramRun result = run_tweenly(work, args);
        EXPECT_EQ(result.status, row.status) << context;
        EXPECT_EQ(result.out, row.message + USAGE) << context;
        EXPECT_EQ(result.err, "") << context;
        EXPECT_EQ(files_in(work), before) << context;
    }
}

// A list or frame that cannot be used: status 1, the file named on standard error, and
// no output made (an older output file stays as it was).
TEST_F(ExportTest, BadListsAndFramesNameTheEntryAndWriteNothing) {
    struct Row {
        const char* name;
        std::function<void(const std::string& work)> prepare;  // after good frames in.1..3
        std::string list;                                      // the list argument
        std::vector<std::string> error_parts;
    };
    const auto replace_frame = [](const std::string& bytes) {
        return [bytes](const std::string& w) { write_file(w + "/in.2.ppm", bytes); };
    };
    const std::string good = ppm_bytes(moving_block(1, 1, RED));
    const Row rows[] = {
        {"missing list", [](const std::string&) {}, "missing.list", {"missing.list", "No such file or directory"}},
        {"list is a directory", [](const std::string& w) { std::filesystem::create_directory(w + "/dir.list"); },
         "dir.list", {"dir.list", "Is a directory"}},
        {"empty list", [](const std::string& w) { write_file(w + "/empty.list", ""); }, "empty.list",
         {"empty.list", "names no frames"}},
        {"blank line", [](const std::string& w) { write_file(w + "/gap.list", "in.1.ppm\n\nin.2.ppm\n"); }, "gap.list",
         {"gap.list", "line 2 is blank"}},
        {"missing frame", [](const std::string& w) { std::remove((w + "/in.2.ppm").c_str()); }, "in.list",
         {"in.2.ppm", "No such file or directory"}},
        {"not a PPM", replace_frame("GIF89a"), "in.list", {"in.2.ppm", "not a binary PPM image"}},
        {"text PPM", replace_frame("P3\n9 6\n255\n0 0 0\n"), "in.list", {"in.2.ppm", "not a binary PPM image"}},
        {"16-bit PPM", replace_frame("P6\n9 6\n65535\n" + std::string(9 * 6 * 6, 'x')), "in.list",
         {"in.2.ppm", "maximum value 65535, not 255"}},
        {"damaged header", replace_frame("P6\n9 x\n255\n"), "in.list", {"in.2.ppm", "damaged PPM header"}},
        // Header numbers have at most five digits, leading zeros and all.
        {"six-digit header number", replace_frame("P6\n000009 6\n255\n" + std::string(9 * 6 * 3, 'x')), "in.list",
         {"in.2.ppm", "damaged PPM header"}},
        // A list line holds at most 4096 bytes (PATH_MAX): one more is the list's fault,
        // not a name too long to open.
        {"list line of 4097 bytes",
         [](const std::string& w) { write_file(w + "/long.list", "in.1.ppm\n" + std::string(4097, 'a') + "\n"); },
         "long.list", {"long.list: line 2 is longer than 4096 bytes"}},
        {"list line of 4096 bytes",
         [](const std::string& w) { write_file(w + "/long.list", "in.1.ppm\n" + std::string(4096, 'a') + "\n"); },
         "long.list", {std::string(4096, 'a') + ": File name too long"}},
        {"truncated raster", replace_frame(good.substr(0, good.size() - 1)), "in.list",
         {"in.2.ppm", "raster of 161 bytes, not the 162 of a 9x6 image"}},
        {"bytes after the raster", replace_frame(good + "\n"), "in.list", {"in.2.ppm", "raster of 163 bytes"}},
        {"mixed sizes", replace_frame(ppm_bytes(many_colors(10))), "in.list",
         {"in.2.ppm", "24x16, but the first frame is 9x6"}},
        {"mixed sizes, last frame", [](const std::string& w) { write_file(w + "/in.3.ppm", ppm_bytes(many_colors(10))); },
         "in.list", {"in.3.ppm", "24x16, but the first frame is 9x6"}},
        // The width alone matching is not enough.
        {"another height", replace_frame(ppm_bytes(make_frame(9, 7, [](int, int) { return RED; }))), "in.list",
         {"in.2.ppm", "9x7, but the first frame is 9x6"}},
    };
    const std::map<std::string, std::vector<std::string>> outputs = {
        {"out.gif", {"out.gif"}}, {"out.webp", {"out.webp"}}, {"out.png", {"out.1.png", "out.png.list"}}};
    for (const Row& row : rows)
        for (const auto& [output, files] : outputs) {
            const std::string context = std::string(row.name) + " to " + output;
            std::filesystem::remove_all(work);
            std::filesystem::create_directory(work);
            write_frames(work, "in", {moving_block(1, 1, RED), moving_block(2, 1, RED), moving_block(3, 1, RED)});
            for (const std::string& file : files) write_file(work + "/" + file, "an older export\n");
            row.prepare(work);
            const std::set<std::string> before = files_in(work);
            const ProgramRun result = run_tweenly(work, {"export", row.list, output});
            EXPECT_EQ(result.status, 1) << context;
            EXPECT_EQ(result.out, "") << context;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << context << ": " << result.err;
            for (const std::string& part : row.error_parts)
                EXPECT_NE(result.err.find(part), std::string::npos) << context << ": " << result.err;
            EXPECT_EQ(files_in(work), before) << context;
            for (const std::string& file : files)
                EXPECT_EQ(read_file(work + "/" + file), "an older export\n") << context << ": " << file;
        }
}

TEST_F(ExportTest, AnOutputThatCannotBeWrittenIsNamed) {
    write_frames(work, "in", {moving_block(1, 1, RED), moving_block(2, 1, RED)});
    const std::pair<std::string, std::string> rows[] = {
        {"nodir/out.gif", "cannot write nodir/out.gif: No such file or directory"},
        {"nodir/out.webp", "cannot write nodir/out.webp: No such file or directory"},
        {"nodir/out.png", "cannot write nodir/out.1.png: No such file or directory"},
    };
    const std::set<std::string> before = files_in(work);
    for (const auto& [output, message] : rows) {
        const ProgramRun result = run_tweenly(work, {"export", "in.list", output});
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(result.err, "tweenly: " + message + "\n") << output;
        EXPECT_EQ(files_in(work), before) << output;
    }
}

// Text meant for standard output that is lost (a full disk, a closed descriptor) fails
// the command, as in batch mode.
TEST_F(ExportTest, TextThatCannotReachStandardOutputEndsWithStatusOne) {
    write_frames(work, "in", {moving_block(1, 1, RED), moving_block(2, 1, RED)});
    struct Output {
        const char* name;
        std::string path;
        bool closed;
        const char* reason;
    };
    const Output outputs[] = {
        {"/dev/full", "/dev/full", false, "No space left on device"},
        {"closed", "", true, "Bad file descriptor"},
    };
    const std::vector<std::string> command_lines[] = {
        {"export", "--help"},                            // the usage
        {"export", "in.list", "out.gif"},                // an export and its report
        {"export", "--fps", "0", "in.list", "out.gif"},  // a refused command line
    };
    for (const Output& output : outputs)
        for (const std::vector<std::string>& args : command_lines) {
            const std::string context = std::string(output.name) + ": " + args[1];
            Launch run_with;
            run_with.args = args;
            run_with.stdout_path = output.path;
            run_with.closed_stdout = output.closed;
            const Finished done = launch(work, run_with);
            EXPECT_TRUE(done.exited) << context;
            EXPECT_EQ(done.status, 1) << context;
            EXPECT_EQ(done.err, std::string("tweenly: cannot write standard output: ") + output.reason + "\n")
                << context;
        }
}

// ---- what the formats hold, and inputs without end ----------------------------------

// A flat frame of any size as a PPM file.
std::string flat_ppm(int width, int height) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
           std::string(3 * static_cast<size_t>(width) * static_cast<size_t>(height), '\x40');
}

// A frame the chosen format cannot hold is refused before anything is written: the
// line names the file, the frame, its size and the format's limit, and an older
// output stays as it was.
TEST_F(ExportTest, FramesLargerThanTheFormatHoldsAreRefusedBeforeAnythingIsWritten) {
    struct Row {
        const char* output;
        std::vector<std::string> frames;  // big.1.ppm, big.2.ppm, ... in list order
        std::string error;                // after "tweenly: "
    };
    const std::string small = ppm_bytes(moving_block(1, 1, RED));
    const Row rows[] = {
        {"out.gif", {flat_ppm(65536, 1)}, "big.1.ppm: frame 1 is 65536 pixels wide; GIF holds at most 65535"},
        {"out.gif", {flat_ppm(1, 65536)}, "big.1.ppm: frame 1 is 65536 pixels tall; GIF holds at most 65535"},
        {"out.gif", {small, small, flat_ppm(65536, 1)},
         "big.3.ppm: frame 3 is 65536 pixels wide; GIF holds at most 65535"},
        {"out.webp", {flat_ppm(16384, 1)}, "big.1.ppm: frame 1 is 16384 pixels wide; WebP holds at most 16383"},
        {"out.webp", {flat_ppm(1, 16384)}, "big.1.ppm: frame 1 is 16384 pixels tall; WebP holds at most 16383"},
        // Headers alone: the size they declare is refused before any raster is read.
        {"out.gif", {"P6\n99999 99999\n255\n"}, "big.1.ppm: frame 1 is 99999 pixels wide; GIF holds at most 65535"},
        {"out.png", {"P6\n10000 10000\n255\n"},
         "big.1.ppm: frame 1 is 10000x10000 pixels; tweenly exports frames of at most 67108864 pixels"},
        {"out.png", {small, "P6\n99999 99999\n255\n"},
         "big.2.ppm: frame 2 is 99999x99999 pixels; tweenly exports frames of at most 67108864 pixels"},
    };
    const std::map<std::string, std::vector<std::string>> older = {
        {"out.gif", {"out.gif"}}, {"out.webp", {"out.webp"}}, {"out.png", {"out.1.png", "out.png.list"}}};
    for (const Row& row : rows) {
        const std::string context = row.error + " to " + row.output;
        std::filesystem::remove_all(work);
        std::filesystem::create_directory(work);
        std::string list;
        for (size_t i = 0; i < row.frames.size(); ++i) {
            const std::string name = "big." + std::to_string(i + 1) + ".ppm";
            write_file(work + "/" + name, row.frames[i]);
            list += name + "\n";
        }
        write_file(work + "/big.list", list);
        for (const std::string& file : older.at(row.output)) write_file(work + "/" + file, "an older export\n");
        const std::set<std::string> before = files_in(work);
        Launch run_with;
        run_with.args = {"export", "big.list", row.output};
        const Finished done = launch(work, run_with);
        EXPECT_EQ(done.status, 1) << context;
        EXPECT_EQ(done.out, "") << context;
        EXPECT_EQ(done.err, "tweenly: " + row.error + "\n") << context;
        EXPECT_EQ(files_in(work), before) << context;
        for (const std::string& file : older.at(row.output))
            EXPECT_EQ(read_file(work + "/" + file), "an older export\n") << context << ": " << file;
    }
}

// A GIF of a single image through giflib's reader: ImageMagick's policy here refuses
// images of more than 16384 pixels a side.
Animation decode_single_gif(const std::string& path) {
    Animation animation;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << path << ": " << GifErrorString(gif != nullptr ? gif->Error : error);
        if (gif != nullptr) DGifCloseFile(gif, &error);
        return animation;
    }
    animation.width = gif->SWidth;
    animation.height = gif->SHeight;
    animation.loop = 0;  // checked only by the tests that go through ImageMagick
    EXPECT_EQ(gif->ImageCount, 1) << path;
    if (gif->ImageCount >= 1) {
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, 0, &control);
        animation.durations.push_back(control.DelayTime);
        RgbFrame frame;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        for (long i = 0; map != nullptr && i < static_cast<long>(frame.width) * frame.height; ++i) {
            const GifColorType& c = map->Colors[image.RasterBits[i]];
            frame.rgb.insert(frame.rgb.end(), {c.Red, c.Green, c.Blue});
        }
        animation.frames.push_back(frame);
    }
    DGifCloseFile(gif, &error);
    return animation;
}

// The largest frames each format holds are exported, every pixel in place.
TEST_F(ExportTest, FramesAtTheFormatsLimitsAreExported) {
    const auto stripes = [](int x, int y) {
        const int i = (x + y) % 5;
        return Rgb{static_cast<uint8_t>(50 * i), static_cast<uint8_t>(255 - 40 * i), 77};
    };
    struct Row {
        const char* output;
        int width, height;
    };
    const Row rows[] = {{"out.gif", 65535, 1}, {"out.gif", 1, 65535}, {"out.webp", 16383, 1}, {"out.webp", 1, 16383}};
    for (const Row& row : rows) {
        const std::string context =
            std::string(row.output) + " of " + std::to_string(row.width) + "x" + std::to_string(row.height);
        const std::vector<RgbFrame> frames = {make_frame(row.width, row.height, stripes)};
        write_frames(work, "edge", frames);
        const ProgramRun result = run_tweenly(work, {"export", "edge.list", row.output});
        ASSERT_EQ(result.status, 0) << context << ": " << result.err;
        EXPECT_EQ(result.out, "Exported 1 frame of " + std::to_string(row.width) + "x" + std::to_string(row.height) +
                                  " at 24 fps to " + row.output + (row.output[4] == 'g' ? " (GIF)\n" : " (WebP)\n"));
        if (row.output[4] == 'g')
            expect_animation(decode_single_gif(work + "/" + row.output), frames, 24, 100, 0, always, context);
        else
            expect_animation(decode_webp(work, row.output), frames, 24, 1000, 0, always, context);
    }
}

// A list or frame that never ends, or declares more than it holds, is refused with
// status 1 and the entry named, having read and held only a bounded amount.
TEST_F(ExportTest, InputsWithoutEndAreRefusedInBoundedTimeAndMemory) {
    struct Row {
        const char* name;
        std::string list;        // the list argument
        std::string list_text;   // written to in.list first
        std::string stdin_head;  // standard input: this, then the next again and again
        std::string stdin_repeat;
        std::string error;  // after "tweenly: "
    };
    const std::string frame = ppm_bytes(moving_block(1, 1, RED));
    const Row rows[] = {
        {"/dev/zero as the list", "/dev/zero", "", "", "",
         "/dev/zero: line 1 holds a zero byte; a list file names one frame file per line"},
        {"/dev/zero as a frame", "in.list", "in.1.ppm\n/dev/zero\n", "", "",
         "/dev/zero: not a binary PPM image (no P6 at its start)"},
        {"a list line without end", "/dev/stdin", "", "", "in.1.ppm",
         "/dev/stdin: line 1 is longer than 4096 bytes"},
        {"a list of lines without end", "/dev/stdin", "", "", "in.1.ppm\n",
         "/dev/stdin: names more than 1000000 frames, the most an export takes"},
        {"a list of long lines without end", "/dev/stdin", "", "", std::string(4000, 'a') + "\n",
         "/dev/stdin: longer than 67108864 bytes, the most a list file may hold"},
        {"a raster without end", "in.list", "in.1.ppm\n/dev/stdin\n", "P6\n9 6\n255\n", std::string(4096, '\x10'),
         "/dev/stdin: raster of more than 162 bytes, not the 162 of a 9x6 image"},
        {"a header comment without end", "in.list", "in.1.ppm\n/dev/stdin\n", "P6\n#", std::string(4096, 'c'),
         "/dev/stdin: PPM header longer than 65536 bytes"},
    };
    write_file(work + "/in.1.ppm", frame);
    for (const Row& row : rows) {
        write_file(work + "/in.list", row.list_text);
        Launch run_with;
        run_with.args = {"export", row.list, "out.gif"};
        run_with.stdin_head = row.stdin_head;
        run_with.stdin_repeat = row.stdin_repeat;
        const Finished done = launch(work, run_with);
        EXPECT_TRUE(done.exited) << row.name << ": killed by signal " << done.signal;
        EXPECT_EQ(done.status, 1) << row.name;
        EXPECT_EQ(done.err, "tweenly: " + row.error + "\n") << row.name;
        // A list is held as its names, a frame as its raster: far below this.
        EXPECT_LT(done.peak_kib, 512 * 1024) << row.name;
        EXPECT_EQ(files_in(work), (std::set<std::string>{"in.1.ppm", "in.list"})) << row.name;
    }
}

// ---- a PNG set replaced whole -------------------------------------------------------

// Every regular file below `directory` whose name starts with `prefix`, with its bytes.
std::map<std::string, std::string> contents_of(const std::string& directory, const std::string& prefix) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : files_in(directory))
        if (name.rfind(prefix, 0) == 0 && std::filesystem::is_regular_file(directory + "/" + name))
            contents[name] = read_file(directory + "/" + name);
    return contents;
}

// The FIFO `path` opened for writing once a reader has opened it; -1 if none has
// within `seconds`. (A blocking open would wait for ever on a reader that failed.)
int open_when_read(const std::string& path, int seconds) {
    for (int tries = 0; tries < seconds * 1000; ++tries) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        usleep(1000);
    }
    return -1;
}

// Whether the process `pid` has the file `path` open.
bool holds(pid_t pid, const std::string& path) {
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return false;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        struct stat open_file;
        if (stat(entry.path().c_str(), &open_file) == 0 && open_file.st_dev == file.st_dev &&
            open_file.st_ino == file.st_ino)
            return true;
    }
    return false;
}

// A PNG export over an earlier one ends with the earlier set (its list and every frame
// it names) or the new one, never a mix: a failure or an interrupt part way leaves
// the earlier set as it was and no file of the new one.
TEST_F(ExportTest, APngExportThatFailsPartWayLeavesTheEarlierSetWhole) {
    const auto flat = [](Rgb c) { return make_frame(24, 16, [c](int, int) { return c; }); };
    write_frames(work, "old", std::vector<RgbFrame>(100, flat(RED)));
    ASSERT_EQ(run_tweenly(work, {"export", "old.list", "out.png"}).status, 0);
    // The new frames are flat but for frame 26, noise whose PNG is far larger.
    std::vector<RgbFrame> fresh(100, flat(GREEN));
    fresh[25] = make_frame(24, 16, [](int x, int y) {
        const uint32_t h = (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) * 2654435761u;
        return Rgb{static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16), static_cast<uint8_t>(h >> 8)};
    });
    write_frames(work, "in", fresh);
    const std::set<std::string> names = files_in(work);
    const std::map<std::string, std::string> earlier = contents_of(work, "out.");
    ASSERT_EQ(earlier.size(), 101u);

    {
        SCOPED_TRACE("a file size limit that frame 26 passes, as a full disk would stop it");
        ASSERT_LT(read_file(work + "/out.1.png").size(), 400u);
        Launch run_with;
        run_with.args = {"export", "in.list", "out.png"};
        Finished done;
        {
            // Only while tweenly runs: the limit holds for this process's own output too.
            FileSizeLimit limit(400);
            done = launch(work, run_with);
        }
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.err, "tweenly: cannot write out.26.png: File too large\n");
        EXPECT_EQ(files_in(work), names);
        EXPECT_TRUE(contents_of(work, "out.") == earlier);
    }
    // Frame 26 comes through a FIFO: whole for the check of every frame, then half of
    // it, so that the export waits there, every frame before it written, until the
    // test has done its part (given the FIFO, open for the rest of the frame).
    const std::string fifo = work + "/in.26.ppm";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string bytes = ppm_bytes(fresh[25]);
    const auto export_held_at_frame_26 = [&](const std::function<void(pid_t tweenly, int fifo_fd)>& meanwhile) {
        Launch run_with;
        run_with.args = {"export", "in.list", "out.png"};
        run_with.while_running = [&](pid_t tweenly) {
            int fd = open_when_read(fifo, 60);
            ASSERT_GE(fd, 0) << "the check never opened frame 26";
            // A reader counts from the moment it calls open; the check holds the FIFO
            // once its open returns, and lets it go when it has read the frame. The
            // next reader can then only be the writing pass.
            for (int tries = 0; !holds(tweenly, fifo) && tries < 60000; ++tries) usleep(1000);
            ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            close(fd);
            for (int tries = 0; holds(tweenly, fifo) && tries < 60000; ++tries) usleep(1000);
            fd = open_when_read(fifo, 60);
            ASSERT_GE(fd, 0) << "the writing pass never opened frame 26";
            ASSERT_EQ(write(fd, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
            meanwhile(tweenly, fd);
            close(fd);
        };
        return launch(work, run_with);
    };
    {
        SCOPED_TRACE("SIGINT while frame 26 is read, the frames before it written");
        const Finished done = export_held_at_frame_26([](pid_t tweenly, int) { kill(tweenly, SIGINT); });
        EXPECT_EQ(done.signal, SIGINT) << "status " << done.status << ": " << done.err;
        EXPECT_EQ(files_in(work), names);
        EXPECT_TRUE(contents_of(work, "out.") == earlier);
    }
    {
        SCOPED_TRACE("frame 50's name taken by a directory once every frame is written");
        // The frames before it have their new files when it is found: all move back.
        const std::string taken = work + "/out.50.png";
        const Finished done = export_held_at_frame_26([&](pid_t, int fd) {
            std::filesystem::remove(taken);
            std::filesystem::create_directory(taken);
            const size_t half = bytes.size() / 2;
            EXPECT_EQ(write(fd, bytes.data() + half, bytes.size() - half), static_cast<ssize_t>(bytes.size() - half));
        });
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.err, "tweenly: cannot write out.50.png: Is a directory\n");
        EXPECT_EQ(files_in(work), names);
        std::map<std::string, std::string> expected = earlier;
        expected.erase("out.50.png");
        EXPECT_TRUE(contents_of(work, "out.") == expected);
        std::filesystem::remove(taken);
        write_file(taken, earlier.at("out.50.png"));
    }
    std::filesystem::remove(fifo);
    write_file(fifo, bytes);
    {
        SCOPED_TRACE("the same export, nothing in its way");
        // What a SIGKILL part way would leave, and another export's set being made.
        const std::string abandoned = work + "/out.png.tmp-AbC123", busy = work + "/out.png.tmp-xYz789";
        std::filesystem::create_directory(abandoned);
        std::filesystem::create_directory(busy);
        write_file(abandoned + "/out.3.png", "a frame of an export that was killed");
        write_file(busy + "/out.3.png", "a frame of an export still running");
        const int held = open(busy.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        const ProgramRun result = run_tweenly(work, {"export", "in.list", "out.png"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::set<std::string> expected = names;
        expected.insert({"out.png.tmp-xYz789", "out.png.tmp-xYz789/out.3.png"});
        EXPECT_EQ(files_in(work), expected);
        close(held);
        EXPECT_EQ(read_file(work + "/out.png.list"), earlier.at("out.png.list"));
        for (int f : {1, 26, 100}) {
            const std::string name = "out." + std::to_string(f) + ".png";
            EXPECT_TRUE(decode(tool_output(work, {"convert", name, "-depth", "8", "ppm:-"}), name).rgb ==
                        fresh[f - 1].rgb)
                << name;
        }
    }
}

// ---- progress and cancel ------------------------------------------------------------

// The progress callback hears of every frame in order; answering false stops the
// export with nothing written, an older output left as it was.
TEST_F(ExportTest, ProgressCountsTheFramesAndCancelMakesNoOutput) {
    std::vector<RgbFrame> frames;
    for (int i = 0; i < 6; ++i) frames.push_back(moving_block(i % 5, i % 4, i % 2 ? RED : GREEN));
    write_frames(work, "in", frames);
    for (const char* output : {"out.gif", "out.webp", "out.png"}) {
        std::vector<size_t> heard;
        ExportSettings settings;
        settings.progress = [&](size_t done, size_t total) {
            EXPECT_EQ(total, 6u) << output;
            heard.push_back(done);
            return true;
        };
        const ExportResult whole = export_animation(work + "/in.list", work + "/" + output, settings);
        ASSERT_TRUE(whole.ok) << output << ": " << whole.reason;
        EXPECT_FALSE(whole.cancelled);
        ASSERT_FALSE(heard.empty()) << output;
        for (size_t i = 1; i < heard.size(); ++i) EXPECT_EQ(heard[i], heard[i - 1] + 1) << output;
        EXPECT_GE(heard.back(), 5u) << output;

        // Cancelled after two frames: the file from the whole export stays as it was.
        const std::set<std::string> before = files_in(work);
        const std::string kept = read_file(work + "/" + output);
        settings.progress = [](size_t done, size_t) { return done < 2; };
        const ExportResult stopped = export_animation(work + "/in.list", work + "/" + output, settings);
        EXPECT_FALSE(stopped.ok) << output;
        EXPECT_TRUE(stopped.cancelled) << output;
        EXPECT_EQ(read_file(work + "/" + output), kept) << output;
        EXPECT_EQ(files_in(work), before) << output;
    }
}

// ---- the timeline -------------------------------------------------------------------

TEST(ExportTimeline, FrameStartsRoundToTheNearestTickAndNeverDrift) {
    struct Row {
        int fps, ticks;
        std::vector<long> starts;  // of frames 0, 1, 2, ...
    };
    const Row rows[] = {
        {24, 100, {0, 4, 8, 13, 17, 21, 25}},
        {24, 1000, {0, 42, 83, 125, 167, 208, 250}},
        {7, 100, {0, 14, 29, 43, 57, 71, 86, 100}},
        {100, 100, {0, 1, 2, 3}},
        {1, 1000, {0, 1000, 2000}},
    };
    for (const Row& row : rows)
        for (size_t i = 0; i < row.starts.size(); ++i)
            EXPECT_EQ(export_frame_start(static_cast<long>(i), row.fps, row.ticks), row.starts[i])
                << row.fps << " fps, frame " << i;
    EXPECT_EQ(export_frame_start(24 * 3600, 24, 100), 3600 * 100) << "an hour at 24 fps";
}

TEST(ExportFormat, ChosenByTheExtensionInAnyCase) {
    const std::pair<const char*, ExportFormat> rows[] = {
        {"a.gif", ExportFormat::gif},       {"dir.x/A.GIF", ExportFormat::gif}, {"a.webp", ExportFormat::webp},
        {"a.WebP", ExportFormat::webp},     {"a.png", ExportFormat::png},       {"a.png.list", ExportFormat::unknown},
        {"gif", ExportFormat::unknown},     {"a.gif/", ExportFormat::unknown},  {"a.mp4", ExportFormat::mp4},
        {"A.MKV", ExportFormat::mkv},       {"a.webm", ExportFormat::webm},     {"a.mp4.list", ExportFormat::unknown},
        {"a.avi", ExportFormat::unknown},
    };
    for (const auto& [path, format] : rows) EXPECT_EQ(export_format_for(path), format) << path;
}

}  // namespace
