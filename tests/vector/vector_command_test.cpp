// SPDX-License-Identifier: GPL-3.0-or-later
// `tweenly export` to .svg and .json, run as the real program: the file is the scene's
// (as the writers make it from the scene batch mode reads), the refused command lines,
// a scene that cannot be read named as batch mode names it, and nothing half made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_test_support.h"
#include "files/scene_file.h"
#include "vector/vector_export.h"

namespace {

// Runs the program in a scratch directory and checks its exit status, both output streams and the
// files it leaves. Successful exports are compared with text that the test makes itself by calling
// the scene reader and the writers directly. Three outcomes are told apart: status 0 with a report
// on standard output, status 2 with a message and this usage text on standard output, and status 1
// with the reason on standard error. The failing cases also check the directory, so that a refused
// or broken export leaves no new file behind.
const std::string USAGE =
    "Usage: tweenly export [--fps <N>] [--loop <N>] [--quality <Q>] <listfile> "
    "<outfile.gif|.webp|.png|.mp4|.webm|.mkv>\n"
    "       tweenly export [--fps <N>] [--loop <N>] [--frames <A> <B>] <scene.obs> <outfile.svg|.json>\n";

const std::string WALK = std::string(TWEENLY_SOURCE_DIR) + "/examples/walk.obs";

// GoogleTest builds a new fixture for each test, so every test starts with its own work directory
// and cannot see another's files.
class VectorCommandTest : public ::testing::Test {
protected:
    // Takes the arguments by value because the program's path is put in front of them. The capture
    // directory is separate from work, so nothing kept there can turn up in files_in(work.path()).
    ProgramRun tweenly(std::vector<std::string> args) {
        args.insert(args.begin(), TWEENLY_BINARY);
        TempDirectory capture;
        return run_program(args, work.path(), capture.path());
    }

    // Uses the same reader and writers as the export, so a match shows that the command passed on
    // the right scene, settings and format, not that the writers are right. The text is made
    // before clear_scene empties the scene. Any format but svg gives Lottie text.
    std::string expected_text(const std::string& scene_path, const VectorSettings& settings, VectorFormat format) {
        Scene scene = {};
        EXPECT_TRUE(load_scene(scene, scene_path.c_str()).ok);
        const std::string text = format == VectorFormat::svg ? svg_text(scene, settings) : lottie_text(scene, settings);
        clear_scene(scene);
        return text;
    }

