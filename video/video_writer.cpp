// SPDX-License-Identifier: GPL-3.0-or-later
// Video export through libavcodec and libavformat.
//
//   [output]    the muxer writes into the export's temporary file at any offset (an
//               MP4's index is moved to the front at the end), or into memory for a
//               target written in place
//   [encoder]   codec, pixel format and quality of each format
//   [frames]    each frame converted by libswscale, encoded and muxed
#include "video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "export/encoders.h"
#include "files/atomic_file.h"

namespace {

// Turns a libav error code into text; av_strerror fills the buffer with a generic message even for
// a code it doesn't know, so its result needs no check.
std::string av_reason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// ---- [output] -------------------------------------------------------------------

// The bytes of the file being made: the temporary file's descriptor, or memory.
struct VideoBytes {
    int fd = -1;
    std::string memory;
    // One past the highest byte written, kept for both kinds of storage. Every cursor on these
    // bytes shares it, so a reading cursor sees the end the writing one has reached.
    int64_t size = 0;
    int error = 0;  // the first system error met

    // Puts `count` bytes at an absolute offset, which may lie before, across or past the end. On
    // false, `error` is nonzero, and cursor_write relies on that to build its return code.
    bool write_at(int64_t offset, const uint8_t* data, int count) {
        if (fd < 0) {
            // A write past the end grows the string and fills the gap with zeros: with 100 bytes
            // held, 20 bytes at offset 150 make it 170 long, with 100 to 149 zero.
            if (static_cast<int64_t>(memory.size()) < offset + count) memory.resize(static_cast<size_t>(offset + count));
            std::memcpy(&memory[static_cast<size_t>(offset)], data, static_cast<size_t>(count));
        } else {
            // pwrite may take only part of the data, so the loop goes on from where it stopped: if
            // 4096 of 65536 bytes went out, the next call starts at offset + 4096.
            for (int done = 0; done < count;) {
                const ssize_t n = pwrite(fd, data + done, static_cast<size_t>(count - done), offset + done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // A write of zero bytes sets no errno, so it is recorded as EIO. An earlier
                    // error is kept, being the one reported to the user.
                    if (error == 0) error = n < 0 ? errno : EIO;
                    return false;
                }
                done += static_cast<int>(n);
            }
        }
        // Going back to patch earlier bytes must not shrink the file: 8 bytes at offset 40 of a
        // 1000-byte file leave the size at 1000.
        size = std::max(size, offset + count);
        return true;
    }

