// SPDX-License-Identifier: GPL-3.0-or-later
// Batch mode's argument handling with any argument vector.
//
// The input is split at NUL bytes into the arguments after the program name.
// run_batch_render runs in-process inside a fresh directory that holds a good scene
// file ("s.obs"), the same scene under a name without extension ("walk"), a refused
// file ("bad.obs") and an empty subdirectory ("sub"); standard output and standard
// error are captured. A small model of the argument rules predicts the messages;
// the run must print exactly them and exit with
//   0  -help, or every frame rendered and written,
//   1  the scene file cannot be opened or is refused (standard error names it; no
//      output file is made), or an output file cannot be created (standard error;
//      the frames announced so far are a prefix of the range),
//   2  the number message, or the arguments message for a frame that reads as 0,
// and leave no file in the directory beyond the list file and frames it names.
//
// Bounds, so that each input runs in milliseconds: at most 8 arguments; a frame
// range of at most 3 frames; at most 16 passes per frame (antialiasing grid
// positions x motion-blur sub-frames). Arguments that start with '/' or contain
// ".." are skipped too, since they may name files outside the directory.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/batch_render.h"
#include "files/image_output.h"
#include "fuzz/fuzz_support.h"
#include "render/renderer.h"

namespace {

// Turns the fuzz bytes into an argument vector, predicts the outcome with a small parser of its
// own, then runs batch mode in-process and compares status, text and files with the prediction.
// LLVMFuzzerInitialize has to run first: it fixes the resolved paths and records the prepared
// entries, which each run later subtracts from what it finds. An input that reaches the run builds
// the work directory, enters it, runs, returns to the original directory, checks the results and
// removes the directory, so the next input starts from the same state.
const char* const USAGE =
    "Usage: tweenly [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>\n";
const char* const NUMBER_MESSAGE = "Incorrect number of arguments. Type 'tweenly -help' for more info\n";
const char* const ARGUMENTS_MESSAGE = "Incorrect arguments. Type 'tweenly -help' for more info\n";

constexpr size_t MAX_ARGUMENTS = 8;
constexpr long MAX_FRAMES = 3;
constexpr long MAX_PASSES = 16;

const char* const GOOD_SCENE =
    "Number of Objects: 2\n"
    "Object Number: 0\n"
    "Color: r: 200, g: 41, b: 17\n"
    "Number of Vertices: 3\n"
    "Number of Keyframes: 2\n"
    "Keyframe for Frame 1\n"
    "Vertex 0, x: 120, y: 80\n"
    "Vertex 1, x: 260, y: 95.5\n"
    "Vertex 2, x: 180, y: 210\n"
    "Keyframe for Frame 3\n"
    "Vertex 0, x: 320, y: 180.25\n"
    "Vertex 1, x: 460, y: 195.75\n"
    "Vertex 2, x: 380, y: 310\n"
    "Object Number: 1\n"
    "Color: r: 0, g: 255, b: 90\n"
    "Number of Vertices: 4\n"
    "Number of Keyframes: 1\n"
    "Keyframe for Frame 2\n"
    "Vertex 0, x: -10, y: 390\n"
    "Vertex 1, x: 610, y: 390\n"
    "Vertex 2, x: 610, y: 420\n"
    "Vertex 3, x: -10, y: 420\n";
// Announces objects that never follow, so loading it has to fail.
const char* const BAD_SCENE = "Number of Objects: 11\n";

std::string original_directory;  // libFuzzer reads its inputs by relative paths
std::string base_directory;
// Kept in resolved form, because entry_name and the scene check compare it as plain text with
// realpath results.
std::string work_directory;
std::string good_scene_real;
std::string walk_real;
// Names relative to the work directory, in the form list_entries gives, so the two sets can be
// compared directly.
std::set<std::string> prepared_entries;

// Written out instead of calling isspace, which depends on the locale and is undefined for
// negative char values, and fuzz bytes above 127 can be negative.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sign and digits, saturated to the int range; false without a digit.
bool model_int(const char* p, int& value) {
    bool negative = false;
    // Takes one sign at the most: "-5" gives -5, while "+-5" has no digit after its sign and
    // returns false with value untouched.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!is_digit(*p)) return false;
    long long magnitude = 0;
    for (; is_digit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // The cap lies beyond both int limits, yet ten times it plus 9 still fits in long long, so
        // a digit string of whatever length cannot overflow. "99999999999" is held at 3000000000
        // and then clamped to INT_MAX below.
        if (magnitude > 3000000000LL) magnitude = 3000000000LL;
    }
    long long v = negative ? -magnitude : magnitude;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = static_cast<int>(v);
    return true;
}

// Text after the digits is ignored, so "3x" reads as 3. Without a digit model_int leaves value at
// 0, so "abc" and "0" look the same to the caller, which refuses both.
int model_frame(const char* text) {
    while (is_space(*text)) ++text;
    int value = 0;
    model_int(text, value);
    return value;
}

// The count after "-a" or "-m"; adds the arguments message for a non-digit.
int model_count(const char* text, std::string& messages) {
    while (is_space(*text)) ++text;
    int count = 0;
    // Trailing text after a digit passes silently: "-a4x" counts 4. Without a digit the count is
    // 0, and the message depends on what is left after one optional sign: "-a" and "-a+" add
    // nothing, "-ax" and "-a+-" add the message.
    if (model_int(text, count)) return count;
    if (*text == '+' || *text == '-') ++text;
    if (*text != '\0') messages += ARGUMENTS_MESSAGE;
    return 0;
}

void write_text(const std::string& path, const char* text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "cannot create %s", path.c_str());
    std::fputs(text, file);
    std::fclose(file);
}

