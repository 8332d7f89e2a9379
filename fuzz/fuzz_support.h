// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: taking typed values from the fuzzer's bytes, deep
// copies and comparisons of scenes, a private temporary directory, and a check
// that stops the run with a message.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/current_scene.h"
#include "editor/editor_state.h"
#include "scene/scene.h"

// The entry points libFuzzer calls, which every target defines.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Aborts with a message: libFuzzer then saves the input as a crash.
#define FUZZ_CHECK(condition, ...)                                              \
    do {                                                                        \
        if (!(condition)) {                                                     \
            std::fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__,      \
                         __LINE__, #condition);                                 \
            std::fprintf(stderr, "  " __VA_ARGS__);                             \
            std::fprintf(stderr, "\n");                                         \
            std::abort();                                                       \
        }                                                                       \
    } while (0)

// Typed values from the input, front to back; zeros once it is used up.
class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return used_ >= size_; }

    uint8_t byte() { return used_ < size_ ? data_[used_++] : 0; }

    uint32_t u32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
        return value;
    }

    // A value in lo..hi (lo <= hi, a span below 2^32).
    int in_range(int lo, int hi) {
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        const uint64_t raw = span <= 256 ? byte() : u32();
        return static_cast<int>(lo + static_cast<int64_t>(raw % span));
    }

    // Mostly small numbers, now and then any int.
    int any_int(int small_lo, int small_hi) {
        if (byte() % 8 == 0) return static_cast<int>(u32());
        return in_range(small_lo, small_hi);
    }

    // A coordinate: usually on the screen in quarter pixels, sometimes a few
    // pixels off it, sometimes any bit pattern (NaN, infinities, denormals, huge).
    float coordinate(float extent) {
        switch (byte() % 8) {
        case 0: {
            const uint32_t bits = u32();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case 1: {
            static const float specials[] = {0.0f, -0.0f, 0.5f, -0.5f, 399.5f, 400.0f,
                                             599.5f, 600.0f, 1e-45f, -1e-45f, 1e7f, -1e7f,
                                             3.4e38f, -3.4e38f, INFINITY, -INFINITY, NAN,
                                             2147483648.0f, -2147483904.0f, 1e9f};
            return specials[byte() % (sizeof specials / sizeof specials[0])];
        }
        case 2:
            return static_cast<float>(in_range(-4000, 4000)) / 4.0f * (extent / 400.0f) * 2.0f;
        default:
            return static_cast<float>(in_range(0, static_cast<int>(extent) * 4)) / 4.0f;
        }
    }

    std::string rest() {
        std::string text(reinterpret_cast<const char*>(data_ + used_), size_ - used_);
        used_ = size_;
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// A scene's content, detached from its records, for "exactly as it was".
struct RecordedScene {
    int object_count = 0;
    SceneObject* records[MAX_OBJECTS] = {};
    SceneObject copies[MAX_OBJECTS];
};

inline void take_snapshot(const Scene& scene, RecordedScene& snapshot) {
    snapshot.object_count = scene.object_count;
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        snapshot.records[i] = scene.objects[i];
        if (i < scene.object_count) std::memcpy(&snapshot.copies[i], scene.objects[i], sizeof(SceneObject));
    }
}

// The same records, holding the same bytes.
inline bool unchanged_since(const Scene& scene, const RecordedScene& snapshot) {
    if (scene.object_count != snapshot.object_count) return false;
    for (int i = 0; i < scene.object_count; ++i) {
        if (scene.objects[i] != snapshot.records[i]) return false;
        if (std::memcmp(scene.objects[i], &snapshot.copies[i], sizeof(SceneObject)) != 0) return false;
    }
    return true;
}

// Equal in everything that carries meaning (slots below the counts).
inline bool same_content(const SceneObject& a, const SceneObject& b) {
    if (a.vertex_count != b.vertex_count || a.keyframe_count != b.keyframe_count ||
        a.red != b.red || a.green != b.green || a.blue != b.blue)
        return false;
    for (int k = 0; k < a.keyframe_count; ++k) {
        if (a.keyframes[k].frame != b.keyframes[k].frame) return false;
        if (!same_easing(a.keyframes[k].easing, b.keyframes[k].easing)) return false;
        for (int v = 0; v < a.vertex_count; ++v) {
            const Point2f& p = a.keyframes[k].points[v];
            const Point2f& q = b.keyframes[k].points[v];
            if (std::memcmp(&p, &q, sizeof p) != 0) return false;
        }
    }
    return true;
}

inline bool same_scene(const Scene& a, const Scene& b) {
    if (a.object_count != b.object_count) return false;
    for (int i = 0; i < a.object_count; ++i)
        if (!same_content(*a.objects[i], *b.objects[i])) return false;
    return true;
}

inline void free_scene(Scene& scene) {
    for (int i = 0; i < scene.object_count; ++i) free_scene_object(scene.objects[i]);
    scene = Scene();
}

// A fresh directory under $TMPDIR (or /tmp), made once per process.
inline std::string make_private_directory(const char* stem) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + stem + ".XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    FUZZ_CHECK(made != nullptr, "cannot create a temporary directory %s", pattern.c_str());
    return pattern;
}

// Removes everything inside `path` (one of the targets' own temporary directories).
inline void empty_directory(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + name;
        struct stat info;
        if (lstat(child.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            empty_directory(child);
            rmdir(child.c_str());
        } else {
            unlink(child.c_str());
        }
    }
    closedir(dir);
}
