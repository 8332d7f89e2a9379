// Rendered frames as files: the binary PPM writer and the names of frame and list files.
#include "files/image_output.h"

#include "files/atomic_file.h"

std::string encode_ppm(const FrameImage& image) {
    // Written byte for byte: every header line ends in a single line feed, and the
    // one after "255" is the white space the format wants before the raster.
    std::string bytes = "P6\n# Comment Line\n" + std::to_string(image.width) + " " +
                        std::to_string(image.height) + "\n255\n";
    const size_t header = bytes.size();
    const long pixel_count = static_cast<long>(image.width) * image.height;
    bytes.resize(header + 3 * static_cast<size_t>(pixel_count));
    // Raster in memory order, row 0 (the top) first; each pixel as red (bits 0-7),
    // green (8-15), blue (16-23). Bits 24-31 are not written.
    char* out = &bytes[header];
    for (long i = 0; i < pixel_count; ++i) {
        const uint32_t pixel = image.pixels[i];
        out[0] = static_cast<char>(pixel & 0xFF);
        out[1] = static_cast<char>((pixel >> 8) & 0xFF);
        out[2] = static_cast<char>((pixel >> 16) & 0xFF);
        out += 3;
    }
    return bytes;
}

WriteResult write_ppm(const char* path, const FrameImage& image) {
    WriteResult result;
    result.ok = write_file_atomically(path, encode_ppm(image), result.reason, false);
    return result;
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
