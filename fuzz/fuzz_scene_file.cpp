// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a scene file.
//
// Each input is read twice: by read_scene from a memory stream, and by load_scene
// from a file over a current scene of two objects. Both must agree. A refused file
// leaves the current scene exactly as it was (the same records holding the same
// bytes) and names a line; an accepted one keeps every limit, and saving it and
// loading it back gives the same scene with each coordinate rounded as "%g" writes
// it, whose text is then written again byte for byte. A refusal's reason is short
// and printable, whatever the file holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/scene_file.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string work_directory;
std::string input_path;
std::string saved_path;

// The scene the user has open when the file is loaded.
void open_current_scene() {
    clear_scene();
    for (int i = 0; i < 2; ++i) {
        SceneObject* record = new_scene_object();
        record->vertex_count = 3 + i;
        record->keyframe_count = 2;
        record->red = 200;
        record->green = 41 * i;
        record->blue = 17;
        for (int k = 0; k < 2; ++k) {
            record->keyframes[k].frame = 1 + 11 * k;
            for (int v = 0; v < record->vertex_count; ++v)
                record->keyframes[k].points[v] = {120.5f + 40 * v + k, 80.25f + 30 * i - v};
        }
        the_scene.objects[i] = record;
        the_scene.object_count = i + 1;
    }
}

void check_limits(const Scene& scene) {
    FUZZ_CHECK(scene.object_count >= 0 && scene.object_count <= MAX_OBJECTS, "%d objects", scene.object_count);
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& o = *scene.objects[i];
        FUZZ_CHECK(o.vertex_count >= 1 && o.vertex_count <= MAX_VERTICES, "%d vertices", o.vertex_count);
        FUZZ_CHECK(o.keyframe_count >= 1 && o.keyframe_count <= MAX_KEYFRAMES, "%d keys", o.keyframe_count);
        FUZZ_CHECK(o.red >= 0 && o.red <= 255 && o.green >= 0 && o.green <= 255 && o.blue >= 0 &&
                       o.blue <= 255,
                   "colour %d %d %d", o.red, o.green, o.blue);
        for (int k = 0; k < o.keyframe_count; ++k) {
            const Easing& e = o.keyframes[k].easing;
            FUZZ_CHECK(e.kind >= EasingKind::linear && e.kind <= EasingKind::cubic_bezier, "easing kind %d",
                       static_cast<int>(e.kind));
            if (e.kind == EasingKind::cubic_bezier)
                FUZZ_CHECK(e.x1 >= 0.0f && e.x1 <= 1.0f && e.x2 >= 0.0f && e.x2 <= 1.0f && std::fabs(e.y1) <= 5.0f &&
                               std::fabs(e.y2) <= 5.0f,
                           "easing %g %g %g %g", e.x1, e.y1, e.x2, e.y2);
        }
        for (int k = 0; k < o.keyframe_count; ++k)
            for (int v = 0; v < o.vertex_count; ++v) {
                const Point2f& p = o.keyframes[k].points[v];
                FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e7f &&
                               std::fabs(p.y) < 1e7f,
                           "coordinate %g %g", p.x, p.y);
            }
    }
}

LoadResult read_text(const std::string& text, Scene& out) {
    std::FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    FUZZ_CHECK(stream != nullptr, "fmemopen");
    LoadResult result = read_scene(stream, out);
    std::fclose(stream);
    return result;
}

float as_written(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return std::strtof(text, nullptr);
}

