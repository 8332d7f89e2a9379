// SPDX-License-Identifier: GPL-3.0-or-later
// GIF export: an animated GIF through giflib, one local palette per frame.
//
// Index
//   [SECTION] Palettes: exact when a frame has at most 256 colours, else libimagequant
//   [SECTION] The changed rectangle of a frame
//   [SECTION] Writing the file
//
// Each frame after the first stores only the rectangle in which it differs from the
// picture shown so far (disposal "leave in place"); that rectangle gets its own
// palette. When it holds at most 256 colours the palette is exact and so is the frame;
// otherwise libimagequant chooses 256 colours for it and remaps with dithering. Frames
// compare against what a viewer shows (the earlier frames as quantised), so pixels
// outside the rectangle are exact too. A frame identical to what is shown lengthens the
// frame before it; a display longer than a GIF delay holds goes on in frames of one
// pixel that change nothing.
#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/encoders.h"
#include "export/frame_times.h"
#include "files/atomic_file.h"

namespace {

constexpr int CENTISECONDS = 100;
constexpr int MAX_PALETTE = 256;
constexpr long MAX_DELAY = 65535;  // 16 bits of hundredths of a second

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// A frame ready to write: its rectangle, palette, one palette index per pixel of the
// rectangle (row by row), and the list index it starts at.
struct GifFrame {
    Rect rect;
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices;
    long start = 0;
};

// ---- [SECTION] Palettes ---------------------------------------------------------

uint32_t pack(const uint8_t* rgb) {
    return static_cast<uint32_t>(rgb[0]) | static_cast<uint32_t>(rgb[1]) << 8 | static_cast<uint32_t>(rgb[2]) << 16;
}

// The exact palette, in order of first appearance, when the pixels hold at most 256
// colours; false (and nothing useful in `out`) otherwise.
bool exact_palette(const std::vector<uint8_t>& rgb, GifFrame& out) {
    std::unordered_map<uint32_t, GifByteType> index_of;
    out.palette.clear();
    out.indices.resize(rgb.size() / 3);
    for (size_t pixel = 0; pixel < out.indices.size(); ++pixel) {
        const uint8_t* p = &rgb[3 * pixel];
        auto [entry, added] = index_of.try_emplace(pack(p), static_cast<GifByteType>(out.palette.size()));
        if (added) {
            if (out.palette.size() == MAX_PALETTE) return false;
            out.palette.push_back(GifColorType{p[0], p[1], p[2]});
        }
        out.indices[pixel] = entry->second;
    }
    return true;
}

// 256 colours chosen by libimagequant, the pixels remapped to them with dithering.
bool quantised_palette(const std::vector<uint8_t>& rgb, int width, int height, GifFrame& out) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t pixel = 0; pixel < rgba.size() / 4; ++pixel) {
        std::copy_n(&rgb[3 * pixel], 3, &rgba[4 * pixel]);
        rgba[4 * pixel + 3] = 255;
    }
    liq_attr* attr = liq_attr_create();
    if (attr == nullptr) return false;
    liq_set_max_colors(attr, MAX_PALETTE);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), width, height, 0);
    liq_result* result = nullptr;
    bool ok = image != nullptr && liq_image_quantize(image, attr, &result) == LIQ_OK;
    if (ok) {
        liq_set_dithering_level(result, 1.0f);
        out.indices.resize(static_cast<size_t>(width) * height);
        ok = liq_write_remapped_image(result, image, out.indices.data(), out.indices.size()) == LIQ_OK;
    }
    if (ok) {
        const liq_palette* palette = liq_get_palette(result);
        out.palette.clear();
        for (unsigned i = 0; i < palette->count; ++i)
            out.palette.push_back(GifColorType{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    }
    if (result != nullptr) liq_result_destroy(result);
    if (image != nullptr) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return ok;
}

// ---- [SECTION] The changed rectangle of a frame -----------------------------------

// The smallest rectangle holding every pixel where `frame` differs from `shown`
// (both width x height RGB); width 0 when they are equal.
Rect changed_rect(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& shown, int width, int height) {
    Rect rect;
    int right = -1, bottom = -1, left = width, top = height;
    const size_t row_bytes = 3 * static_cast<size_t>(width);
    for (int row = 0; row < height; ++row) {
        const uint8_t* a = &frame[row * row_bytes];
        const uint8_t* b = &shown[row * row_bytes];
        if (std::equal(a, a + row_bytes, b)) continue;
        if (top == height) top = row;
        bottom = row;
        int first = 0, last = width - 1;
        while (first < left && std::equal(a + 3 * first, a + 3 * first + 3, b + 3 * first)) ++first;
        while (last > right && std::equal(a + 3 * last, a + 3 * last + 3, b + 3 * last)) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0) return rect;
    rect.left = left;
    rect.top = top;
    rect.width = right - left + 1;
    rect.height = bottom - top + 1;
    return rect;
}

std::vector<uint8_t> crop(const std::vector<uint8_t>& rgb, int width, const Rect& rect) {
    std::vector<uint8_t> out;
    out.reserve(3 * static_cast<size_t>(rect.width) * rect.height);
    for (int row = rect.top; row < rect.top + rect.height; ++row) {
        const auto begin = rgb.begin() + 3 * (static_cast<std::ptrdiff_t>(row) * width + rect.left);
        out.insert(out.end(), begin, begin + 3 * rect.width);
    }
    return out;
}

// Paints the frame's pixels, as its palette gives them, into what a viewer shows.
void paint(const GifFrame& frame, int width, std::vector<uint8_t>& shown) {
    for (int y = 0; y < frame.rect.height; ++y)
        for (int x = 0; x < frame.rect.width; ++x) {
            const GifColorType& c = frame.palette[frame.indices[static_cast<size_t>(y) * frame.rect.width + x]];
            uint8_t* p = &shown[3 * (static_cast<size_t>(frame.rect.top + y) * width + frame.rect.left + x)];
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
        }
}

// ---- [SECTION] Writing the file ----------------------------------------------------

int write_to_stream(GifFileType* gif, const GifByteType* bytes, int length) {
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

// The NETSCAPE2.0 application extension that makes viewers repeat the animation:
// its count is the number of repeats after the first play, 0 for ever.
bool put_loop_extension(GifFileType* gif, int repeats) {
    static const char application[] = "NETSCAPE2.0";
    const GifByteType count[3] = {1, static_cast<GifByteType>(repeats & 0xFF), static_cast<GifByteType>(repeats >> 8)};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, application) == GIF_OK && EGifPutExtensionBlock(gif, 3, count) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// A graphic control extension with the frame's delay, then its image.
bool put_frame(GifFileType* gif, const GifFrame& frame, int delay_centiseconds) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay_centiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extension_size = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_size), extension) != GIF_OK)
        return false;
    // A GIF palette has a power-of-two size, 2 at least.
    int size = 2;
    while (size < static_cast<int>(frame.palette.size())) size *= 2;
    std::vector<GifColorType> colors(frame.palette);
    colors.resize(static_cast<size_t>(size), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(size, colors.data());
    if (map == nullptr) return false;
    bool ok = EGifPutImageDesc(gif, frame.rect.left, frame.rect.top, frame.rect.width, frame.rect.height, false,
                               map) == GIF_OK;
    GifFreeMapObject(map);  // giflib keeps its own copy
    for (int row = 0; ok && row < frame.rect.height; ++row)
        ok = EGifPutLine(gif, const_cast<GifByteType*>(&frame.indices[static_cast<size_t>(row) * frame.rect.width]),
                         frame.rect.width) == GIF_OK;
    return ok;
}