    TempDirectory work;
};

TEST_F(VectorCommandTest, WritesTheScenesSvgAndLottieForTheRangeAndRate) {
    struct Row {
        std::vector<std::string> options;
        std::string output;
        VectorSettings settings;
        std::string report;
    };
    // The settings are rate, loop, first and last frame; a row without options shows the defaults
    // 24, 0, 1 and 100. Both ends of a range count, so 20 to 60 is 60 - 20 + 1 = 41 frames. The
    // name walk.SVG checks that the extension's case does not matter and that the report repeats
    // the name as given.
    const Row rows[] = {
        {{}, "walk.svg", {24, 0, 1, 100}, "Exported 100 frames (frames 1 to 100) at 24 fps to walk.svg (animated SVG)\n"},
        {{"--fps", "10", "--loop", "3", "--frames", "20", "60"}, "walk.SVG", {10, 3, 20, 60},
         "Exported 41 frames (frames 20 to 60) at 10 fps to walk.SVG (animated SVG)\n"},
        {{"--frames", "50", "50"}, "one.json", {24, 0, 50, 50},
         "Exported 1 frame (frames 50 to 50) at 24 fps to one.json (Lottie)\n"},
        {{"--fps", "60"}, "walk.json", {60, 0, 1, 100}, "Exported 100 frames (frames 1 to 100) at 60 fps to walk.json (Lottie)\n"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(WALK);
        args.push_back(row.output);
        const ProgramRun result = tweenly(args);
        EXPECT_EQ(result.status, 0) << row.output << ": " << result.err;
        EXPECT_EQ(result.out, row.report);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(work / row.output), expected_text(WALK, row.settings, vector_format_for(row.output)))
            << row.output;
    }
}

// The scene's Easing lines reach the export through batch mode's reader: the file is
// the writers' for the scene as read, its timings carried.
TEST_F(VectorCommandTest, ExportsTheTimingOfTheScenesKeys) {
    const std::string eased = std::string(TWEENLY_SOURCE_DIR) + "/tests/vector/eased.obs";
    for (const std::string output : {"eased.svg", "eased.json"}) {
        const ProgramRun result = tweenly({"export", "--frames", "10", "90", eased, output});
        EXPECT_EQ(result.status, 0) << output << ": " << result.err;
        const std::string text = read_file(work / output);
        EXPECT_EQ(text, expected_text(eased, {24, 0, 10, 90}, vector_format_for(output))) << output;
        // Equality alone would still hold if the reader dropped the Easing lines, since the
        // expected text comes through the same reader. Looking for a spline, or for a Lottie hold,
        // shows that the timing is really there.
        EXPECT_NE(text.find(output == "eased.svg" ? "calcMode=\"spline\"" : "\"h\":1"), std::string::npos) << output;
    }
}

TEST_F(VectorCommandTest, RefusedCommandLinesSayWhichInputEachOutputTakesAndMakeNothing) {
    write_file(work / "scene.obs", read_file(WALK));
    write_file(work / "frames.list", "frames.1.ppm\n");
    // The same content as frames.list under another extension: the message must still call it a
    // list of frames.
    write_file(work / "frames.txt", "frames.1.ppm\n");
    write_file(work / "scene.list", read_file(WALK));  // a scene by its content, whatever its name
    struct Row {
        std::vector<std::string> args;  // after "export"
        std::string message;
    };
    // The --frames rows sit just outside each bound: 0 is below the first frame, 50 49 runs
    // backwards, 101 is past the last frame, and 1x has text after its digit.
    const Row rows[] = {
        {{"--quality", "50", "scene.obs", "out.svg"},
         "--quality is for .mp4 and .webm: an .svg or .json player draws with its own antialiasing.\n"},
        {{"--quality", "50", "scene.obs", "out.json"},
         "--quality is for .mp4 and .webm: an .svg or .json player draws with its own antialiasing.\n"},
        {{"--loop", "2", "scene.obs", "out.json"},
         "--loop is for GIF, WebP and SVG: a Lottie player repeats as its page asks.\n"},
        {{"frames.list", "out.svg"},
         "'frames.list' is a list of frames: an .svg or .json is made from a scene file (.obs); a list of frames "
         "makes .gif, .webp, .png, .mp4, .webm and .mkv.\n"},
        {{"frames.txt", "out.json"},
         "'frames.txt' is a list of frames: an .svg or .json is made from a scene file (.obs); a list of frames "
         "makes .gif, .webp, .png, .mp4, .webm and .mkv.\n"},
        {{"scene.obs", "out.gif"},
         "'scene.obs' is a scene file: .gif, .webp, .png, .mp4, .webm and .mkv are made from a list of rendered "
         "frames; a scene file makes .svg and .json.\n"},
        {{"scene.list", "out.mp4"},
         "'scene.list' is a scene file: .gif, .webp, .png, .mp4, .webm and .mkv are made from a list of rendered "
         "frames; a scene file makes .svg and .json.\n"},
        {{"--frames", "1", "2", "frames.list", "out.gif"},
         "--frames is for .svg and .json: a list's frames are exported as listed.\n"},
        {{"--frames", "0", "5", "scene.obs", "out.svg"},
         "--frames takes two frames A and B, 1 <= A <= B <= 100, not '0' '5'.\n"},
        {{"--frames", "50", "49", "scene.obs", "out.svg"},
         "--frames takes two frames A and B, 1 <= A <= B <= 100, not '50' '49'.\n"},
        {{"--frames", "1", "101", "scene.obs", "out.svg"},
         "--frames takes two frames A and B, 1 <= A <= B <= 100, not '1' '101'.\n"},
        {{"--frames", "1x", "2", "scene.obs", "out.svg"},
         "--frames takes two frames A and B, 1 <= A <= B <= 100, not '1x' '2'.\n"},
        {{"--frames", "3"}, "The option --frames needs two frame numbers.\n"},
        {{"scene.obs", "out.svg", "more"}, "Give a list file and an output file.\n"},
        {{"scene.obs", "out.avi"},
         "Cannot tell the format of 'out.avi': name it .gif, .webp, .png, .mp4, .webm, .mkv, .svg or .json.\n"},
    };
    // Taken after the inputs are written, so any name that appears later was made by a refused
    // command.
    const std::set<std::string> before = files_in(work.path());
    for (const Row& row : rows) {
        std::string context = "export";
        for (const std::string& arg : row.args) context += " '" + arg + "'";
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ProgramRun result = tweenly(args);
        EXPECT_EQ(result.status, 2) << context;
        EXPECT_EQ(result.out, row.message + USAGE) << context;
        EXPECT_EQ(result.err, "") << context;
        EXPECT_EQ(files_in(work.path()), before) << context;
    }
}

// A scene batch mode refuses is refused here with batch mode's words (its line), and
// a file that cannot be written whole is not written: an older one stays as it was.
TEST_F(VectorCommandTest, FailuresNameTheLineOrTheFileAndLeaveTheOlderOutput) {
    std::string broken = read_file(WALK);
    // Both texts are 22 characters long, so the rest of the file, its line numbers included, stays
    // in place. If walk.obs no longer holds this text, find gives npos and replace throws
    // std::out_of_range.
    broken.replace(broken.find("Number of Vertices: 16"), 22, "Number of Vertices: 1x");
    write_file(work / "broken.obs", broken);
    write_file(work / "old.svg", "older");
    write_file(work / "old.json", "older");
    // Batch mode's own error output becomes the expected text for the first two rows below, so its
    // wording is not repeated here.
    const ProgramRun batch = tweenly({"1", "1", "broken.obs", "frame"});
    // Must stop the test: with an empty batch.err, the prefix comparison below would compare
    // nothing and pass.
    ASSERT_NE(batch.err.find("line 4"), std::string::npos) << batch.err;
    struct Row {
        std::vector<std::string> args;
        std::string error;  // standard error, whole
    };
    const Row rows[] = {
        {{"export", "broken.obs", "old.svg"}, batch.err},
        {{"export", "broken.obs", "old.json"}, batch.err},
        {{"export", "missing.obs", "old.svg"},
         "tweenly: cannot load the scene file missing.obs: No such file or directory\n"},
        {{"export", WALK, "no/such/dir/out.json"}, "tweenly: cannot write no/such/dir/out.json: "},
    };
    for (const Row& row : rows) {
        const ProgramRun result = tweenly(row.args);
        EXPECT_EQ(result.status, 1) << row.args[1];
        EXPECT_EQ(result.out, "") << row.args[1];
        // Compares only as many characters as the row gives, which lets the last row leave out the
        // system's reason after the colon.
        EXPECT_EQ(result.err.substr(0, row.error.size()), row.error) << row.args[1];
    }
    {
        // A write that fails part way: the whole file is larger than the limit.
        const FileSizeLimit limit(1000);
        // Works only while the SVG of walk.obs is larger than the 1000 given above; a smaller one
        // would be written whole and replace old.svg.
        const ProgramRun result = tweenly({"export", WALK, "old.svg"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tweenly: cannot write old.svg: File too large\n");
    }
    EXPECT_EQ(read_file(work / "old.svg"), "older");
    EXPECT_EQ(read_file(work / "old.json"), "older");
    // The exact set of names also shows that no partly written file stayed behind, from the
    // exports or from the batch run.
    EXPECT_EQ(files_in(work.path()), (std::set<std::string>{"broken.obs", "old.json", "old.svg"}));
}

TEST_F(VectorCommandTest, ALostReportIsAFailure) {
    TempDirectory capture;
    // The shell gets the two paths as $0 and $1, so they need no quoting inside the script. Each
    // write to /dev/full fails as if the disk were full, and exec makes the status the program's
    // own.
    const ProgramRun result = run_program(
        {"sh", "-c", std::string("exec \"$0\" export \"$1\" out.svg >/dev/full"), TWEENLY_BINARY, WALK}, work.path(),
        capture.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos) << result.err;
}

// Telling a scene from a list looks into ordinary files only: a list that comes
// through a pipe is read once, by the export, whole.
TEST_F(VectorCommandTest, AListThroughAPipeIsLeftToTheExport) {
    // A complete 2 by 2 binary PPM: 2 * 2 pixels of 3 bytes each make the 12 bytes after the
    // header.
    write_file(work / "a.1.ppm", std::string("P6\n2 2\n255\n") + std::string(12, '\x7f'));
    TempDirectory capture;
    // The background printf waits until the pipe is opened for reading and writes the list just
    // once. A first look that opened the pipe could use up that list and leave the export waiting;
    // timeout then ends the run after 20 seconds with a status other than 0.
    const ProgramRun result = run_program(
        {"sh", "-c", "mkfifo in.list && { printf 'a.1.ppm\\n' > in.list & } && exec timeout 20 \"$0\" export in.list out.png",
         TWEENLY_BINARY},
        work.path(), capture.path());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // The one listed frame came out, so the export itself received the list's line.
    EXPECT_EQ(read_file(work / "out.png.list"), "out.1.png\n");
}

}  // namespace
