// SPDX-License-Identifier: GPL-3.0-or-later
// WebP export: an animated, lossless WebP through libwebp's animation encoder, which
// stores each frame as the rectangle that changed and drops frames identical to the
// one before (lengthening that one).
#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>
#include <string>

#include "export/encoders.h"
#include "export/frame_times.h"
#include "files/atomic_file.h"

namespace {

constexpr int MILLISECONDS = 1000;
// libwebp takes timestamps as int: the longest list at the slowest rate must fit.
static_assert(static_cast<long long>(FRAME_LIST_MAX_FRAMES) * MILLISECONDS / EXPORT_MIN_FPS <= INT_MAX,
              "the end of the longest export overflows a WebP timestamp");

// Owns the encoder and the assembled file for the writer's early returns.
struct WebpState {
    WebPAnimEncoder* encoder = nullptr;
    WebPData data;
    WebpState() { WebPDataInit(&data); }
    ~WebpState() {
        WebPDataClear(&data);
        if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
    }
};

std::string encoder_error(const std::string& output_path, WebPAnimEncoder* encoder) {
    const char* message = WebPAnimEncoderGetError(encoder);
    return output_path + ": WebP encoder: " + (message != nullptr && *message ? message : "failed");
}

// Adds one frame, starting at `timestamp_ms`, to the animation.
bool add_frame(WebPAnimEncoder* encoder, const RgbFrame& frame, long timestamp_ms, const WebPConfig& config) {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return false;
    picture.use_argb = 1;
    picture.width = frame.width;
    picture.height = frame.height;
    bool ok = WebPPictureImportRGB(&picture, frame.rgb.data(), 3 * frame.width) &&
              WebPAnimEncoderAdd(encoder, &picture, static_cast<int>(timestamp_ms), &config);
    WebPPictureFree(&picture);
    return ok;
}

}  // namespace

Outcome write_webp(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings) {
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return Outcome::failure(output_path + ": WebP encoder: library version mismatch");
    options.anim_params.loop_count = settings.loop;
    options.anim_params.bgcolor = 0xFF000000;  // opaque black, like an unrendered frame
    config.lossless = 1;
    config.exact = 1;  // keep the colour of every pixel, transparent ones too
    WebpState state;
    state.encoder = WebPAnimEncoderNew(list.width, list.height, &options);
    if (state.encoder == nullptr) return Outcome::failure(output_path + ": WebP encoder: cannot start");

    RgbFrame frame;
    for (size_t index = 0; index < list.paths.size(); ++index) {
        const Outcome read = read_frame(list, index, frame);
        if (!read) return read;
        const long start = export_frame_start(static_cast<long>(index), settings.fps, MILLISECONDS);
        if (!add_frame(state.encoder, frame, start, config))
            return Outcome::failure(encoder_error(output_path, state.encoder));
        if (!export_goes_on(settings, index, list.paths.size())) return Outcome::failure(EXPORT_CANCELLED);
    }
    // The end of the last frame closes the timeline.
    const long end = export_frame_start(static_cast<long>(list.paths.size()), settings.fps, MILLISECONDS);
    if (!WebPAnimEncoderAdd(state.encoder, nullptr, static_cast<int>(end), nullptr) ||
        !WebPAnimEncoderAssemble(state.encoder, &state.data))
        return Outcome::failure(encoder_error(output_path, state.encoder));

    const std::string bytes(reinterpret_cast<const char*>(state.data.bytes), state.data.size);
    const Outcome written = write_file_atomically(output_path, bytes, false);
    if (!written) return Outcome::failure("cannot write " + output_path + ": " + written.reason);
    return Outcome::success();
}