    // Returns the bytes read, which may be fewer than asked, 0 at or past the end, or -1 with
    // `error` set. The request is first cut to what is left before `size`, which also keeps the
    // memory copy inside the string.
    int read_at(int64_t offset, uint8_t* data, int count) {
        const int64_t left = size - offset;
        if (left <= 0) return 0;
        count = static_cast<int>(std::min<int64_t>(count, left));
        if (fd < 0) {
            std::memcpy(data, &memory[static_cast<size_t>(offset)], static_cast<size_t>(count));
            return count;
        }
        for (;;) {
            const ssize_t n = pread(fd, data, static_cast<size_t>(count), offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && error == 0) error = errno;
            return n < 0 ? -1 : static_cast<int>(n);
        }
    }
};

// One view of the bytes with a position of its own: the muxer opens a second one to
// read back what it wrote.
struct VideoCursor {
    VideoBytes* bytes;
    int64_t position = 0;
};

int cursor_write(void* opaque, uint8_t* data, int count) {
    VideoCursor& cursor = *static_cast<VideoCursor*>(opaque);
    if (!cursor.bytes->write_at(cursor.position, data, count)) return AVERROR(cursor.bytes->error);
    cursor.position += count;
    return count;
}

// libavformat expects AVERROR_EOF at the end of the data, not 0, so the two results are told apart
// here.
int cursor_read(void* opaque, uint8_t* data, int count) {
    VideoCursor& cursor = *static_cast<VideoCursor*>(opaque);
    const int n = cursor.bytes->read_at(cursor.position, data, count);
    if (n < 0) return AVERROR(cursor.bytes->error);
    if (n == 0) return AVERROR_EOF;
    cursor.position += n;
    return n;
}

// Moves only this cursor. AVSEEK_SIZE asks for the total size and leaves the position alone;
// AVSEEK_FORCE is a hint that may be joined to `whence`, so it is masked off first. Seeking past
// the end is allowed, as a later write fills the gap.
int64_t cursor_seek(void* opaque, int64_t offset, int whence) {
    VideoCursor& cursor = *static_cast<VideoCursor*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return cursor.bytes->size;
        case SEEK_SET: break;
        case SEEK_CUR: offset += cursor.position; break;
        case SEEK_END: offset += cursor.bytes->size; break;
        default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    cursor.position = offset;
    return offset;
}

constexpr int IO_BUFFER_SIZE = 1 << 16;

// Makes a context with its own cursor at position 0. The caller owns the result and must release
// it with close_cursor, since the context frees neither the cursor nor the buffer. Null means out
// of memory.
AVIOContext* open_cursor(VideoBytes& bytes, bool writable) {
    // The buffer has to come from av_malloc because libavformat may free it and put another in its
    // place.
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
    if (buffer == nullptr) return nullptr;
    auto* cursor = new VideoCursor{&bytes};
    AVIOContext* io = avio_alloc_context(buffer, IO_BUFFER_SIZE, writable ? 1 : 0, cursor, cursor_read,
                                         writable ? cursor_write : nullptr, cursor_seek);
    if (io == nullptr) {
        av_free(buffer);
        delete cursor;
    }
    return io;
}

void close_cursor(AVIOContext*& io) {
    if (io == nullptr) return;
    // Flushing comes first: it still calls cursor_write, which needs the cursor deleted on the
    // next line.
    avio_flush(io);
    delete static_cast<VideoCursor*>(io->opaque);
    // Frees the buffer the context holds now, which may no longer be the one open_cursor
    // allocated. Freeing the context then sets the caller's pointer to null, so closing twice does
    // nothing.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

// The muxer's requests to open its own file again (to read it back) get a new cursor.
int open_again(AVFormatContext* muxer, AVIOContext** io, const char*, int flags, AVDictionary**) {
    // The name asked for is ignored: whatever the muxer opens is the same VideoBytes, found
    // through the opaque pointer that write_video sets.
    auto* bytes = static_cast<VideoBytes*>(muxer->opaque);
    *io = open_cursor(*bytes, (flags & AVIO_FLAG_WRITE) != 0);
    return *io != nullptr ? 0 : AVERROR(ENOMEM);
}

int close_again(AVFormatContext*, AVIOContext* io) {
    close_cursor(io);
    return 0;
}

// ---- [encoder] ------------------------------------------------------------------

struct VideoFormat {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;
    const char* name;
    int worst_crf;  // the CRF of --quality 0; none for lossless
    int best_crf;   // the CRF of --quality 100
};

VideoFormat video_format(ExportFormat format) {
    switch (format) {
        // x264 at CRF 0 is lossless, in the High 4:4:4 Predictive profile that many
        // phones and hardware players refuse: CRF 1 keeps the file in High.
        case ExportFormat::mp4: return {"mp4", "libx264", AV_PIX_FMT_YUV420P, "H.264", 51, 1};
        case ExportFormat::webm: return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "VP9", 63, 0};
        default: return {"matroska", "ffv1", AV_PIX_FMT_BGR0, "FFV1", 0, 0};  // its 8-bit RGB
    }
}

// Owns everything the writer opens, for its early returns.
struct VideoState {
    AVFormatContext* muxer = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // Also runs after a partly done setup, so each member may still be null. The I/O context is
    // closed before the muxer is freed, because the muxer holds the pointer to it.
    ~VideoState() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (muxer != nullptr) {
            close_cursor(muxer->pb);
            avformat_free_context(muxer);
        }
    }
};

// Sends `frame` (null: the end) and muxes every packet the encoder gives back.
int encode(VideoState& state, AVStream* stream, AVFrame* frame) {
    int result = avcodec_send_frame(state.encoder, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(state.encoder, state.packet);
        // EAGAIN means the encoder wants another frame, EOF that it is drained after the null
        // frame. Encoders hold frames back, so a call may well mux no packet at all, or several.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
        if (result < 0) break;
        // The encoder counts in frames, but the muxer may have picked its own unit when the header
        // was written. With milliseconds at 30 fps, frame 3 becomes 100.
        av_packet_rescale_ts(state.packet, state.encoder->time_base, stream->time_base);
        state.packet->stream_index = stream->index;
        result = av_interleaved_write_frame(state.muxer, state.packet);
    }
    return result;
}

}  // namespace

// ---- [frames] -------------------------------------------------------------------

