// SPDX-License-Identifier: GPL-3.0-or-later
// Files the user can trust, tried as a hostile user would: protected, linked and
// special targets, interrupts at any moment, closed pipes and size limits, two
// renders to one label, directories that take no new file, and a standard output
// that cannot take the text. Permissions are tried as the user nobody, since root
// ignores them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_test_support.h"
#include "files/scene_file.h"
#include "scene/scene.h"

namespace {

const std::string EXAMPLES = std::string(TWEENLY_SOURCE_DIR) + "/examples/";

// ---- running as an ordinary user ---------------------------------------------------

struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};

// The user tests run as where permissions matter: nobody when we are root, else ourselves.
OrdinaryUser ordinary_user() {
    if (geteuid() != 0) return {geteuid(), getegid()};
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? OrdinaryUser{nobody->pw_uid, nobody->pw_gid} : OrdinaryUser{65534, 65534};
}

// In a child process: become the ordinary user. False if that failed.
bool become_ordinary_user() {
    if (geteuid() != 0) return true;
    const OrdinaryUser user = ordinary_user();
    return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

// Hands `path` (and everything below it) to the ordinary user.
void give_to_ordinary_user(const std::string& path) {
    const OrdinaryUser user = ordinary_user();
    ASSERT_EQ(chown(path.c_str(), user.uid, user.gid), 0) << path;
    if (!std::filesystem::is_directory(path)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        ASSERT_EQ(lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
}

// The program where the ordinary user can run it. The build may sit below a folder
// only root may enter (a checkout in root's home is mode 700), so root's tests run a
// copy in a fresh folder everyone may enter, removed when the tests end.
class ProgramForOrdinaryUser {
public:
    ProgramForOrdinaryUser() {
        if (geteuid() != 0) {
            path_ = TWEENLY_BINARY;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "tweenly-program-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        std::error_code failed;
        std::filesystem::copy_file(TWEENLY_BINARY, folder_ + "/tweenly", failed);
        if (!failed && chmod(folder_.c_str(), 0755) == 0 && chmod((folder_ + "/tweenly").c_str(), 0755) == 0)
            path_ = folder_ + "/tweenly";
    }
    ~ProgramForOrdinaryUser() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

const std::string& program_for_ordinary_user() {
    static const ProgramForOrdinaryUser program;
    return program.path();
}

// Whether the ordinary user can run the program and reach `work`; when not (the
// temporary folder itself is out of that user's reach), `why` says so, and the test
// that needs it is skipped rather than failed.
bool ordinary_user_can_run_in(const std::string& work, std::string& why) {
    const std::string& program = program_for_ordinary_user();
    if (program.empty()) {
        why = "no copy of the program could be made for the ordinary user";
        return false;
    }
    const pid_t child = fork();
    if (child == 0)
        _exit(become_ordinary_user() && access(program.c_str(), X_OK) == 0 &&
                      access(work.c_str(), X_OK) == 0
                  ? 0
                  : 1);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    why = "the ordinary user cannot run " + program + " in " + work;
    return false;
}

// ---- running the program -----------------------------------------------------------

struct Launch {
    std::vector<std::string> args;
    std::string work = "";             // the working directory
    std::string stdout_path = "";      // "" with stdout_fd or closed_stdout
    int stdout_fd = -1;                // a descriptor to use as standard output
    bool closed_stdout = false;
    bool as_ordinary_user = false;
    rlim_t file_size_limit = RLIM_INFINITY;  // with SIGXFSZ at its default: it kills
};

struct Finished {
    bool exited = false;
    int status = -1;  // exit status, or the signal that ended it
    std::string err;
};

// The program started by these tests renders on at most two of the processors this
// process may use, as on a machine of two: the tests that run beside it (the
// end-to-end editors above all) keep the others.
void keep_two_processors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    sched_setaffinity(0, sizeof two, &two);
}

pid_t start(const Launch& launch, const std::string& err_path) {
    std::vector<std::string> arguments = {launch.as_ordinary_user ? program_for_ordinary_user() : TWEENLY_BINARY};
    arguments.insert(arguments.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0) return child;
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = launch.stdout_fd;
    if (!launch.stdout_path.empty()) out = open(launch.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || chdir(launch.work.c_str()) != 0) _exit(126);
    dup2(err, 2);
    if (launch.closed_stdout) close(1);
    else if (out >= 0) dup2(out, 1);
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    rlimit limit{launch.file_size_limit, launch.file_size_limit};
    if (launch.file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    if (launch.as_ordinary_user && !become_ordinary_user()) _exit(126);
    keep_two_processors();
    execv(argv[0], argv.data());
    _exit(127);
}

Finished finish(pid_t child, const std::string& err_path) {
    Finished done;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return done;
    done.exited = WIFEXITED(status);
    done.status = done.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    done.err = read_file(err_path);
    return done;
}

class TrustedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
        std::filesystem::create_directory(work);
        std::filesystem::create_directory(capture);
        for (const char* name : {"walk.obs", "bounce.obs"})
            std::filesystem::copy_file(EXAMPLES + name, work + "/" + name);
    }

    Finished run(Launch launch) {
        if (launch.work.empty()) launch.work = work;
        if (launch.stdout_path.empty() && launch.stdout_fd < 0 && !launch.closed_stdout)
            launch.stdout_path = capture + "/stdout";
        return finish(start(launch, capture + "/stderr"), capture + "/stderr");
    }

    // Every entry below `directory` with its bytes (directories and FIFOs as a mark).
    static std::map<std::string, std::string> snapshot(const std::string& directory) {
        std::map<std::string, std::string> contents;
        for (const std::string& name : files_in(directory)) {
            const std::string path = directory + "/" + name;
            contents[name] = std::filesystem::is_regular_file(path) ? read_file(path) : "(not a file)";
        }
        return contents;
    }

    TempDirectory root;
    const std::string work = root / "work";
    const std::string capture = root / "capture";
};

// save_scene of `scene_path`'s scene to `target`, in a child process (as the
// ordinary user when asked), so that the scene and the user stay the child's.
Outcome save_in_child(const std::string& scene_path, const std::string& target, bool as_ordinary_user) {
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string message = "x";
        if (!as_ordinary_user || become_ordinary_user()) {
            Scene scene = {};
            if (load_scene(scene, scene_path.c_str()).ok) {
                const Outcome saved = save_scene(scene, target.c_str());
                message = (saved.ok ? "1" : "0") + saved.reason;
            }
        }
        (void)!write(channel[1], message.data(), message.size());
        _exit(0);
    }
    close(channel[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(message.empty() || message[0] == 'x') << "the child could not load or change user";
    Outcome outcome;
    outcome.ok = !message.empty() && message[0] == '1';
    if (!message.empty()) outcome.reason = message.substr(1);
    return outcome;
}

}  // namespace

// ---- 1. what the user protected stays as it is --------------------------------------

TEST_F(TrustedFilesTest, WriteProtectedTargetsAreRefusedAndLeftAsTheyWere) {
    struct Case {
        const char* name;
        std::vector<std::string> protect;
        const char* message;  // on standard error
    };
    const Case cases[] = {
        {"a protected frame", {"w.1.ppm"}, "tweenly: cannot write w.1.ppm: Permission denied\n"},
        {"a protected list", {"w.list"}, "tweenly: cannot write w.list: Permission denied\n"},
        {"both", {"w.1.ppm", "w.list"}, "tweenly: cannot write w.list: Permission denied\n"},
    };
    std::string why;
    if (!ordinary_user_can_run_in(work, why)) GTEST_SKIP() << why;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(work);
        SetUp();
        give_to_ordinary_user(work);
        ASSERT_EQ(run({{"1", "1", "walk.obs", "w"}, "", "", -1, false, true}).status, 0);
        for (const std::string& name : c.protect) ASSERT_EQ(chmod((work + "/" + name).c_str(), 0444), 0);
        const std::string protected_frame = read_file(work + "/w.1.ppm");
        const std::string protected_list = read_file(work + "/w.list");
        const Finished second = run({{"1", "1", "bounce.obs", "w"}, "", "", -1, false, true});
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err, c.message);
        for (const std::string& name : c.protect)
            EXPECT_EQ(read_file(work + "/" + name), name == "w.list" ? protected_list : protected_frame) << name;
        EXPECT_EQ(files_in(work), (std::set<std::string>{"walk.obs", "bounce.obs", "w.1.ppm", "w.list"}));
    }

    // A scene save, as "echo x >> file" would find it.
    const std::string scene = work + "/s.obs";
    write_file(scene, "Number of Objects: 0\n");
    give_to_ordinary_user(scene);
    ASSERT_EQ(chmod(scene.c_str(), 0444), 0);
    const Outcome saved = save_in_child(work + "/walk.obs", scene, true);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.reason, "Permission denied");
    EXPECT_EQ(read_file(scene), "Number of Objects: 0\n");
}

