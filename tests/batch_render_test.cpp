// SPDX-License-Identifier: GPL-3.0-or-later
// Batch mode, run as the real program: the argument grammar, every message byte for
// byte, exit statuses, and the files it creates (or, on failure, does not).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch/build_id.h"
#include "batch/render_job.h"
#include "file_test_support.h"
#include "files/image_output.h"
#include "files/scene_file.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "tests/test_scenes.h"

namespace {

// Every expected text carries its final newline, because the tests compare captured output whole.
// Help is a successful answer: its rows in the table expect this on standard output with status 0.
const std::string USAGE_MESSAGE =
    "Usage: tweenly [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>\n";
const std::string NUMBER_MESSAGE = "Incorrect number of arguments. Type 'tweenly -help' for more info\n";
// This one goes with a value that cannot be used, NUMBER_MESSAGE with a wrong count of arguments.
// Both can appear in one run: "-ax" alone is expected to give this message for the sample count
// and then NUMBER_MESSAGE for the missing four arguments.
const std::string ARGUMENTS_MESSAGE = "Incorrect arguments. Type 'tweenly -help' for more info\n";

const std::string TRIANGLE_FILE =
    "Number of Objects: 1\nObject Number: 0\nColor: r: 200, g: 41, b: 17\n"
    "Number of Vertices: 3\nNumber of Keyframes: 2\n"
    "Keyframe for Frame 1\nVertex 0, x: 120, y: 80\nVertex 1, x: 260, y: 95.5\nVertex 2, x: 180, y: 210\n"
    "Keyframe for Frame 12\nVertex 0, x: 320, y: 180.25\nVertex 1, x: 460, y: 195.75\n"
    "Vertex 2, x: 380, y: 310\n";

// Runs the program in `work` with stdout and stderr captured in `capture` (the same
// file when `combined`, to see their order).
ProgramRun run_tweenly(const std::string& work, const std::string& capture, const std::vector<std::string>& args,
                       bool combined = false) {
    // The program path goes first, then each element of `args` as one argument, inner spaces
    // included: "-a 5" in the table stays a single argument.
    std::vector<std::string> arguments = {TWEENLY_BINARY};
    arguments.insert(arguments.end(), args.begin(), args.end());
    return run_program(arguments, work, capture, combined);
}

// An empty optional means the option was not given. A count of 0 is still a value, so a bare "-a",
// passed here as 0, yields "Antialiasing: On" followed by "Number of samples: 0".
std::string summary(int start, int end, const std::string& input, const std::string& label,
                    std::optional<int> aa_samples, std::optional<int> mb_samples) {
    std::string text = "Let's gett reaadddyyy to RENNNDDEERRR!\n";
    text += "Start frame: " + std::to_string(start) + "\n";
    text += "End frame: " + std::to_string(end) + "\n";
    text += "Input file: " + input + "\n";
    text += "Output file label: " + label + "\n";
    text += std::string("Antialiasing: ") + (aa_samples ? "On" : "Off") + "\n";
    if (aa_samples) text += "Number of samples: " + std::to_string(*aa_samples) + "\n";
    text += std::string("Motion blur: ") + (mb_samples ? "On" : "Off") + "\n";
    if (mb_samples) text += "Number of samples: " + std::to_string(*mb_samples) + "\n";
    return text;
}

std::string progress(int first, int last) {
    std::string text;
    // The counter is wider than int because `last` may be 2147483647: an int would overflow on the
    // step past it and the loop could not end. A backwards range such as 5 to 3 gives an empty
    // string.
    for (long long frame = first; frame <= last; ++frame) text += "Rendering Frame " + std::to_string(frame) + "\n";
    return text;
}

// The bytes a frame must have: rendered here, in this process, with the same
// renderer and the Bartlett filter that batch mode always uses.
std::string expected_frame(const std::string& scene_path, int frame, const RenderOptions& options) {
    // One buffer serves all calls and is overwritten by each; the returned string is a separate
    // encoding, so earlier results stay valid.
    static std::vector<uint32_t> pixels(IMAGE_PIXELS);
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.data()};
    Scene scene{};
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(load_scene(scene, scene_path.c_str()).ok) << scene_path;
    // The filter is set on a copy, so whatever filter the caller's options hold has no effect on
    // the expected bytes.
    RenderOptions bartlett = options;
    bartlett.filter = BARTLETT_FILTER;
    render_frame(*test_workspace(), image, scene, frame, bartlett);
    clear_scene(scene);
    return encode_ppm(image);
}

