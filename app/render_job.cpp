// Rendering a range of frames to PPM files and a list file.
#include "app/render_job.h"

#include <climits>

#include "files/atomic_file.h"
#include "files/image_output.h"
#include "render/renderer.h"

namespace {

int clamp_to_int(long frame) {
    if (frame < INT_MIN) return INT_MIN;
    if (frame > INT_MAX) return INT_MAX;
    return static_cast<int>(frame);
}

RenderJobResult failure(const std::string& file_name, const std::string& reason) {
    RenderJobResult result;
    result.ok = false;
    result.error = "cannot write " + file_name + ": " + reason;
    return result;
}

}  // namespace

RenderJobResult render_frames_to_files(FrameImage& image, long first, long last,
                                       const RenderOptions& options, const std::string& label,
                                       const std::function<void(long frame)>& before_frame) {
    // The list file is written beside its frames and replaces an old one only when
    // the whole range has been written; a failed job leaves the old list as it was.
    const std::string list_name = list_file_name(label);
    const std::string bare_label = strip_directory(label);
    AtomicFile list;
    std::string reason;
    if (!open_atomic_file(list_name, list, reason)) return failure(list_name, reason);

    if (first <= last) {
        for (long frame = first;; ++frame) {
            if (before_frame) before_frame(frame);
            render_frame(default_workspace(), image, clamp_to_int(frame), options.antialias,
                         options.aa_samples, options.motion_blur, options.mb_samples,
                         options.filter);
            const std::string file_name = frame_file_name(label, frame);
            WriteResult written = write_ppm(file_name.c_str(), image);
            if (!written.ok) {
                discard_atomic_file(list);
                return failure(file_name, written.reason);
            }
            std::fprintf(list.stream, "%s\n", frame_file_name(bare_label, frame).c_str());
            // Compared for equality, not with <=, so a last frame at the top of
            // the range ends the loop without overflow.
            if (frame == last) break;
        }
    }

    if (!commit_atomic_file(list, reason)) return failure(list_name, reason);
    return RenderJobResult();
}