// ---- 2. links, special files, owners ------------------------------------------------

TEST_F(TrustedFilesTest, LinksAndSpecialFilesAreWrittenThroughAndKeepWhatTheyWere) {
    const std::string walk = read_file(work + "/walk.obs");
    const std::string bounce = read_file(work + "/bounce.obs");
    std::filesystem::create_directory(work + "/elsewhere");

    // A symbolic link stays a link; the file it names gets the new scene.
    write_file(work + "/elsewhere/real.obs", bounce);
    std::filesystem::create_symlink("elsewhere/real.obs", work + "/link.obs");
    // A link to a file not there yet creates that file.
    std::filesystem::create_symlink("elsewhere/new.obs", work + "/dangling.obs");
    // Every hard link sees the new content.
    write_file(work + "/a.obs", bounce);
    std::filesystem::create_hard_link(work + "/a.obs", work + "/b.obs");
    for (const char* name : {"link.obs", "dangling.obs", "a.obs"}) {
        const Outcome saved = save_in_child(work + "/walk.obs", work + "/" + name, false);
        EXPECT_TRUE(saved.ok) << name << ": " << saved.reason;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(work + "/link.obs"));
    EXPECT_EQ(read_file(work + "/elsewhere/real.obs"), walk);
    EXPECT_TRUE(std::filesystem::is_symlink(work + "/dangling.obs"));
    EXPECT_EQ(read_file(work + "/elsewhere/new.obs"), walk);
    EXPECT_EQ(read_file(work + "/b.obs"), walk);
    EXPECT_TRUE(std::filesystem::equivalent(work + "/a.obs", work + "/b.obs"));

    // A frame whose name is a FIFO: the reader gets the frame, the FIFO stays.
    // The test holds a write end of its own until the run has ended, so the reader
    // sees the end of the data only then, whether or not the run wrote any.
    const std::string fifo = work + "/w.1.ppm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int fifo_read = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int fifo_hold = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_TRUE(fifo_read >= 0 && fifo_hold >= 0 && fcntl(fifo_read, F_SETFL, 0) == 0);
    std::string from_fifo;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = read(fifo_read, buffer, sizeof buffer)) > 0;) from_fifo.append(buffer, static_cast<size_t>(n));
    });
    const Finished rendered = run({{"1", "1", "walk.obs", "w"}});
    close(fifo_hold);
    reader.join();
    close(fifo_read);
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(from_fifo.size(), 720030u);
    EXPECT_EQ(from_fifo.compare(0, 2, "P6"), 0);
    struct stat status;
    ASSERT_EQ(lstat((work + "/w.1.ppm").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(read_file(work + "/w.list"), "w.1.ppm\n");
}

// A target written in place (a file with another hard link, or one reached through
// a symbolic link) that held more than its new content must end where the new content
// ends: a rewrite that does not cut the file there leaves the old file's tail behind
// it, and a scene with a stray tail no longer loads.
TEST_F(TrustedFilesTest, LinkedTargetsRewrittenWithShorterContentKeepNoOldTail) {
    const std::string walk = read_file(work + "/walk.obs");
    const std::string bounce = read_file(work + "/bounce.obs");
    ASSERT_LT(bounce.size(), walk.size());
    auto linked = [&](const std::string& name, const std::string& old) {
        write_file(work + "/" + name, old);
        std::filesystem::create_hard_link(work + "/" + name, work + "/" + name + ".other");
    };

    // Scene saves (synced): over a hard-linked file, and through a symbolic link to one.
    linked("scene.obs", walk);
    linked("real.obs", walk);
    std::filesystem::create_symlink("real.obs", work + "/through.obs");
    for (const char* name : {"scene.obs", "through.obs"}) {
        const Outcome saved = save_in_child(work + "/bounce.obs", work + "/" + name, false);
        EXPECT_TRUE(saved.ok) << name << ": " << saved.reason;
    }
    for (const char* name : {"scene.obs", "scene.obs.other", "real.obs", "real.obs.other"})
        EXPECT_EQ(read_file(work + "/" + name), bounce) << name;

    // A rendered frame (not synced) and the frame list, each hard-linked and longer
    // than what a render writes, against a render to a fresh label.
    ASSERT_EQ(run({{"1", "1", "walk.obs", "fresh"}}).status, 0);
    const std::string frame = read_file(work + "/fresh.1.ppm");
    ASSERT_FALSE(frame.empty());
    linked("w.1.ppm", std::string(frame.size() + 4096, 'x'));
    linked("w.list", std::string(4096, 'x'));
    const Finished rendered = run({{"1", "1", "walk.obs", "w"}});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    for (const char* name : {"w.1.ppm", "w.1.ppm.other"}) EXPECT_TRUE(read_file(work + "/" + name) == frame) << name;
    for (const char* name : {"w.list", "w.list.other"}) EXPECT_EQ(read_file(work + "/" + name), "w.1.ppm\n") << name;
}

TEST_F(TrustedFilesTest, ARootSaveOfAUsersFileKeepsItsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can save a file another user owns";
    const OrdinaryUser user = ordinary_user();
    const std::string scene = work + "/theirs.obs";
    write_file(scene, "Number of Objects: 0\n");
    ASSERT_EQ(chown(scene.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(chmod(scene.c_str(), 0640), 0);
    const Outcome saved = save_in_child(work + "/walk.obs", scene, false);
    ASSERT_TRUE(saved.ok) << saved.reason;
    struct stat status;
    ASSERT_EQ(stat(scene.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, user.uid);
    EXPECT_EQ(status.st_gid, user.gid);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(scene), read_file(work + "/walk.obs"));
}

// ---- 3, 4. interrupts at any moment ---------------------------------------------------

// 100-frame renders and scene saves are ended at random moments by SIGINT, SIGTERM
// or SIGKILL. Afterwards no file is there that a finished run would not leave, and
// the list names only frames of the run that wrote it, in order: frames 1..k, each
// byte for byte the interrupted run's.
TEST_F(TrustedFilesTest, InterruptsLeaveNoStrayFileAndListsNameOnlyTheirOwnFrames) {
    const std::string scenes[] = {"walk.obs", "bounce.obs"};
    // The frames of each scene, from uninterrupted runs.
    std::vector<std::string> reference[2];
    for (int s = 0; s < 2; ++s) {
        const std::string label = "reference" + std::to_string(s) + "/w";
        std::filesystem::create_directory(work + "/reference" + std::to_string(s));
        ASSERT_EQ(run({{"-a4", "1", "100", scenes[s], label}}).status, 0);
        for (int f = 1; f <= 100; ++f) reference[s].push_back(read_file(work + "/" + label + "." + std::to_string(f) + ".ppm"));
    }
    std::set<std::string> finished_render = {"w.list"};
    for (int f = 1; f <= 100; ++f) finished_render.insert("w." + std::to_string(f) + ".ppm");
    std::filesystem::create_directory(work + "/d");
    ASSERT_EQ(run({{"-a4", "1", "100", scenes[0], "d/w"}}).status, 0);  // old frames to replace
    std::filesystem::create_directory(work + "/s");
    write_file(work + "/s/s.obs", read_file(work + "/bounce.obs"));

    std::mt19937 random(20240610);
    const int signals[] = {SIGINT, SIGTERM, SIGKILL};
    int lists_checked = 0;
    for (int round = 0; round < 30; ++round) {
        const int signal_number = signals[round % 3];
        const bool render = (round / 3) % 3 != 2;  // every third group of three: scene saves
        SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal_number) +
                     (render ? ", render" : ", scene saves"));
        const std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, 150000)(random));
        if (render) {
            const int s = lists_checked % 2;
            const pid_t child = start({{"-a4", "1", "100", scenes[s], "d/w"}, work, capture + "/stdout"},
                                      capture + "/stderr");
            std::this_thread::sleep_for(delay);
            kill(child, signal_number);
            finish(child, capture + "/stderr");
            const std::set<std::string> left = files_in(work + "/d");
            EXPECT_TRUE(std::includes(finished_render.begin(), finished_render.end(), left.begin(), left.end()))
                << "stray files";
            // A run killed before it reached the list (even before tweenly started)
            // leaves the previous run's list: its frames must then all be that run's.
            const std::string list = read_file(work + "/d/w.list");
            bool all_of_scene[2] = {true, true};
            int frame = 1;
            for (size_t at = 0; at < list.size(); ++frame) {
                const std::string name = "w." + std::to_string(frame) + ".ppm";
                ASSERT_EQ(list.compare(at, name.size() + 1, name + "\n"), 0) << list;
                const std::string bytes = read_file(work + "/d/" + name);
                for (int scene = 0; scene < 2; ++scene)
                    all_of_scene[scene] = all_of_scene[scene] && bytes == reference[scene][frame - 1];
                at += name.size() + 1;
            }
            EXPECT_TRUE(all_of_scene[0] || all_of_scene[1])
                << "the list names frames of two renders (" << frame - 1 << " frames)";
            ++lists_checked;
        } else {
            // A child saving the two scenes in turn, over and over, until the signal.
            const pid_t child = fork();
            if (child == 0) {
                Scene loaded[2] = {};
                for (int s = 0; s < 2; ++s) load_scene(loaded[s], (work + "/" + scenes[s]).c_str());
                for (int i = 0;; ++i) save_scene(loaded[i % 2], (work + "/s/s.obs").c_str());
            }
            std::this_thread::sleep_for(delay);
            kill(child, signal_number);
            waitpid(child, nullptr, 0);
            // A scene file must be there, old or new, at every moment, so it is replaced
            // through a temporary name that exists for two system calls. Only SIGKILL,
            // which nothing can catch, can find that moment; what it leaves is a whole
            // scene, and the next save removes it.
            std::set<std::string> left = files_in(work + "/s");
            if (left != std::set<std::string>{"s.obs"} && signal_number == SIGKILL) {
                for (const std::string& name : left) {
                    if (name == "s.obs") continue;
                    EXPECT_EQ(name.rfind("s.obs.tmp-", 0), 0u) << "stray file " << name;
                    const std::string bytes = read_file(work + "/s/" + name);
                    EXPECT_TRUE(bytes == read_file(work + "/walk.obs") || bytes == read_file(work + "/bounce.obs"))
                        << "a partial temporary file " << name;
                }
                Scene scene = {};
                ASSERT_TRUE(load_scene(scene, (work + "/s/s.obs").c_str()).ok);
                ASSERT_TRUE(save_scene(scene, (work + "/s/s.obs").c_str()).ok);
                clear_scene(scene);
                left = files_in(work + "/s");
            }
            EXPECT_EQ(left, std::set<std::string>{"s.obs"}) << "stray files";
            const std::string saved = read_file(work + "/s/s.obs");
            EXPECT_TRUE(saved == read_file(work + "/walk.obs") || saved == read_file(work + "/bounce.obs"))
                << "a half-written scene";
        }
    }
    EXPECT_GE(lists_checked, 15);
}

