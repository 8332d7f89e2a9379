// SPDX-License-Identifier: GPL-3.0-or-later
// Rendered frames as files: the binary PPM writer and the names of frame and list files.
#include "files/image_output.h"

#include "files/atomic_file.h"
#include "render/simd.h"

namespace {

// Raster bytes of `count` pixels: red (bits 0-7), green (8-15), blue (16-23); bits
// 24-31 are not written.
void encode_pixels(const uint32_t* pixels, long count, char* out) {
    long i = 0;
#if TWEENLY_SSSE3
    // Four pixels at a time: drop every fourth byte. Each store writes 16 bytes of
    // which the last 4 are overwritten by the next, so the last group is left to the
    // plain loop.
    const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (; i + 8 <= count; i += 4, out += 12) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(four, pick));
    }
#endif
    for (; i < count; ++i, out += 3) {
        const uint32_t pixel = pixels[i];
        out[0] = static_cast<char>(pixel & 0xFF);
        out[1] = static_cast<char>((pixel >> 8) & 0xFF);
        out[2] = static_cast<char>((pixel >> 16) & 0xFF);
    }
}

}  // namespace

void encode_ppm(const FrameImage& image, std::string& bytes) {
    // Written byte for byte: every header line ends in a single line feed, and the
    // one after "255" is the white space the format wants before the raster.
    const std::string head = "P6\n# Comment Line\n" + std::to_string(image.width) + " " +
                             std::to_string(image.height) + "\n255\n";
    const size_t header = head.size();
    const long pixel_count = static_cast<long>(image.width) * image.height;
    const size_t total = header + 3 * static_cast<size_t>(pixel_count);
    // The buffer of the frame before, when it has the same size, is written over
    // as it is: no new allocation, no zero fill of the raster about to be written.
    if (bytes.size() != total) {
        bytes.assign(head);
        bytes.resize(total);
    } else {
        bytes.replace(0, header, head);
    }
    // Raster in memory order, row 0 (the top) first.
    encode_pixels(image.pixels, pixel_count, &bytes[header]);
}

std::string encode_ppm(const FrameImage& image) {
    std::string bytes;
    encode_ppm(image, bytes);
    return bytes;
}

Outcome write_ppm(const char* path, const FrameImage& image) {
    thread_local std::string bytes;  // kept between frames: no new 720 KB buffer each time
    encode_ppm(image, bytes);
    return write_file_atomically(path, bytes, false);
}

std::string strip_directory(const std::string& path) {
    // Only '/' separates directories; a backslash or a drive colon is an ordinary character.
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string frame_file_name(const std::string& label, long frame) {
    return label + "." + std::to_string(frame) + ".ppm";
}

std::string single_frame_file_name(const std::string& label) {
    return label + ".ppm";
}

std::string list_file_name(const std::string& label) {
    return label + ".list";
}