long delay_between(long start, long end, int fps) {
    return export_frame_start(end, fps, CENTISECONDS) - export_frame_start(start, fps, CENTISECONDS);
}

// `frame` shown for `delay` hundredths of a second, `shown` being the picture once it
// is painted. Past what one delay holds, the display goes on in 1x1 frames that paint
// the top-left pixel as it is. The time is divided evenly among them rather than
// leaving a short rest: many viewers show a delay of a hundredth of a second or less
// as a tenth, which would lengthen the animation.
bool put_display(GifFileType* gif, const GifFrame& frame, long delay, const std::vector<uint8_t>& shown) {
    const long parts = std::max(1L, (delay + MAX_DELAY - 1) / MAX_DELAY);
    GifFrame hold;
    hold.rect = Rect{0, 0, 1, 1};
    hold.palette = {GifColorType{shown[0], shown[1], shown[2]}};
    hold.indices = {0};
    long given = 0;
    for (long part = 0; part < parts; ++part) {
        const long until = delay * (part + 1) / parts;
        if (!put_frame(gif, part == 0 ? frame : hold, static_cast<int>(until - given))) return false;
        given = until;
    }
    return true;
}

// Owns the temporary output file and the giflib handle for the writer's early returns.
struct GifState {
    AtomicFile file;
    GifFileType* gif = nullptr;
    int error = 0;
    ~GifState() {
        if (gif != nullptr) EGifCloseFile(gif, &error);
        discard_atomic_file(file);
    }
};

