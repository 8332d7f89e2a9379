// SPDX-License-Identifier: GPL-3.0-or-later
// tweenly_bench: the renderer on the heavy example scene (10 objects of 100
// vertices, three of them covering most of the window, keyed at 1, 25, 50, 75 and
// 100), against the simple reference renderer measured in the same run.
//
// Every figure is milliseconds per frame, rendering and writing the frame's PPM
// file. The reference renders a spread of frames (it is slow); tweenly renders all
// 100, on one thread and on every core. Images are checked equal on the way.
//
// Every measurement runs in several rounds that take turns (reference, one thread,
// all cores, setting after setting, then again) and the best of each is kept.
//
//   tweenly_bench [--quick] [--rounds=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/render_job.h"
#include "files/image_output.h"
#include "files/scene_file.h"
#include "jobs/live_preview.h"
#include "render/renderer.h"
#include "tests/reference/reference_renderer.h"

namespace {

struct Setting {
    const char* name;
    const char* arguments;  // as batch mode takes them
    RenderOptions options;
    int reference_frames;   // how many frames the reference renders
};

const Setting SETTINGS[] = {
    {"plain", "", {false, 0, false, 0, 0}, 100},
    {"-a16", "-a16", {true, 16, false, 0, 0}, 25},
    {"-a16 -m8", "-a16 -m8", {true, 16, true, 8, 0}, 5},
    {"-a81 -m25", "-a81 -m25", {true, 81, true, 25, 0}, 1},
};

bool quick = false;
std::string scratch_dir;

// `count` frames standing for all 100 in equal shares: the middle frame of each
// share (all 100 for 100). Frame 1 is cheaper than the rest with motion blur (its
// earlier sub-frames are skipped), so it must not weigh more than in the whole job.
std::vector<int> spread_frames(int count) {
    std::vector<int> frames;
    for (int i = 0; i < count; ++i) frames.push_back(1 + (2 * i + 1) * 100 / (2 * count));
    return frames;
}

FrameImage* new_image() { return create_frame_image(); }

Scene heavy_scene = {};  // the example every measurement renders

// Every timed run writes its files into an empty directory of its own, as a render
// to a new label does; the last run's files are removed first, outside the timing.
std::string fresh_directory(benchmark::State& state) {
    state.PauseTiming();
    const std::string cleanup = "rm -rf '" + scratch_dir + "/run'";
    if (std::system(cleanup.c_str()) != 0) std::abort();
    const std::string directory = scratch_dir + "/run";
    if (mkdir(directory.c_str(), 0700) != 0) std::abort();
    state.ResumeTiming();
    return directory;
}

// The reference path, frame by frame: the simple renderer and the simple PPM writer
// (a buffered stream, byte by byte).
void reference_frames(benchmark::State& state, const Setting& s) {
    FrameImage* image = new_image();
    const std::vector<int> frames = spread_frames(quick ? std::max(1, s.reference_frames / 5) : s.reference_frames);
    for (auto _ : state) {
        const std::string directory = fresh_directory(state);
        for (int f : frames) {
            reference::render_frame(*image, heavy_scene, f, s.options.antialias, s.options.aa_samples, s.options.motion_blur, s.options.mb_samples, 0);
            reference::write_ppm(frame_file_name(directory + "/bench", f).c_str(), *image);
        }
    }
    state.counters["frames"] = static_cast<double>(frames.size());
}

// tweenly's renderer: the whole job of 100 frames (fewer with --quick).
void tweenly_job(benchmark::State& state, const Setting& s, int threads) {
    FrameImage* image = new_image();
    const int last = quick ? 10 : 100;
    RenderOptions options = s.options;
    for (auto _ : state) {
        const std::string directory = fresh_directory(state);
        Outcome result =
            render_frames_to_files(heavy_scene, *image, 1, last, options, directory + "/job", nullptr, threads);
        if (!result.ok) std::abort();
    }
    state.counters["frames"] = last;
}

// A short job as a whole, frames first..last (milliseconds per job): the jobs that
// a range's frame-level parallelism cannot help, so each frame is shared instead.
void tweenly_short_job(benchmark::State& state, const Setting& s, int first, int last, int threads) {
    FrameImage* image = new_image();
    for (auto _ : state) {
        const std::string directory = fresh_directory(state);
        Outcome result =
            render_frames_to_files(heavy_scene, *image, first, last, s.options, directory + "/short", nullptr, threads);
        if (!result.ok) std::abort();
    }
    state.counters["frames"] = 1;
}

// Two one-thread short jobs at once, each on its own core (milliseconds for both):
// against two one after another, what running on both cores gives this machine at
// best, the floor under a short job's all cores / 1 thread.
void two_short_jobs_at_once(benchmark::State& state, const Setting& s, int first, int last) {
    FrameImage* images[] = {new_image(), new_image()};
    for (auto _ : state) {
        const std::string directory = fresh_directory(state);
        bool ok[2] = {false, false};
        std::thread other([&] {
            ok[1] = render_frames_to_files(heavy_scene, *images[1], first, last, s.options, directory + "/b", nullptr, 1).ok;
        });
        ok[0] = render_frames_to_files(heavy_scene, *images[0], first, last, s.options, directory + "/a", nullptr, 1).ok;
        other.join();
        if (!ok[0] || !ok[1]) std::abort();
    }
    state.counters["frames"] = 1;
}

// The live preview: a picture of the heavy scene at -a16 for each of a run of frames
// (a drag across the timeline), each asked for and waited for (milliseconds each).
void live_preview_pictures(benchmark::State& state) {
    LivePreview preview;
    RenderOptions options;
    options.antialias = true;
    options.aa_samples = 16;
    auto snapshot = std::make_shared<SceneSnapshot>(heavy_scene);
    FramePicture picture;
    int frames = 0;
    for (auto _ : state) {
        for (int frame = 20; frame < 60; ++frame, ++frames) {
            preview.request(snapshot, frame, options);
            preview.wait_idle();
            if (!preview.take_picture(picture)) std::abort();
        }
    }
    state.counters["frames"] = 40;
}

// A whole process, started and reaped: wall milliseconds, and the processor time
// (user + system) it and its threads used.
struct ProcessTimes {
    double wall_ms;
    double cpu_ms;
};

ProcessTimes run_process(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    auto to_ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {ms, to_ms(usage.ru_utime) + to_ms(usage.ru_stime)};
}

double process_ms(const std::vector<std::string>& arguments) { return run_process(arguments).wall_ms; }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Checks on a few frames that both renderers give the same image.
bool images_agree(const Setting& s) {
    FrameImage* a = new_image();
    FrameImage* b = new_image();
    RenderWorkspacePtr workspace = create_render_workspace();
    bool same = true;
    for (int f : {1, 37, 100}) {
        if (s.options.aa_samples > 16 && f != 37) continue;
        render_frame(*workspace, *a, heavy_scene, f, s.options);
        reference::render_frame(*b, heavy_scene, f, s.options.antialias, s.options.aa_samples, s.options.motion_blur, s.options.mb_samples, 0);
        same = same && std::memcmp(a->pixels, b->pixels, sizeof(uint32_t) * IMAGE_PIXELS) == 0;
    }
    return same;
}

// Peak resident memory of a batch-mode process rendering a few frames, in MB. The
// process is started by a small helper forked at the very beginning: a child's
// peak counts the memory of the process it was forked from, and this benchmark's
// own is large by the time it measures.
// One helper per measurement: a process's peak counts its largest child only. A
// helper either runs batch mode over frames 1..8, or (workers > 0) renders frames
// 1..frames itself with that many workers forced.
struct Spawner {
    const char* aa;
    const char* mb;
    int workers = 0;
    int frames = 8;
    int request = -1, reply = -1;
};
Spawner spawners[] = {{"-a16", "-m8"}, {"-a81", "-m25"}, {"-a16", "-m8", 64, 200}};

// Frames 1..last of the heavy scene with `workers` workers, in this process.
int render_with_workers(const std::string& label, int workers, int last) {
    Scene scene = {};
    if (!load_scene(scene, (std::string(TWEENLY_SOURCE_DIR) + "/examples/heavy.obs").c_str()).ok) return 1;
    FrameImage* image = create_frame_image();
    RenderOptions options;
    options.antialias = true;
    options.aa_samples = 16;
    options.motion_blur = true;
    options.mb_samples = 8;
    return render_frames_to_files(scene, *image, 1, last, options, label, nullptr, workers).ok ? 0 : 1;
}

void start_spawner(Spawner& spawner) {
    int request[2], reply[2];
    if (pipe(request) != 0 || pipe(reply) != 0) return;
    if (fork() == 0) {
        close(request[1]);
        close(reply[0]);
        char label[4096];
        ssize_t n = read(request[0], label, sizeof label - 1);
        if (n <= 0) _exit(0);
        label[n] = 0;
        const std::string scene = std::string(TWEENLY_SOURCE_DIR) + "/examples/heavy.obs";
        pid_t child = fork();
        if (child == 0 && spawner.workers > 0) _exit(render_with_workers(label, spawner.workers, spawner.frames));
        if (child == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            execl(TWEENLY_BINARY, "tweenly", spawner.aa, spawner.mb, "1", "8", scene.c_str(), label, (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        struct rusage usage;
        getrusage(RUSAGE_CHILDREN, &usage);
        long kilobytes = usage.ru_maxrss;
        if (write(reply[1], &kilobytes, sizeof kilobytes) != sizeof kilobytes) _exit(1);
        _exit(0);
    }
    close(request[0]);
    close(reply[1]);
    spawner.request = request[1];
    spawner.reply = reply[0];
}

double batch_peak_memory_mb(Spawner& spawner) {
    const std::string label = scratch_dir + "/peak";
    long kilobytes = 0;
    if (spawner.request < 0 || write(spawner.request, label.data(), label.size()) < 0 ||
        read(spawner.reply, &kilobytes, sizeof kilobytes) != sizeof kilobytes)
        return -1;
    wait(nullptr);
    return kilobytes / 1024.0;
}

class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms_per_frame;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double frames = run.counters.count("frames") ? run.counters.at("frames").value : 1;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/round"));
            const double ms = seconds * 1000.0 / frames;
            // The best of the rounds: these machines are shared, and the rounds take
            // turns, so a busy spell slows one round of each, not one side.
            if (!ms_per_frame.count(name) || ms < ms_per_frame[name]) ms_per_frame[name] = ms;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (Spawner& spawner : spawners) start_spawner(spawner);
    int rounds = 5;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true, rounds = 1;
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    const std::string scene = std::string(TWEENLY_SOURCE_DIR) + "/examples/heavy.obs";
    LoadResult loaded = load_scene(heavy_scene, scene.c_str());
    if (!loaded.ok) {
        std::fprintf(stderr, "tweenly_bench: cannot load %s: %s\n", scene.c_str(), loaded.reason.c_str());
        return 1;
    }
    char dir_template[] = "/tmp/tweenly-bench-XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    scratch_dir = dir_template;

    // The processors this process may run on, as the range job counts them.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                            : static_cast<int>(std::thread::hardware_concurrency());
    for (int round = 1; round <= rounds; ++round) {
        for (const Setting& s : SETTINGS) {
            const std::string n = s.name, r = "/round:" + std::to_string(round);
            const int iterations = s.options.antialias || s.options.motion_blur ? 1 : 5;  // plain is quick
            benchmark::RegisterBenchmark(("reference/" + n + r).c_str(), reference_frames, s)
                ->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("tweenly 1 thread/" + n + r).c_str(), tweenly_job, s, 1)
                ->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("tweenly all cores/" + n + r).c_str(), tweenly_job, s, 0)
                ->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
        }
    }
    // The short jobs: one frame at the largest settings, three frames at the default.
    const Setting& largest = SETTINGS[3];
    const Setting& usual = SETTINGS[2];
    for (int round = 1; round <= rounds; ++round) {
        const std::string r = "/round:" + std::to_string(round);
        for (int threads : {1, 0}) {
            const std::string who = threads == 1 ? "1 thread" : "all cores";
            benchmark::RegisterBenchmark(("one frame " + who + "/-a81 -m25" + r).c_str(), tweenly_short_job, largest,
                                         40, 40, threads)
                ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("frames 1..3 " + who + "/-a16 -m8" + r).c_str(), tweenly_short_job, usual,
                                         1, 3, threads)
                ->Iterations(quick ? 1 : 5)->UseRealTime()->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("frames 1..3 two 1-thread jobs at once/-a16 -m8" + r).c_str(),
                                     two_short_jobs_at_once, usual, 1, 3)
            ->Iterations(quick ? 1 : 5)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    for (int round = 1; round <= rounds; ++round)
        benchmark::RegisterBenchmark(("live preview/-a16/round:" + std::to_string(round)).c_str(), live_preview_pictures)
            ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    std::printf("\nHeavy scene, milliseconds per frame (render + PPM file), best of %d rounds; %d cores\n", rounds,
                cores);
    std::printf("%-10s %12s %12s %12s %10s %10s %s\n", "setting", "reference", "1 thread", "all cores",
                "x 1 thread", "x all", "images");
    for (const Setting& s : SETTINGS) {
        const std::string n = s.name;
        const double ref = recorder.ms_per_frame["reference/" + n];
        const double one = recorder.ms_per_frame["tweenly 1 thread/" + n];
        const double all = recorder.ms_per_frame["tweenly all cores/" + n];
        std::printf("%-10s %12.2f %12.2f %12.2f %10.1f %10.1f %s\n", s.name, ref, one, all, ref / one,
                    ref / all, images_agree(s) ? "identical" : "DIFFERENT");
    }
    for (Spawner& spawner : spawners) {
        if (spawner.workers > 0) continue;
        std::printf("%sPeak memory of batch mode (%s %s, 8 frames): %.1f MB\n", &spawner == spawners ? "\n" : "",
                    spawner.aa, spawner.mb, batch_peak_memory_mb(spawner));
    }

    // Short jobs and whole processes, each figure beside its target.
    std::printf("\n%-58s %10s   %s\n", "figure", "measured", "target");
    auto row = [](const char* figure, double measured, const char* unit, const char* target, bool met) {
        std::printf("%-58s %8.2f%-2s   %-26s %s\n", figure, measured, unit, target, met ? "met" : "NOT MET");
    };
    const double one_frame = recorder.ms_per_frame["one frame all cores/-a81 -m25"] /
                              recorder.ms_per_frame["one frame 1 thread/-a81 -m25"];
    row("one frame -a81 -m25, all cores / 1 thread", one_frame, "x", "at most 0.6x", one_frame <= 0.6);
    const double three_frames = recorder.ms_per_frame["frames 1..3 all cores/-a16 -m8"] /
                                recorder.ms_per_frame["frames 1..3 1 thread/-a16 -m8"];
    row("frames 1..3 -a16 -m8, all cores / 1 thread", three_frames, "x", "at most 0.6x", three_frames <= 0.6);
    // Not a target: what two cores give two independent one-thread jobs here, the
    // best a job shared among them could reach.
    const double two_cores = recorder.ms_per_frame["frames 1..3 two 1-thread jobs at once/-a16 -m8"] /
                             (2 * recorder.ms_per_frame["frames 1..3 1 thread/-a16 -m8"]);
    std::printf("%-58s %8.2f%-2s   (the floor for the two above on this machine)\n",
                "  two 1-thread jobs at once / two one after another", two_cores, "x");

    const double preview = recorder.ms_per_frame["live preview/-a16"];
    row("live preview picture, heavy scene at -a16 (every core)", preview, "ms", "well under 16 ms", preview < 8.0);

    const std::string scene_path = std::string(TWEENLY_SOURCE_DIR) + "/examples/heavy.obs";
    const std::string usage =
        "Usage: tweenly [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>\n";
    std::vector<double> plain, help, printf_runs;
    for (int run = 0; run < (quick ? 5 : 41); ++run) {
        plain.push_back(process_ms({TWEENLY_BINARY, "1", "1", scene_path, scratch_dir + "/cold"}));
        help.push_back(process_ms({TWEENLY_BINARY, "-help"}));
        printf_runs.push_back(process_ms({"/usr/bin/printf", "%s", usage}));
    }
    row("one plain frame of the heavy scene, whole process (median)", median(plain), "ms", "at most 10 ms",
        median(plain) <= 10.0);
    const double help_over_c = median(help) - median(printf_runs);
    std::printf("%-58s %8.2f%-2s   (a C program printing the same text: %.2f ms)\n", "tweenly -help, whole process (median)",
                median(help), "ms", median(printf_runs));
    row("  tweenly -help over the C program", help_over_c, "ms", "within 2 ms", help_over_c <= 2.0);
    // Beside a fast general-purpose rasterizer, when one is at hand (TWEENLY_PEER, or
    // the shared peers folder beside the checkout): frames 1..100 of the heavy scene,
    // whole processes taking turns, medians. Its pictures are antialiased by coverage,
    // not by samples, so only the times compare.
    const char* peer_variable = std::getenv("TWEENLY_PEER");
    const std::string peer = peer_variable ? peer_variable
                                           : std::string(TWEENLY_SOURCE_DIR) + "/../shared/peers/blend2d_render";
    if (access(peer.c_str(), X_OK) == 0) {
        std::vector<double> ours_wall, ours_cpu, peer_wall, peer_cpu;
        for (int run = 0; run < (quick ? 3 : 11); ++run) {
            const ProcessTimes a = run_process({TWEENLY_BINARY, "-a16", "1", "100", scene_path, scratch_dir + "/ours"});
            const ProcessTimes b = run_process({peer, "1", "100", scene_path, scratch_dir + "/peer"});
            ours_wall.push_back(a.wall_ms), ours_cpu.push_back(a.cpu_ms);
            peer_wall.push_back(b.wall_ms), peer_cpu.push_back(b.cpu_ms);
        }
        std::printf("\nframes 1..100 of the heavy scene, whole process (median): tweenly -a16 %.0f ms wall, %.0f ms "
                    "processor; %s %.0f ms wall, %.0f ms processor\n",
                    median(ours_wall), median(ours_cpu), strip_directory(peer).c_str(), median(peer_wall),
                    median(peer_cpu));
        const double wall = median(ours_wall) / median(peer_wall), cpu = median(ours_cpu) / median(peer_cpu);
        row("  tweenly -a16 over the peer, wall time", wall, "x", "at most 1x", wall <= 1.0);
        row("  tweenly -a16 over the peer, processor time", cpu, "x", "at most 2x", cpu <= 2.0);
    } else {
        std::printf("\n(no peer rasterizer at %s: set TWEENLY_PEER to compare)\n", peer.c_str());
    }
    for (Spawner& spawner : spawners) {
        if (spawner.workers == 0) continue;
        const double mb = batch_peak_memory_mb(spawner);
        char figure[128];
        std::snprintf(figure, sizeof figure, "peak memory, %d workers forced (%s %s, %d frames)", spawner.workers,
                      spawner.aa, spawner.mb, spawner.frames);
        row(figure, mb, "MB", "under 200 MB", mb < 200.0);
    }
    std::string cleanup = "rm -rf '" + scratch_dir + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