Outcome write_video(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings,
                    ExportFormat format) {
    const VideoFormat chosen = video_format(format);
    auto failure = [&](const std::string& what) { return Outcome::failure(output_path + ": " + what); };
    if (chosen.pixels == AV_PIX_FMT_YUV420P && (list.width % 2 != 0 || list.height % 2 != 0))
        return failure(std::string(chosen.name) + " in 4:2:0 needs frames of even width and height, not " +
                       std::to_string(list.width) + "x" + std::to_string(list.height) +
                       " (the lossless .mkv takes any size)");
    const AVCodec* codec = avcodec_find_encoder_by_name(chosen.encoder);
    if (codec == nullptr) return failure(std::string("this ffmpeg has no ") + chosen.encoder + " encoder");
    av_log_set_level(AV_LOG_QUIET);  // every failure is reported here, once

    AtomicFile file;
    const Outcome opened = open_atomic_file(output_path, file);
    if (!opened) return Outcome::failure("cannot write " + output_path + ": " + opened.reason);
    file.durable = false;  // made again from the frames at any time, like they are
    VideoBytes bytes;
    bytes.fd = fileno(file.stream);  // -1 for a target written in place: memory

    VideoState state;
    int result = avformat_alloc_output_context2(&state.muxer, nullptr, chosen.muxer, output_path.c_str());
    if (result < 0) return failure("cannot start the " + std::string(chosen.muxer) + " muxer: " + av_reason(result));
    state.muxer->opaque = &bytes;
    state.muxer->io_open = open_again;
    state.muxer->io_close2 = close_again;
    state.muxer->pb = open_cursor(bytes, true);
    if (state.muxer->pb == nullptr) return failure("out of memory");
    state.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;

    state.encoder = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(state.muxer, nullptr);
    state.frame = av_frame_alloc();
    state.packet = av_packet_alloc();
    if (!state.encoder || !stream || !state.frame || !state.packet) return failure("out of memory");
    AVCodecContext& encoder = *state.encoder;
    encoder.width = list.width;
    encoder.height = list.height;
    encoder.pix_fmt = chosen.pixels;
    encoder.time_base = AVRational{1, settings.fps};
    encoder.framerate = AVRational{settings.fps, 1};
    encoder.sample_aspect_ratio = AVRational{1, 1};
    if (chosen.pixels == AV_PIX_FMT_YUV420P) {
        // The conversion below is BT.601 in limited range; the file says so.
        encoder.color_range = AVCOL_RANGE_MPEG;
        encoder.colorspace = AVCOL_SPC_SMPTE170M;
        encoder.color_primaries = AVCOL_PRI_SMPTE170M;
        encoder.color_trc = AVCOL_TRC_SMPTE170M;
        const int quality = settings.quality < 0 ? EXPORT_DEFAULT_QUALITY : settings.quality;
        const int crf = std::max(chosen.best_crf, (chosen.worst_crf * (100 - quality) + 50) / 100);
        av_opt_set_int(encoder.priv_data, "crf", crf, 0);
        if (format == ExportFormat::webm) {
            encoder.bit_rate = 0;  // constant quality
            av_opt_set_int(encoder.priv_data, "row-mt", 1, 0);
        }
    } else {
        // FFV1 version 1: this libavcodec's version 3 (slices) decodes frames two
        // pixels or less on a side wrongly and will not encode one pixel wide ones;
        // version 1 is exact at every size. With the large context set its files are
        // a little smaller than version 3's.
        encoder.level = 1;
        av_opt_set_int(encoder.priv_data, "context", 1, 0);
    }
    if (state.muxer->oformat->flags & AVFMT_GLOBALHEADER) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(state.encoder, codec, nullptr);
    if (result < 0) return failure("cannot start the " + std::string(chosen.name) + " encoder: " + av_reason(result));
    result = avcodec_parameters_from_context(stream->codecpar, state.encoder);
    if (result < 0) return failure(av_reason(result));
    stream->time_base = encoder.time_base;
    stream->avg_frame_rate = encoder.framerate;

    AVDictionary* options = nullptr;
    if (format == ExportFormat::mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(state.muxer, &options);
    av_dict_free(&options);
    if (result < 0) return failure("cannot start the file: " + av_reason(result));

    state.frame->format = chosen.pixels;
    state.frame->width = list.width;
    state.frame->height = list.height;
    result = av_frame_get_buffer(state.frame, 0);
    if (result < 0) return failure(av_reason(result));
    state.scaler = sws_getContext(list.width, list.height, AV_PIX_FMT_RGB24, list.width, list.height, chosen.pixels,
                                  SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (state.scaler == nullptr) return failure("cannot convert the frames' pixels");

    RgbFrame rgb;
    for (size_t index = 0; index < list.paths.size(); ++index) {
        const Outcome read = read_frame(list, index, rgb);
        if (!read) return read;
        result = av_frame_make_writable(state.frame);
        if (result < 0) return failure(av_reason(result));
        const uint8_t* source[] = {rgb.rgb.data()};
        const int source_stride[] = {3 * rgb.width};
        sws_scale(state.scaler, source, source_stride, 0, rgb.height, state.frame->data, state.frame->linesize);
        state.frame->pts = static_cast<int64_t>(index);
        state.frame->pkt_duration = 1;
        result = encode(state, stream, state.frame);
        if (result < 0) break;
        if (!export_goes_on(settings, index, list.paths.size())) return Outcome::failure(EXPORT_CANCELLED);
    }
    if (result >= 0) result = encode(state, stream, nullptr);
    if (result >= 0) result = av_write_trailer(state.muxer);
    if (state.muxer->pb != nullptr) avio_flush(state.muxer->pb);
    if (bytes.error != 0) return Outcome::failure("cannot write " + output_path + ": " + std::strerror(bytes.error));
    if (result < 0) return failure("cannot encode the video: " + av_reason(result));

    if (bytes.fd < 0) std::fwrite(bytes.memory.data(), 1, bytes.memory.size(), file.stream);
    const Outcome committed = commit_atomic_file(file);
    if (!committed) return Outcome::failure("cannot write " + output_path + ": " + committed.reason);
    return Outcome::success();
}

// Must run before run_export_command, as main does, so that the writer is in place when the export
// starts.
void enable_video_export() { set_video_writer(write_video); }
