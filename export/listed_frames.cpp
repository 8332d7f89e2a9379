// Reading rendered frames back: the list file of a range and the PPM files it names.
#include "export/listed_frames.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <sstream>

namespace {

bool is_ppm_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and '#' comments (to the end of their line) between header fields.
void skip_space_and_comments(const std::string& bytes, size_t& at) {
    while (at < bytes.size()) {
        if (is_ppm_space(bytes[at])) {
            ++at;
        } else if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        } else {
            return;
        }
    }
}

// A header number: decimal digits, at most 5 of them (frames are far smaller than
// 100000 pixels a side), at least 1.
bool read_header_number(const std::string& bytes, size_t& at, int& value) {
    skip_space_and_comments(bytes, at);
    value = 0;
    size_t digits = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
        if (++digits > 5) return false;
        value = value * 10 + (bytes[at++] - '0');
    }
    return digits > 0;
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[1 << 16];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, count);
    const int error = std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(in);
    if (error != 0) reason = std::strerror(error);
    return error == 0;
}

std::string directory_of(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

FrameListResult failure(const std::string& error) {
    FrameListResult result;
    result.error = error;
    return result;
}

}  // namespace

bool decode_ppm(const std::string& bytes, RgbFrame& frame, std::string& reason) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
        reason = "not a binary PPM image (no P6 at its start)";
        return false;
    }
    size_t at = 2;
    int width = 0, height = 0, max_value = 0;
    if (!read_header_number(bytes, at, width) || !read_header_number(bytes, at, height) ||
        !read_header_number(bytes, at, max_value)) {
        reason = "damaged PPM header";
        return false;
    }
    if (width == 0 || height == 0) {
        reason = "empty image (" + std::to_string(width) + "x" + std::to_string(height) + ")";
        return false;
    }
    if (max_value != 255) {
        reason = "maximum value " + std::to_string(max_value) + ", not 255";
        return false;
    }
    // Exactly one white-space byte separates the header from the raster.
    if (at >= bytes.size() || !is_ppm_space(bytes[at])) {
        reason = "damaged PPM header";
        return false;
    }
    ++at;
    const size_t raster = 3 * static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bytes.size() - at != raster) {
        reason = "raster of " + std::to_string(bytes.size() - at) + " bytes, not the " +
                 std::to_string(raster) + " of a " + std::to_string(width) + "x" +
                 std::to_string(height) + " image";
        return false;
    }
    frame.width = width;
    frame.height = height;
    frame.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return true;
}

FrameListResult parse_frame_list(std::istream& text, const std::string& directory,
                                 const std::string& list_name, ListedFrames& list) {
    list = ListedFrames();
    std::string line;
    int line_number = 0;
    while (std::getline(text, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty())
            return failure(list_name + ": line " + std::to_string(line_number) + " is blank");
        // An absolute name stays as it is; a relative one is relative to the list.
        list.paths.push_back(line[0] == '/' ? line : directory + line);
    }
    if (list.paths.empty()) return failure(list_name + ": the list names no frames");
    FrameListResult result;
    result.ok = true;
    return result;
}

FrameListResult read_frame(const ListedFrames& list, size_t index, RgbFrame& frame) {
    const std::string& path = list.paths[index];
    std::string bytes, reason;
    if (!read_whole_file(path, bytes, reason) || !decode_ppm(bytes, frame, reason))
        return failure(path + ": " + reason);
    if (list.width != 0 && (frame.width != list.width || frame.height != list.height))
        return failure(path + ": " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                       ", but the first frame is " + std::to_string(list.width) + "x" +
                       std::to_string(list.height));
    FrameListResult result;
    result.ok = true;
    return result;
}

FrameListResult read_frame_list(const std::string& list_path, ListedFrames& list) {
    std::string bytes, reason;
    if (!read_whole_file(list_path, bytes, reason)) return failure(list_path + ": " + reason);
    std::istringstream text(bytes);
    FrameListResult result = parse_frame_list(text, directory_of(list_path), list_path, list);
    if (!result.ok) return result;
    RgbFrame frame;
    for (size_t index = 0; index < list.paths.size(); ++index) {
        result = read_frame(list, index, frame);
        if (!result.ok) return result;
        if (index == 0) {
            list.width = frame.width;
            list.height = frame.height;
        }
    }
    return result;
}