// What a save killed between naming its temporary file and renaming it leaves, the
// next save of that scene removes; a temporary file a live writer still holds stays.
TEST_F(TrustedFilesTest, TheNextSaveRemovesATemporaryFileThatAKilledSaveLeft) {
    std::filesystem::create_directory(work + "/t");
    const std::string target = work + "/t/s.obs";
    write_file(target, read_file(work + "/walk.obs"));
    write_file(target + ".tmp-Ab12Cd", read_file(work + "/bounce.obs"));  // nobody holds it
    write_file(target + ".tmp-Held01", read_file(work + "/bounce.obs"));
    const int held = open((target + ".tmp-Held01").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // as a writer between its link and its rename
    write_file(work + "/t/other.obs.tmp-Zz99Yy", "another scene's");

    Scene scene = {};
    ASSERT_TRUE(load_scene(scene, (work + "/walk.obs").c_str()).ok);
    ASSERT_TRUE(save_scene(scene, target.c_str()).ok);
    clear_scene(scene);
    EXPECT_EQ(files_in(work + "/t"), (std::set<std::string>{"s.obs", "s.obs.tmp-Held01", "other.obs.tmp-Zz99Yy"}));
    close(held);
}

// ---- 5. closed pipes and file size limits ----------------------------------------------

TEST_F(TrustedFilesTest, ClosedPipesAndSizeLimitsAreNamedWriteErrors) {
    const std::set<std::string> inputs = {"walk.obs", "bounce.obs"};
    {
        SCOPED_TRACE("standard output a pipe nobody reads");
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        close(channel[0]);
        const Finished done = run({{"1", "3", "walk.obs", "w"}, "", "", channel[1]});
        close(channel[1]);
        EXPECT_TRUE(done.exited);
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.err, "tweenly: cannot write standard output: Broken pipe\n");
        EXPECT_EQ(files_in(work), inputs) << "nothing is written for a run whose summary was lost";
    }
    {
        // As "tweenly ... | head": the reader goes away after frame 2's line. Frame 2
        // is a FIFO, which holds the run until the pipe is closed.
        SCOPED_TRACE("the reader closes the pipe part-way");
        ASSERT_EQ(mkfifo((work + "/w.2.ppm").c_str(), 0644), 0);
        int channel[2];
        ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
        const pid_t child = start({{"1", "100", "walk.obs", "w"}, work, "", channel[1]}, capture + "/stderr");
        close(channel[1]);
        std::string seen;
        char c;
        while (seen.find("Rendering Frame 2\n") == std::string::npos && read(channel[0], &c, 1) == 1) seen += c;
        close(channel[0]);
        const std::string frame_2 = read_file(work + "/w.2.ppm");
        const Finished done = finish(child, capture + "/stderr");
        EXPECT_TRUE(done.exited);
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.err, "tweenly: cannot write standard output: Broken pipe\n");
        EXPECT_EQ(frame_2.size(), 720030u);
        EXPECT_EQ(read_file(work + "/w.list"), "w.1.ppm\nw.2.ppm\n");
        std::set<std::string> expected = inputs;
        expected.insert({"w.list", "w.1.ppm", "w.2.ppm"});
        EXPECT_EQ(files_in(work), expected);
    }
    std::filesystem::remove_all(work);
    SetUp();
    {
        SCOPED_TRACE("a file size limit below one frame");  // ulimit -f 500
        Launch launch{{"1", "2", "walk.obs", "w"}};
        launch.file_size_limit = 512000;
        const Finished done = run(launch);
        EXPECT_TRUE(done.exited);
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.err, "tweenly: cannot write w.1.ppm: File too large\n");
        std::set<std::string> expected = inputs;
        expected.insert("w.list");
        EXPECT_EQ(files_in(work), expected);
        EXPECT_EQ(read_file(work + "/w.list"), "");
    }
}

