// SPDX-License-Identifier: GPL-3.0-or-later
// PNG export: one 8-bit RGB PNG per frame, the same pixels as its PPM file, and a
// list file naming the PNG files in order. They replace an earlier export's files as
// one set (export/file_set.h): a failure or an interrupt part way leaves the earlier
// set whole, never its list naming some frames of this export.
#include <png.h>

#include <set>
#include <string>
#include <vector>

#include "export/encoders.h"
#include "export/file_set.h"
#include "files/image_output.h"

namespace {

std::string png_name(const std::string& output_path) {
    return output_path.substr(0, output_path.size() - 4);  // less ".png", in any case
}

// The PNG file's bytes, through libpng's simplified writer.
Outcome encode_png(const RgbFrame& frame, std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (png_image_write_get_memory_size(image, size, 0, frame.rgb.data(), 0, nullptr)) {
        bytes.resize(size);
        if (png_image_write_to_memory(&image, &bytes[0], &size, 0, frame.rgb.data(), 0, nullptr)) {
            bytes.resize(size);
            return Outcome::success();
        }
    }
    const Outcome failed = Outcome::failure(std::string("PNG encoder: ") + image.message);
    png_image_free(&image);
    return failed;
}

}  // namespace

std::string png_frame_path(const std::string& output_path, long frame) {
    return png_name(output_path) + "." + std::to_string(frame) + ".png";
}

std::string png_list_path(const std::string& output_path) {
    return png_name(output_path) + ".png.list";
}

namespace {

// The frame number a rendered frame's name carries ("walk.37.ppm": 37), or -1.
long frame_number_of(const std::string& path) {
    const std::string suffix = ".ppm";
    if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const size_t end = path.size() - suffix.size();
    size_t start = end;
    while (start > 0 && path[start - 1] >= '0' && path[start - 1] <= '9') --start;
    if (start == end || end - start > 9 || start == 0 || path[start - 1] != '.') return -1;
    return std::stol(path.substr(start, end - start));
}

// PNG frame f keeps the number of the PPM frame it comes from, so a render of frames
// 40..60 exports walk.40.png .. walk.60.png; a list whose names carry no numbers, or
// the same number twice, numbers its frames 1, 2, ... in list order.
std::vector<long> png_frame_numbers(const ListedFrames& list) {
    std::vector<long> numbers;
    std::set<long> seen;
    for (const std::string& path : list.paths) {
        const long number = frame_number_of(path);
        if (number < 0 || !seen.insert(number).second) {
            numbers.clear();
            for (size_t index = 0; index < list.paths.size(); ++index) numbers.push_back(static_cast<long>(index) + 1);
            return numbers;
        }
        numbers.push_back(number);
    }
    return numbers;
}

}  // namespace

Outcome write_png_frames(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings) {
    const std::vector<long> numbers = png_frame_numbers(list);
    std::vector<std::string> targets;
    for (const long number : numbers) targets.push_back(png_frame_path(output_path, number));
    targets.push_back(png_list_path(output_path));  // last: in place once every frame it names is
    FileSet set;
    std::string failed;
    const Outcome opened = set.open(targets, output_path, failed);
    if (!opened) return Outcome::failure("cannot write " + failed + ": " + opened.reason);
    RgbFrame frame;
    std::string bytes, list_text;
    // Frames can be made again from the PPM files: no sync, as for rendered frames.
    for (size_t index = 0; index < list.paths.size(); ++index) {
        const Outcome read = read_frame(list, index, frame);
        if (!read) return read;
        const std::string& path = targets[index];
        const Outcome encoded = encode_png(frame, bytes);
        if (!encoded) return Outcome::failure(path + ": " + encoded.reason);
        const Outcome written = set.write(index, bytes);
        if (!written) return Outcome::failure("cannot write " + path + ": " + written.reason);
        list_text += strip_directory(path) + "\n";
        if (!export_goes_on(settings, index, list.paths.size())) return Outcome::failure(EXPORT_CANCELLED);
    }
    const Outcome listed = set.write(list.paths.size(), list_text);
    if (!listed) return Outcome::failure("cannot write " + targets.back() + ": " + listed.reason);
    const Outcome committed = set.commit(failed);
    if (!committed) return Outcome::failure("cannot write " + failed + ": " + committed.reason);
    return Outcome::success();
}