// `back` is `original` written and read again: equal but for the rounding of "%g".
void check_round_trip(const Scene& original, const Scene& back) {
    FUZZ_CHECK(back.object_count == original.object_count, "object count");
    for (int i = 0; i < original.object_count; ++i) {
        const SceneObject& a = *original.objects[i];
        const SceneObject& b = *back.objects[i];
        FUZZ_CHECK(a.vertex_count == b.vertex_count && a.keyframe_count == b.keyframe_count &&
                       a.red == b.red && a.green == b.green && a.blue == b.blue,
                   "object %d's counts or colour changed", i);
        for (int k = 0; k < a.keyframe_count; ++k) {
            FUZZ_CHECK(a.keyframes[k].frame == b.keyframes[k].frame, "key %d of object %d", k, i);
            const Easing& e = a.keyframes[k].easing;
            const Easing& f = b.keyframes[k].easing;
            FUZZ_CHECK(e.kind == f.kind && (e.kind != EasingKind::cubic_bezier ||
                                            (as_written(e.x1) == f.x1 && as_written(e.y1) == f.y1 &&
                                             as_written(e.x2) == f.x2 && as_written(e.y2) == f.y2)),
                       "the easing of key %d of object %d changed", k, i);
            for (int v = 0; v < a.vertex_count; ++v) {
                const Point2f& p = a.keyframes[k].points[v];
                const Point2f& q = b.keyframes[k].points[v];
                FUZZ_CHECK(as_written(p.x) == q.x && as_written(p.y) == q.y,
                           "vertex %d: %.9g %.9g came back as %.9g %.9g", v, p.x, p.y, q.x, q.y);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    work_directory = make_private_directory("tweenly-fuzz-scene");
    input_path = work_directory + "/input.obs";
    saved_path = work_directory + "/saved.obs";
    open_current_scene();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    Scene parsed;
    const LoadResult from_memory = read_text(bytes, parsed);

    std::FILE* file = std::fopen(input_path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "cannot write %s", input_path.c_str());
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "short write");
    std::fclose(file);

    RecordedScene before;
    take_snapshot(the_scene, before);
    const LoadResult from_file = load_scene(input_path.c_str());
    FUZZ_CHECK(from_file.ok == from_memory.ok, "load_scene %d, read_scene %d (%s / %s)", from_file.ok,
               from_memory.ok, from_file.reason.c_str(), from_memory.reason.c_str());

    if (!from_file.ok) {
        FUZZ_CHECK(unchanged_since(the_scene, before), "a refused file changed the scene (%s)",
                   from_file.reason.c_str());
        FUZZ_CHECK(parsed.object_count == 0, "a refused read left %d objects", parsed.object_count);
        FUZZ_CHECK(from_file.line >= 1 && !from_file.reason.empty(), "refusal without a line: '%s'",
                   from_file.reason.c_str());
        FUZZ_CHECK(from_file.reason == from_memory.reason, "reasons differ: '%s' / '%s'",
                   from_file.reason.c_str(), from_memory.reason.c_str());
        // A reason may quote the file: never a NUL or a control byte of it.
        for (char c : from_file.reason)
            FUZZ_CHECK(c >= 0x20 && c < 0x7f, "byte %d in the reason", static_cast<unsigned char>(c));
        FUZZ_CHECK(from_file.reason.size() < 256, "a reason of %zu bytes", from_file.reason.size());
        return 0;
    }

    check_limits(the_scene);
    FUZZ_CHECK(same_scene(the_scene, parsed), "load_scene and read_scene read different scenes");
    free_scene(parsed);

    // Save through the replacing writer, load back.
    const std::string text = scene_file_text(the_scene);
    Scene loaded_once;
    {
        Outcome saved = save_scene(saved_path.c_str());
        FUZZ_CHECK(saved.ok, "save failed: %s", saved.reason.c_str());
        std::FILE* in = std::fopen(saved_path.c_str(), "r");
        FUZZ_CHECK(in != nullptr, "saved file missing");
        const LoadResult again = read_scene(in, loaded_once);
        std::fclose(in);
        FUZZ_CHECK(again.ok, "a saved scene is refused: %s", again.reason.c_str());
    }
    check_round_trip(the_scene, loaded_once);
    FUZZ_CHECK(scene_file_text(loaded_once) == text, "the text of a saved scene changes on the second save");
    free_scene(loaded_once);

    open_current_scene();
    return 0;
}