// ---- 6. one render per label ----------------------------------------------------------------

TEST_F(TrustedFilesTest, ASecondRenderToALabelBeingRenderedIsRefusedAndWritesNothing) {
    int channel[2];
    ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
    const pid_t first = start({{"-a4", "1", "100", "walk.obs", "w"}, work, "", channel[1]}, capture + "/first");
    close(channel[1]);
    std::string seen;
    char c;
    while (seen.find("Rendering Frame 1\n") == std::string::npos && read(channel[0], &c, 1) == 1) seen += c;
    kill(first, SIGSTOP);  // holds the label while the second one tries
    const auto before = snapshot(work);
    const Finished second = run({{"1", "3", "bounce.obs", "w"}});
    EXPECT_EQ(snapshot(work), before) << "the refused render wrote something";
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err,
              "tweenly: cannot write w.list: another tweenly process is rendering to the label w\n");
    kill(first, SIGTERM);
    kill(first, SIGCONT);
    finish(first, capture + "/first");
    close(channel[0]);
    // The lock went with the process.
    const Finished third = run({{"1", "3", "bounce.obs", "w"}});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(read_file(work + "/w.list"), "w.1.ppm\nw.2.ppm\nw.3.ppm\n");
}

// ---- 8. a directory that takes no new file is named ------------------------------------------