// Gives each test its own temporary root with a `work` directory inside. The program runs in
// `work` while its output is captured in the root, so the capture files do not show up when a test
// lists what the program created.
class BatchRenderTest : public ::testing::Test {
protected:
    // Also called by hand inside the table loops after `work` has been removed, so it must be able
    // to rebuild the directory from nothing. It relies on the root still being there, as
    // create_directory makes one level only.
    void SetUp() override {
        std::filesystem::create_directory(work);
        write_file(work + "/in.obs", TRIANGLE_FILE);
        write_file(work + "/walk", TRIANGLE_FILE);  // a scene file named without ".obs"
    }

    // The files of a successful run of frames first..last with label "out".
    static std::set<std::string> rendered_files(int first, int last) {
        // With first greater than last the loop adds nothing, leaving the two inputs and the list:
        // what an accepted but empty range should produce.
        std::set<std::string> names = {"in.obs", "walk", "out.list"};
        for (long long frame = first; frame <= last; ++frame) names.insert("out." + std::to_string(frame) + ".ppm");
        return names;
    }

    // Compares each frame with the one rendered in process from in.obs, so a test wanting another
    // scene must overwrite that file. The list is built in the same pass and must name the frames
    // in ascending order, one per line. The images are compared inside EXPECT_TRUE so that a
    // mismatch prints a name instead of two whole files.
    void expect_frames(int first, int last, const RenderOptions& options, const std::string& context) {
        std::string list;
        for (long long frame = first; frame <= last; ++frame) {
            const std::string name = "out." + std::to_string(frame) + ".ppm";
            list += name + "\n";
            EXPECT_TRUE(read_file(work + "/" + name) ==
                        expected_frame(work + "/in.obs", static_cast<int>(frame), options))
                << context << ": " << name << " differs from the frame rendered in process";
        }
        EXPECT_EQ(read_file(work + "/out.list"), list) << context;
    }

    // Must be declared before `work`, which is initialised from it; members are initialised in
    // declaration order.
    TempDirectory root;
    const std::string work = root / "work";
};

// ---- the argument table --------------------------------------------------------