std::string gif_error(const std::string& output_path, const GifState& state) {
    const char* text = GifErrorString(state.gif != nullptr ? state.gif->Error : state.error);
    return "cannot write " + output_path + ": " + (text != nullptr ? text : "GIF encoder failed");
}

}  // namespace

Outcome write_gif(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings) {
    GifState state;
    const Outcome opened = open_atomic_file(output_path, state.file);
    if (!opened) return Outcome::failure("cannot write " + output_path + ": " + opened.reason);
    state.file.durable = false;  // made again from the frames at will
    state.gif = EGifOpen(state.file.stream, write_to_stream, &state.error);
    if (state.gif == nullptr) return Outcome::failure(gif_error(output_path, state));
    EGifSetGifVersion(state.gif, true);
    if (EGifPutScreenDesc(state.gif, list.width, list.height, 8, 0, nullptr) != GIF_OK ||
        (settings.loop != 1 && !put_loop_extension(state.gif, settings.loop == 0 ? 0 : settings.loop - 1)))
        return Outcome::failure(gif_error(output_path, state));

    std::vector<uint8_t> shown;  // what a viewer shows after the frames written so far
    GifFrame pending;            // written once the next frame (or the end) fixes its delay
    bool have_pending = false;
    RgbFrame frame;
    for (size_t index = 0; index < list.paths.size(); ++index) {
        if (index > 0 && !export_goes_on(settings, index - 1, list.paths.size()))
            return Outcome::failure(EXPORT_CANCELLED);
        const Outcome read = read_frame(list, index, frame);
        if (!read) return read;
        Rect rect{0, 0, list.width, list.height};
        if (index > 0) rect = changed_rect(frame.rgb, shown, list.width, list.height);
        if (rect.width == 0) continue;  // the frame before shows on
        if (have_pending &&
            !put_display(state.gif, pending, delay_between(pending.start, static_cast<long>(index), settings.fps), shown))
            return Outcome::failure(gif_error(output_path, state));
        const std::vector<uint8_t> pixels = index == 0 ? frame.rgb : crop(frame.rgb, list.width, rect);
        pending.rect = rect;
        pending.start = static_cast<long>(index);
        if (!exact_palette(pixels, pending) && !quantised_palette(pixels, rect.width, rect.height, pending))
            return Outcome::failure(output_path + ": colour quantisation failed");
        if (index == 0) shown.assign(frame.rgb.size(), 0);
        paint(pending, list.width, shown);
        have_pending = true;
    }
    if (!put_display(state.gif, pending, delay_between(pending.start, static_cast<long>(list.paths.size()), settings.fps),
                     shown))
        return Outcome::failure(gif_error(output_path, state));
    const int close_result = EGifCloseFile(state.gif, &state.error);
    state.gif = nullptr;
    if (close_result != GIF_OK) return Outcome::failure(gif_error(output_path, state));
    const Outcome committed = commit_atomic_file(state.file);
    if (!committed) return Outcome::failure("cannot write " + output_path + ": " + committed.reason);
    return Outcome::success();
}