TEST_F(TrustedFilesTest, ADirectoryThatTakesNoNewFileIsNamed) {
    std::string why;
    if (!ordinary_user_can_run_in(work, why)) GTEST_SKIP() << why;
    // The user's own files, writable, in a directory only root may add to.
    const std::string locked = work + "/locked";
    std::filesystem::create_directory(locked);
    write_file(locked + "/w.list", "");
    write_file(locked + "/w.1.ppm", "old frame");
    write_file(locked + "/s.obs", "Number of Objects: 0\n");
    for (const char* name : {"w.list", "w.1.ppm", "s.obs"}) give_to_ordinary_user(locked + "/" + name);
    ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
    const std::string reason = "cannot create a file in the directory locked: Permission denied";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a writable frame", {"1", "1", "walk.obs", "locked/w"}, "tweenly: cannot write locked/w.1.ppm: " + reason + "\n"},
        {"a new list", {"1", "1", "walk.obs", "locked/v"}, "tweenly: cannot write locked/v.list: " + reason + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished done = run({c.args, "", "", -1, false, true});
        EXPECT_EQ(done.status, 1);
        EXPECT_EQ(done.err, c.message);
    }
    EXPECT_EQ(read_file(locked + "/w.1.ppm"), "old frame");
    const Outcome saved = save_in_child(work + "/walk.obs", locked + "/s.obs", true);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.reason, "cannot create a file in the directory " + locked + ": Permission denied");
    EXPECT_EQ(read_file(locked + "/s.obs"), "Number of Objects: 0\n");
}

// ---- 9. standard output that cannot take the text ---------------------------------------------

TEST_F(TrustedFilesTest, TextThatCannotReachStandardOutputEndsWithStatusOneAndALine) {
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
        {"-help"},                          // the usage
        {"-HELP"},                          // a refused command line
        {"1", "2", "walk.obs", "w"},        // a render: stops before any file
        {"1", "2", "missing.obs", "w"},     // a scene that cannot be read
    };
    for (const Output& output : outputs) {
        for (const std::vector<std::string>& args : command_lines) {
            SCOPED_TRACE(std::string(output.name) + ": " + args[0]);
            Launch launch{args};
            launch.stdout_path = output.path;
            launch.closed_stdout = output.closed;
            const Finished done = run(launch);
            EXPECT_TRUE(done.exited);
            EXPECT_EQ(done.status, 1);
            const std::string line = std::string("tweenly: cannot write standard output: ") + output.reason + "\n";
            ASSERT_GE(done.err.size(), line.size()) << done.err;
            EXPECT_EQ(done.err.substr(done.err.size() - line.size()), line);
            EXPECT_EQ(files_in(work), (std::set<std::string>{"walk.obs", "bounce.obs"}));
        }
    }
}