TEST_F(BatchRenderTest, EveryRowOfTheArgumentTable) {
    // `frames` separates three outcomes. Empty: the run stops without creating files, as for help
    // or a refusal. An ascending pair: those frames and their list. A descending pair, such as {5,
    // 3}: the job is accepted with status 0 and leaves an empty list.
    struct Row {
        std::vector<std::string> args;
        std::string out;
        int status;
        std::optional<std::pair<int, int>> frames;  // rendered range, label "out"
        RenderOptions options;
    };
    const std::set<std::string> inputs = {"in.obs", "walk"};
    auto options = [](bool aa, int aa_n, bool mb, int mb_n) {
        RenderOptions o;
        o.antialias = aa;
        o.aa_samples = aa_n;
        o.motion_blur = mb;
        o.mb_samples = mb_n;
        return o;
    };
    // Expected settings for runs with neither option. Rows that render nothing carry it unused,
    // among them the saturated row, which turns both options on but has a backwards range.
    const RenderOptions plain;
    // Numbers are read from their leading part: "12abc" is 12 and "-a16x" is 16. "x" as a frame
    // reads as 0 and is refused just as "0" is, while negative frames are accepted, so -3 to 2
    // renders six frames, frame 0 included. A bad sample count is milder than a bad frame: "-ax"
    // prints the message, then goes on with 0 samples. The order of options counts too: after
    // "-m8", "-a16" is one argument too many.
    const Row rows[] = {
        {{"-help"}, USAGE_MESSAGE, 0, {}, plain},
        {{"-help", "1", "2", "x", "y"}, USAGE_MESSAGE, 0, {}, plain},
        {{"-HELP"}, NUMBER_MESSAGE, 2, {}, plain},
        // The common spellings of help, as the first argument, give the same usage text.
        {{"-h"}, USAGE_MESSAGE, 0, {}, plain},
        {{"--help"}, USAGE_MESSAGE, 0, {}, plain},
        {{"-h", "1", "2", "x", "y"}, USAGE_MESSAGE, 0, {}, plain},
        {{"--help", "1", "2", "x"}, USAGE_MESSAGE, 0, {}, plain},
        {{"--HELP"}, NUMBER_MESSAGE, 2, {}, plain},
        {{"--version"}, std::string("tweenly 0.1.0\nbuild ") + tweenly_build_id() + "\n", 0, {}, plain},
        {{"-version"}, NUMBER_MESSAGE, 2, {}, plain},
        // Only a first argument is taken so: later, batch mode's grammar applies.
        {{"-a16", "-h", "2", "in.obs", "out"}, ARGUMENTS_MESSAGE, 2, {}, plain},
        {{"-a16", "--version", "2", "in.obs", "out"}, ARGUMENTS_MESSAGE, 2, {}, plain},
        {{"-a16", "export", "2", "in.obs", "out"}, ARGUMENTS_MESSAGE, 2, {}, plain},
        {{"-a16", "-m8", "1", "2", "in.obs", "out"},
         summary(1, 2, "in.obs", "out", 16, 8) + progress(1, 2), 0, {{1, 2}}, options(true, 16, true, 8)},
        {{"-m8", "-a16", "1", "10", "in.obs", "out"}, NUMBER_MESSAGE, 2, {}, plain},
        {{"-a", "1", "3", "in.obs", "out"}, summary(1, 3, "in.obs", "out", 0, {}) + progress(1, 3), 0,
         {{1, 3}}, options(true, 0, false, 0)},
        {{"-ax", "1", "3", "in.obs", "out"},
         ARGUMENTS_MESSAGE + summary(1, 3, "in.obs", "out", 0, {}) + progress(1, 3), 0, {{1, 3}},
         options(true, 0, false, 0)},
        {{"-a16x", "1", "3", "in.obs", "out"}, summary(1, 3, "in.obs", "out", 16, {}) + progress(1, 3), 0,
         {{1, 3}}, options(true, 16, false, 0)},
        {{"-a16"}, NUMBER_MESSAGE, 2, {}, plain},
        {{"-ax"}, ARGUMENTS_MESSAGE + NUMBER_MESSAGE, 2, {}, plain},
        {{"0", "5", "in.obs", "out"}, ARGUMENTS_MESSAGE, 2, {}, plain},
        {{"5", "x", "in.obs", "out"}, ARGUMENTS_MESSAGE, 2, {}, plain},
        {{"12abc", "14", "in.obs", "out"}, summary(12, 14, "in.obs", "out", {}, {}) + progress(12, 14), 0,
         {{12, 14}}, plain},
        {{"-3", "2", "in.obs", "out"}, summary(-3, 2, "in.obs", "out", {}, {}) + progress(-3, 2), 0,
         {{-3, 2}}, plain},
        {{"5", "3", "in.obs", "out"}, summary(5, 3, "in.obs", "out", {}, {}), 0, {{5, 3}}, plain},
        {{"1", "1", "walk", "out"}, summary(1, 1, "walk", "out", {}, {}) + progress(1, 1), 0, {{1, 1}}, plain},
        // %d and atoi details: white space and signs, a lone sign, saturation to the int range.
        {{"-a 5", "-m+3", " 7", "+7", "in.obs", "out"},
         summary(7, 7, "in.obs", "out", 5, 3) + progress(7, 7), 0, {{7, 7}}, options(true, 5, true, 3)},
        {{"-a-", "-m+x", "2", "2", "in.obs", "out"},
         ARGUMENTS_MESSAGE + summary(2, 2, "in.obs", "out", 0, 0) + progress(2, 2), 0, {{2, 2}},
         options(true, 0, true, 0)},
        {{"-a99999999999", "-m-99999999999", "99999999999", "-99999999999", "in.obs", "out"},
         summary(2147483647, -2147483647 - 1, "in.obs", "out", 2147483647, -2147483647 - 1), 0,
         {{2147483647, -2147483647 - 1}}, plain},
        // A range ending at the top of the int range ends there.
        {{"2147483646", "99999999999", "in.obs", "out"},
         summary(2147483646, 2147483647, "in.obs", "out", {}, {}) + progress(2147483646, 2147483647), 0,
         {{2147483646, 2147483647}}, plain},
    };
    for (const Row& row : rows) {
        std::string context;
        for (const std::string& arg : row.args) context += "'" + arg + "' ";
        // Each row starts from a rebuilt directory; frames left by the row before would otherwise
        // be counted as files this run created.
        std::filesystem::remove_all(work);
        SetUp();
        const ProgramRun run = run_tweenly(work, root.path(), row.args);
        EXPECT_EQ(run.out, row.out) << context;
        // Holds for refusals as well: wrong arguments are reported on standard output with status
        // 2, unlike file failures, which use standard error and status 1.
        EXPECT_EQ(run.err, "") << context;
        EXPECT_EQ(run.status, row.status) << context;
        if (!row.frames) {
            EXPECT_EQ(files_in(work), inputs) << context << ": no file is created";
            continue;
        }
        const auto [first, last] = *row.frames;
        EXPECT_EQ(files_in(work), first <= last ? rendered_files(first, last) : rendered_files(1, 0)) << context;
        if (first <= last) expect_frames(first, last, row.options, context);
        else EXPECT_EQ(read_file(work + "/out.list"), "") << context;
    }
}