void prepare_directory() {
    // mkdir fails if the directory is still there, so each way out of a run has to remove it
    // before the next input.
    FUZZ_CHECK(mkdir(work_directory.c_str(), 0755) == 0, "mkdir %s", work_directory.c_str());
    write_text(work_directory + "/s.obs", GOOD_SCENE);
    write_text(work_directory + "/walk", GOOD_SCENE);
    write_text(work_directory + "/bad.obs", BAD_SCENE);
    FUZZ_CHECK(mkdir((work_directory + "/sub").c_str(), 0755) == 0, "mkdir sub");
}

void list_entries(const std::string& directory, const std::string& prefix, std::set<std::string>& out) {
    DIR* dir = opendir(directory.c_str());
    // A directory that cannot be opened simply adds no entries.
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        out.insert(prefix + name);
        struct stat info;
        // lstat does not follow symbolic links, so a link to a directory is listed but not
        // entered, and the walk can neither loop nor leave the tree.
        if (lstat((directory + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            list_entries(directory + "/" + name, prefix + name + "/", out);
    }
    closedir(dir);
}

// The path as the directory's own entry ("sub/x"), or "" if it is not inside it.
std::string entry_name(const std::string& path) {
    std::string absolute = path.empty() || path[0] != '/' ? work_directory + "/" + path : path;
    // Resolve the directory part only: the file itself may not exist.
    const size_t slash = absolute.rfind('/');
    const std::string dir = absolute.substr(0, slash);
    const std::string leaf = absolute.substr(slash + 1);
    char resolved[PATH_MAX];
    // realpath fails when the directory part does not exist, as for "nodir/x". No file can be
    // created there, so the path has no entry name.
    if (realpath(dir.c_str(), resolved) == nullptr) return "";
    std::string real_dir = resolved;
    if (real_dir == work_directory) return leaf;
    // The slash is part of the compared prefix; without it a sibling such as "run2" would pass for
    // something inside "run". A path "./sub/x" comes out as "sub/x".
    if (real_dir.compare(0, work_directory.size() + 1, work_directory + "/") == 0)
        return real_dir.substr(work_directory.size() + 1) + "/" + leaf;
    return "";
}

// A missing file, a directory and a file cut short all give false, so one test covers both
// existence and a complete write.
bool file_size_is(const std::string& path, long size) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == size;
}

std::string read_file(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty text; the caller sees it only through its
    // comparison.
    if (file == nullptr) return text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

struct Captured {
    std::string out;
    std::string err;
    // Lies outside the accepted statuses 0 to 2, so an unset value cannot pass for a result.
    int status = -1;
};

// Runs batch mode with stdout and stderr swapped for memory streams. The pointers in argv refer
// into the caller's strings, so those must not be resized during the call. Only text written
// through the C streams is caught, not direct writes to the descriptors.
Captured run_captured(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    static char program[] = "tweenly";
    argv.push_back(program);
    // For an empty argument this still points at a terminating NUL, giving a valid empty C string.
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    // argv ends with a null pointer as in main; it is not counted, hence the size less one in the
    // call.
    argv.push_back(nullptr);

    char* out_buffer = nullptr;
    size_t out_length = 0;
    char* err_buffer = nullptr;
    size_t err_length = 0;
    std::FILE* out_stream = open_memstream(&out_buffer, &out_length);
    std::FILE* err_stream = open_memstream(&err_buffer, &err_length);
    FUZZ_CHECK(out_stream && err_stream, "open_memstream");
    std::fflush(stdout);
    std::fflush(stderr);
    std::FILE* saved_out = stdout;
    std::FILE* saved_err = stderr;
    // Relies on stdout and stderr being assignable variables, as they are in glibc.
    stdout = out_stream;
    stderr = err_stream;

    Captured captured;
    captured.status = run_batch_render(static_cast<int>(argv.size() - 1), argv.data());

    // Restored before the memory streams are closed, so stdout and stderr never refer to a closed
    // stream.
    stdout = saved_out;
    stderr = saved_err;
    // Closing flushes the stream and settles its buffer pointer and length, so it must come before
    // the copies below. The buffers then belong to this function, which frees them.
    std::fclose(out_stream);
    std::fclose(err_stream);
    // Copies by length, so a NUL byte in the output is kept and takes part in the comparison.
    captured.out.assign(out_buffer, out_length);
    captured.err.assign(err_buffer, err_length);
    std::free(out_buffer);
    std::free(err_buffer);
    return captured;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    base_directory = make_private_directory("tweenly-fuzz-batch");
    char resolved[PATH_MAX];
    FUZZ_CHECK(getcwd(resolved, sizeof resolved) != nullptr, "getcwd");
    original_directory = resolved;
    // Resolving the base once means a temporary directory reached through a link still matches
    // later realpath results; the paths built from it need no resolving of their own.
    FUZZ_CHECK(realpath(base_directory.c_str(), resolved) != nullptr, "realpath");
    base_directory = resolved;
    work_directory = base_directory + "/run";
    prepare_directory();
    good_scene_real = work_directory + "/s.obs";
    walk_real = work_directory + "/walk";
    // The directory is built here only to record its entries, and must be listed before it is
    // taken down again.
    list_entries(work_directory, "", prepared_entries);
    rmdir((work_directory + "/sub").c_str());
    empty_directory(work_directory);
    rmdir(work_directory.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Starts with one empty argument, so empty input means one empty argument, not none. The bytes
    // "a", NUL give two: "a" and "".
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) arguments.emplace_back();
        else arguments.back().push_back(static_cast<char>(data[i]));
    }
    if (arguments.size() > MAX_ARGUMENTS) return 0;
    for (const std::string& argument : arguments)
        if ((!argument.empty() && argument[0] == '/') || argument.find("..") != std::string::npos) return 0;
    const int argc = static_cast<int>(arguments.size()) + 1;
    // Uses argv numbering: arg(1) is the first element of the vector, and index 0, the program
    // name, is not available here.
    auto arg = [&](int i) { return arguments[i - 1].c_str(); };

    // ---- the model --------------------------------------------------------------
    std::string expected;  // standard output before any "Rendering Frame" line
    int expected_status = -1;
    bool accepted = false;
    bool antialias = false, motion_blur = false;
    int aa_samples = 0, mb_samples = 0, start = 0, end = 0;
    int position = 1;
    // Only the first argument is tested for -help, and whatever follows it is ignored.
    if (argc >= 2 && std::strcmp(arg(1), "-help") == 0) {
        expected = USAGE;
        expected_status = 0;
    } else {
        // The options are recognised by prefix and only in the order -a, then -m. With "-m2 -a4 1
        // 3 s.obs out", position stops at 2, "-a4" counts as a positional argument, and the number
        // message results.
        if (position < argc && std::strncmp(arg(position), "-a", 2) == 0) {
            antialias = true;
            // A bad count adds its message but does not end the parse, so "-ax 1 3 s.obs out"
            // expects the arguments message followed by the normal summary.
            aa_samples = model_count(arg(position) + 2, expected);
            ++position;
        }
        if (position < argc && std::strncmp(arg(position), "-m", 2) == 0) {
            motion_blur = true;
            mb_samples = model_count(arg(position) + 2, expected);
            ++position;
        }
        // Exactly four arguments must remain. Without options position is 1, so argc has to be 5,
        // the program name included.
        if (argc != position + 4) {
            expected += NUMBER_MESSAGE;
            expected_status = 2;
        } else {
            start = model_frame(arg(position));
            end = model_frame(arg(position + 1));
            // Zero alone is refused; negative frame numbers go through.
            if (start == 0 || end == 0) {
                expected += ARGUMENTS_MESSAGE;
                expected_status = 2;
            } else {
                accepted = true;
            }
        }
    }
    std::string input, label;
    if (accepted) {
        input = arg(position + 2);
        label = arg(position + 3);
        // Widened first, because end - start can overflow int when the two lie near opposite
        // limits. A backward range such as 5 to 3 gives -1, passes, and makes the frame loops
        // below run zero times.
        if (static_cast<long long>(end) - start + 1 > MAX_FRAMES) return 0;
        const long grid = antialias ? filter_grid_size(aa_samples) : 1;
        // An option that is off counts as one pass, and a negative count as no sub-frames. A grid
        // of 2 with 4 sub-frames makes 2 * 2 * 4 = 16 passes and runs; with 5 it makes 20 and is
        // skipped.
        const long subframes = motion_blur ? (mb_samples < 0 ? 0 : mb_samples) : 1;
        if (grid * grid * subframes > MAX_PASSES) return 0;
        expected += "Let's gett reaadddyyy to RENNNDDEERRR!\n";
        expected += "Start frame: " + std::to_string(start) + "\n";
        expected += "End frame: " + std::to_string(end) + "\n";
        expected += "Input file: " + input + "\n";
        expected += "Output file label: " + label + "\n";
        expected += std::string("Antialiasing: ") + (antialias ? "On" : "Off") + "\n";
        if (antialias) expected += "Number of samples: " + std::to_string(aa_samples) + "\n";
        expected += std::string("Motion blur: ") + (motion_blur ? "On" : "Off") + "\n";
        if (motion_blur) expected += "Number of samples: " + std::to_string(mb_samples) + "\n";
    }

    // ---- the run ----------------------------------------------------------------
    prepare_directory();
    // Relative scene names and labels now resolve inside the work directory, as the model assumes.
    FUZZ_CHECK(chdir(work_directory.c_str()) == 0, "chdir");
    bool loads = false;
    if (accepted) {
        char resolved[PATH_MAX];
        // Decided before the run, while the directory holds just the prepared files. Comparing
        // resolved paths lets "./s.obs" count as the good scene, while "bad.obs" resolves but
        // matches neither.
        if (realpath(input.c_str(), resolved) != nullptr)
            loads = resolved == good_scene_real || resolved == walk_real;
    }
    Captured run = run_captured(arguments);
    // Done before the checks, which use absolute paths, so later relative paths work again for
    // libFuzzer.
    FUZZ_CHECK(chdir(original_directory.c_str()) == 0, "chdir back");

    std::set<std::string> entries;
    list_entries(work_directory, "", entries);
    std::set<std::string> made;
    for (const std::string& entry : entries)
        if (!prepared_entries.count(entry)) made.insert(entry);
    std::set<std::string> base_entries;
    // Lists one level higher than the run, so a file written beside the work directory is noticed
    // too.
    list_entries(base_directory, "", base_entries);
    for (const std::string& entry : base_entries)
        FUZZ_CHECK(entry == "run" || entry.compare(0, 4, "run/") == 0, "a file outside the directory: %s",
                   entry.c_str());

    FUZZ_CHECK(run.status == 0 || run.status == 1 || run.status == 2, "exit status %d", run.status);
    if (!accepted) {
        FUZZ_CHECK(run.status == expected_status, "exit status %d, expected %d", run.status, expected_status);
        // Compared in full, so a missing, extra or reordered message fails.
        FUZZ_CHECK(run.out == expected, "standard output\n%s\nexpected\n%s", run.out.c_str(), expected.c_str());
        FUZZ_CHECK(run.err.empty(), "standard error: %s", run.err.c_str());
        FUZZ_CHECK(made.empty(), "a refused command line made %s", made.begin()->c_str());
        empty_directory(work_directory);
        rmdir(work_directory.c_str());
        return 0;
    }

    if (!loads) {
        FUZZ_CHECK(run.status == 1, "exit status %d for a scene file that cannot be loaded", run.status);
        // The summary is expected even though loading fails, but no "Rendering Frame" line may
        // follow it.
        FUZZ_CHECK(run.out == expected, "standard output\n%s\nexpected\n%s", run.out.c_str(), expected.c_str());
        // compare accepts a string shorter than nine characters and reports it as different, so
        // back() is not reached when standard error is empty.
        FUZZ_CHECK(run.err.compare(0, 9, "tweenly: ") == 0 && run.err.find(input) != std::string::npos &&
                       run.err.back() == '\n',
                   "standard error does not name the scene file: %s", run.err.c_str());
        FUZZ_CHECK(made.empty(), "a run without a scene made %s", made.begin()->c_str());
        empty_directory(work_directory);
        rmdir(work_directory.c_str());
        return 0;
    }

    // The scene loaded: the frames, the list file and nothing else.
    std::set<std::string> allowed;
    std::string list_text;
    // The list file's lines use this form of the label, while the frames themselves are created
    // under the full label.
    const std::string bare = strip_directory(label);
    std::string progress;
    for (long f = start; f <= end; ++f) {
        progress += "Rendering Frame " + std::to_string(f) + "\n";
        list_text += bare + "." + std::to_string(f) + ".ppm\n";
        const std::string name = entry_name(frame_file_name(label, f));
        // This set only permits names; whether the files really exist is checked after the status
        // is known.
        if (!name.empty()) allowed.insert(name);
    }
    const std::string list_name = entry_name(list_file_name(label));
    if (!list_name.empty()) allowed.insert(list_name);
    for (const std::string& entry : made)
        FUZZ_CHECK(allowed.count(entry), "an unexpected file %s (label '%s')", entry.c_str(), label.c_str());

    if (run.status == 0) {
        FUZZ_CHECK(run.out == expected + progress, "standard output\n%s\nexpected\n%s%s", run.out.c_str(),
                   expected.c_str(), progress.c_str());
        FUZZ_CHECK(run.err.empty(), "standard error: %s", run.err.c_str());
        FUZZ_CHECK(read_file(work_directory + "/" + list_file_name(label)) == list_text,
                   "list file of label '%s'", label.c_str());
        // Frames are checked by size alone; their pixels are not compared.
        for (long f = start; f <= end; ++f)
            FUZZ_CHECK(file_size_is(work_directory + "/" + frame_file_name(label, f), PPM_FILE_SIZE),
                       "frame %ld of label '%s'", f, label.c_str());
    } else {
        FUZZ_CHECK(run.status == 1, "exit status %d after the summary", run.status);
        // The first comparison also guards the second: once it holds, run.out is at least as long
        // as the summary and the subtraction cannot wrap. The second requires the rest to be a
        // prefix of progress; text beyond the last frame line makes the lengths differ and fails.
        FUZZ_CHECK(run.out.compare(0, expected.size(), expected) == 0 &&
                       progress.compare(0, run.out.size() - expected.size(), run.out, expected.size(),
                                        std::string::npos) == 0,
                   "standard output\n%s\nis not the summary and part of\n%s", run.out.c_str(), progress.c_str());
        FUZZ_CHECK(run.err.compare(0, 9, "tweenly: ") == 0 && run.err.back() == '\n',
                   "standard error: %s", run.err.c_str());
        // A failure needs a reason: some file of the run cannot exist.
        bool some_missing = !file_size_is(work_directory + "/" + list_file_name(label), (long)list_text.size());
        // One absent or wrongly sized file is enough to justify the failure, so a frame cut short
        // by a failed write counts as well.
        for (long f = start; f <= end; ++f)
            some_missing = some_missing ||
                           !file_size_is(work_directory + "/" + frame_file_name(label, f), PPM_FILE_SIZE);
        FUZZ_CHECK(some_missing, "exit status 1 with every file written: %s", run.err.c_str());
    }
    empty_directory(work_directory);
    rmdir(work_directory.c_str());
    return 0;
}