// A label with a directory part: the files must land in that directory, under the rest of the
// label.
TEST_F(BatchRenderTest, TheWorkedExample) {
    // The directory has to exist beforehand; the failure table expects a label in a missing
    // directory to end the run.
    std::filesystem::create_directory(work + "/out");
    std::filesystem::copy_file(std::string(TWEENLY_SOURCE_DIR) + "/examples/walk.obs", work + "/walk.obs");
    const ProgramRun run = run_tweenly(work, root.path(), {"-a16", "1", "3", "walk.obs", "out/walk"});
    // Written out in full rather than built with summary() and progress(), so a mistake in those
    // helpers cannot hide here.
    EXPECT_EQ(run.out,
              "Let's gett reaadddyyy to RENNNDDEERRR!\n"
              "Start frame: 1\n"
              "End frame: 3\n"
              "Input file: walk.obs\n"
              "Output file label: out/walk\n"
              "Antialiasing: On\n"
              "Number of samples: 16\n"
              "Motion blur: Off\n"
              "Rendering Frame 1\n"
              "Rendering Frame 2\n"
              "Rendering Frame 3\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files_in(work + "/out"),
              (std::set<std::string>{"walk.1.ppm", "walk.2.ppm", "walk.3.ppm", "walk.list"}));
    // The list names its frames without the "out/" of the label, relative to the list's own
    // directory.
    EXPECT_EQ(read_file(work + "/out/walk.list"), "walk.1.ppm\nwalk.2.ppm\nwalk.3.ppm\n");
    RenderOptions options;
    options.antialias = true;
    options.aa_samples = 16;
    for (int frame = 1; frame <= 3; ++frame) {
        const std::string name = work + "/out/walk." + std::to_string(frame) + ".ppm";
        const std::string bytes = read_file(name);
        // Checked before the content, so that a truncated file shows up as a plain size
        // difference.
        EXPECT_EQ(bytes.size(), 720030u) << name;
        EXPECT_TRUE(bytes == expected_frame(work + "/walk.obs", frame, options)) << name;
    }
}

// A scene whose keys ease renders eased, motion blur included: the frames between
// the keys are the eased ones (rendered here from the same file) and not the
// frames of the same scene without its easing lines.
TEST_F(BatchRenderTest, EasedKeysRenderEased) {
    std::string eased = TRIANGLE_FILE;
    // find() stops at the first match, so the line goes into the key at frame 1, between its
    // heading and its first vertex; the key at frame 12 gets none.
    eased.insert(eased.find("Vertex 0"), "Easing: cubic-bezier(0.68, -0.55, 0.27, 1.55)\n");
    write_file(work + "/in.obs", eased);
    // The program is not given this file; it is rendered in process as the unwanted result.
    write_file(work + "/linear.obs", TRIANGLE_FILE);
    const ProgramRun run = run_tweenly(work, root.path(), {"-m8", "1", "12", "in.obs", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    RenderOptions options;
    options.motion_blur = true;
    options.mb_samples = 8;
    expect_frames(1, 12, options, "eased, motion blur 8");
    // Frames 1 and 12 are left out because they carry the keys, whose shapes are the same in both
    // files.
    for (int frame = 2; frame <= 11; ++frame)
        EXPECT_FALSE(read_file(work + "/out." + std::to_string(frame) + ".ppm") ==
                     expected_frame(work + "/linear.obs", frame, options))
            << "frame " << frame << " is the linear one";
}

// ---- failures: a message on standard error, exit status 1 ------------------------

TEST_F(BatchRenderTest, FilesThatCannotBeReadOrWrittenEndTheRunWithStatusOne) {
    // `prepare` runs on a freshly set up directory and creates the obstacle. `out` is the complete
    // standard output, while the error is matched by parts. Directories count in `files_after`
    // too, so an obstacle directory must be listed there.
    struct Row {
        const char* name;
        std::function<void(const std::string& work)> prepare;
        std::vector<std::string> args;
        std::string out;
        std::vector<std::string> error_parts;  // each must appear in the message
        std::set<std::string> files_after;     // besides in.obs and walk
    };
    // The summary is expected even when the scene cannot be loaded, so it is printed before
    // loading. Progress lines then show how far a job got: none for a scene or list failure, two
    // when the second frame fails.
    const Row rows[] = {
        {"missing scene file", [](const std::string&) {}, {"1", "2", "missing.obs", "out"},
         summary(1, 2, "missing.obs", "out", {}, {}), {"missing.obs", "No such file or directory"}, {}},
        {"refused scene file",
         [](const std::string& w) { write_file(w + "/bad.obs", "Number of Objects: 11\n"); },
         {"1", "2", "bad.obs", "out"}, summary(1, 2, "bad.obs", "out", {}, {}),
         {"bad.obs", "line 1", "object count 11"}, {"bad.obs"}},
        {"list file cannot be created", [](const std::string&) {}, {"1", "2", "in.obs", "nodir/out"},
         summary(1, 2, "in.obs", "nodir/out", {}, {}), {"nodir/out.list", "No such file or directory"}, {}},
        {"frame file cannot be created: the list names the frames before it",
         [](const std::string& w) {
             // A directory in the place of frame 2's file makes creating that file fail whatever
             // the user's permissions are. Frame 1 is already written by then and frame 3 is not
             // begun.
             std::filesystem::create_directory(w + "/out.2.ppm");
             write_file(w + "/out.list", "old list\n");
         },
         {"1", "3", "in.obs", "out"}, summary(1, 3, "in.obs", "out", {}, {}) + progress(1, 2),
         {"out.2.ppm", "Is a directory"}, {"out.1.ppm", "out.2.ppm", "out.list"}},
        // Found before any frame is rendered, not after all of them.
        {"list file is a directory",
         [](const std::string& w) { std::filesystem::create_directory(w + "/out.list"); },
         {"1", "2", "in.obs", "out"}, summary(1, 2, "in.obs", "out", {}, {}),
         {"out.list", "Is a directory"}, {"out.list"}},
        {"bad easing line",
         [](const std::string& w) {
             std::string text = TRIANGLE_FILE;
             text.insert(text.find("Vertex 0"), "Easing: wobble\n");
             write_file(w + "/bad.obs", text);
         },
         {"1", "2", "bad.obs", "out"}, summary(1, 2, "bad.obs", "out", {}, {}),
         {"bad.obs", "line 7: Easing: wobble is not linear, ease-in, ease-out, ease-in-out, hold or "
                     "cubic-bezier(x1, y1, x2, y2)"},
         {"bad.obs"}},
    };
    for (const Row& row : rows) {
        // Each case runs twice: with separate streams to check what goes where, and with both in
        // one file to check the order. Standard output to a file is normally buffered, so an error
        // written without flushing it first would land ahead of the summary.
        for (bool combined : {false, true}) {
            std::filesystem::remove_all(work);
            SetUp();
            row.prepare(work);
            const ProgramRun run = run_tweenly(work, root.path(), row.args, combined);
            EXPECT_EQ(run.status, 1) << row.name;
            std::set<std::string> expected_files = {"in.obs", "walk"};
            expected_files.insert(row.files_after.begin(), row.files_after.end());
            EXPECT_EQ(files_in(work), expected_files) << row.name;
            if (combined) {
                // Standard output first, then the one message: nothing after it.
                ASSERT_EQ(run.out.compare(0, row.out.size(), row.out), 0) << row.name << ":\n" << run.out;
                // Depends on the fatal assertion above: substr throws if the output is shorter
                // than the expected text.
                const std::string message = run.out.substr(row.out.size());
                EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << row.name << ": " << message;
                continue;
            }
            EXPECT_EQ(run.out, row.out) << row.name;
            for (const std::string& part : row.error_parts)
                EXPECT_NE(run.err.find(part), std::string::npos) << row.name << ": " << run.err;
        }
    }
    // The failed job's list names the frames it wrote before the failure, not the
    // old list's frames: a list never names frames of two renders.
    std::filesystem::remove_all(work);
    SetUp();
    // Chosen by position: index 3 is the row whose second frame cannot be created. Inserting a row
    // before it means changing this index and the one in the next line.
    rows[3].prepare(work);
    run_tweenly(work, root.path(), rows[3].args);
    // Frame 2 had its progress line printed but no file written, so it must not be listed.
    EXPECT_EQ(read_file(work + "/out.list"), "out.1.ppm\n");
}

// ---- no length limit on paths and labels ---------------------------------------

TEST_F(BatchRenderTest, LongPathsAndLabelsAreUsedWhole) {
    std::string deep = "d";
    // Twenty levels of 60 letters, each with a slash, after the "d" make 1 + 20 * 61 = 1221
    // characters, and "/walk" brings the label to 1226. Each single name stays well under the
    // usual 255-byte limit, so the total length alone is tested.
    for (int level = 0; level < 20; ++level) deep += "/" + std::string(60, static_cast<char>('a' + level));
    std::filesystem::create_directories(work + "/" + deep);
    write_file(work + "/" + deep + "/scene.obs", TRIANGLE_FILE);
    const std::string input = deep + "/scene.obs";
    const std::string label = deep + "/walk";
    // Guards the test itself: if the path were made shorter, the checks below would pass without
    // proving anything.
    ASSERT_GT(label.size(), 1100u);
    const ProgramRun run = run_tweenly(work, root.path(), {"1", "2", input, label});
    EXPECT_EQ(run.out, summary(1, 2, input, label, {}, {}) + progress(1, 2));
    EXPECT_EQ(run.status, 0) << run.err;
    // Reading back through the full path shows that the label was not cut: a shortened one would
    // have put the files elsewhere.
    EXPECT_EQ(read_file(work + "/" + label + ".list"), "walk.1.ppm\nwalk.2.ppm\n");
    EXPECT_EQ(read_file(work + "/" + label + ".2.ppm").size(), 720030u);
}

}  // namespace
