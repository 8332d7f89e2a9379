// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's Export: in the background, from the list "Render Out:" names on disk,
// with the frames counted beneath the button and a Cancel that leaves no output.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/export_job.h"
#include "batch/render_job.h"
#include "editor_fixture.h"
#include "render/frame_image.h"
#include "vector/vector_export.h"
#include "video/video_writer.h"

namespace {

// Each test gets its own folder for rendered frames and exports. The tests fill in the render
// settings, click the panel's button, and then wait or poll, because the end of a background
// export reaches the panel through those calls.
class ExportJob : public EditorTest {
protected:
    std::string folder;

    void SetUp() override {
        EditorTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tweenly-export-job-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave an export running. It has to end before
        // the editor is reset and the folder it writes to is removed.
        wait_for_export_job();
        EditorTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // Frames 1..count of a moving triangle, rendered to `label` by the core, as an
    // earlier session (or batch mode) would have left them.
    std::string render_frames(const std::string& label, int count) {
        // The object stays in the scene afterwards, but the exports work from the list and frames
        // on disk.
        add_object({{100, 100}, {300, 120}, {200, 300}}, {1});
        FrameImage* image = create_frame_image();
        const std::string path = folder + "/" + label;
        EXPECT_TRUE(render_frames_to_files(the_scene, *image, 1, count, RenderOptions{}, path, nullptr, 1).ok);
        // The pixels are a separate allocation, so they are freed before the image that points to
        // them.
        delete[] image->pixels;
        delete image;
        return path;
    }

    // Writes straight into the setting's fixed-size buffer. Longer text is cut to TEXT_FIELD_SIZE
    // - 1 characters and still ends with a null.
    static void type(char* field, const std::string& text) { std::snprintf(field, TEXT_FIELD_SIZE, "%s", text.c_str()); }
};

TEST_F(ExportJob, ExportsTheListRenderOutNamesInTheBackground) {
    const std::string label = render_frames("earlier", 12);
    // The setting holds the label without an extension; the export adds ".list" to find the list
    // of frames.
    type(render_settings.output_label, label);
    type(render_settings.export_path, folder + "/earlier.gif");
    panel_controls.export_button->click();
    EXPECT_EQ(status_message(), "Exporting " + label + ".list to " + folder + "/earlier.gif ...");
    EXPECT_EQ(panel_controls.export_button->label, "Cancel Export");
    wait_for_export_job();
    EXPECT_EQ(panel_controls.export_button->label, "Export");
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text. What follows "in " is left out of the comparison because it differs from run
    // to run.
    EXPECT_EQ(status_message().rfind("Exported 12 frames of " + label + ".list to " + folder + "/earlier.gif in ", 0),
              0u)
        << status_message();
    EXPECT_EQ(panel_controls.export_outcome_text->label, "Exported 12 frames");
    EXPECT_TRUE(std::filesystem::file_size(folder + "/earlier.gif") > 0);

    // Video, once the program writes it (the editor does from its start).
    enable_video_export();
    type(render_settings.export_path, folder + "/earlier.mp4");
    panel_controls.export_button->click();
    wait_for_export_job();
    EXPECT_EQ(panel_controls.export_outcome_text->label, "Exported 12 frames") << status_message();
    EXPECT_TRUE(std::filesystem::file_size(folder + "/earlier.mp4") > 0);
}

TEST_F(ExportJob, CancelStopsItWithNoOutputAndTheOlderFileKept) {
    const std::string label = render_frames("long", 40);
    type(render_settings.output_label, label);
    const std::string output = folder + "/long.webp";
    { std::ofstream(output) << "an older export"; }
    type(render_settings.export_path, output);
    panel_controls.export_button->click();
    // Nothing polls or waits between the two clicks, so the panel still shows the export as
    // running and the same button now cancels it.
    panel_controls.export_button->click();  // Cancel Export
    EXPECT_EQ(status_message(), "Cancelling the export ...");
    wait_for_export_job();
    EXPECT_EQ(status_message(), "Export cancelled: " + output + " is as it was");
    EXPECT_EQ(panel_controls.export_outcome_text->label, "Export cancelled");
    EXPECT_EQ(panel_controls.export_button->label, "Export");
    std::ifstream kept(output);
    std::string text;
    std::getline(kept, text);
    // The older file must keep its content, so an export may replace its output only once it has
    // succeeded.
    EXPECT_EQ(text, "an older export");
}

// The job timer polls until a poll says nothing is left: an export that ends between
// a poll's questions is still taken in by a later one.
TEST_F(ExportJob, PollingGoesOnUntilTheEndOfTheExportIsTakenIn) {
    const std::string label = render_frames("short", 2);
    type(render_settings.output_label, label);
    type(render_settings.export_path, folder + "/short.gif");
    // The moment at which the short export ends falls differently against the polls from round to
    // round, so many rounds are run to meet the narrow cases.
    for (int round = 0; round < 100; ++round) {
        panel_controls.export_button->click();
        ASSERT_EQ(panel_controls.export_button->label, "Cancel Export") << "round " << round;
        // A true result means there is more to take in. When the loop ends, the last poll must
        // already have put the button and the outcome text right, with no further call.
        while (poll_export_job()) {
        }
        ASSERT_EQ(panel_controls.export_button->label, "Export") << "round " << round << ": " << status_message();
        ASSERT_EQ(panel_controls.export_outcome_text->label, "Exported 2 frames") << "round " << round;
    }
}

TEST_F(ExportJob, OneFrameIsCountedAsOne) {
    const std::string label = render_frames("still", 1);
    type(render_settings.output_label, label);
    type(render_settings.export_path, folder + "/still.png");
    panel_controls.export_button->click();
    wait_for_export_job();
    // The count decides between "frame" and "frames", in the status message as well as beneath the
    // button.
    EXPECT_EQ(status_message().rfind("Exported 1 frame of " + label + ".list to ", 0), 0u) << status_message();
    EXPECT_EQ(panel_controls.export_outcome_text->label, "Exported 1 frame");
}

TEST_F(ExportJob, WithoutRenderedFramesNothingStartsAndTheReasonIsSaid) {
    type(render_settings.export_path, folder + "/none.gif");
    panel_controls.export_button->click();
    EXPECT_EQ(status_message(), "Nothing exported: no frames to export (render Multiple Frames to Render Out first)");
    type(render_settings.output_label, folder + "/never");
    panel_controls.export_button->click();
    EXPECT_EQ(status_message(),
              "Nothing exported: " + folder + "/never.list does not exist (render Multiple Frames to Render Out first)");
    type(render_settings.export_path, folder + "/none.avi");
    panel_controls.export_button->click();
    EXPECT_EQ(status_message(),
              "Nothing exported: " + folder + "/none.avi does not end in .gif, .webp, .png, .mp4, .webm, .mkv, .svg or .json");
    EXPECT_EQ(panel_controls.export_button->label, "Export");
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.gif"));
}

// While it runs, the line beneath the button counts the frames written so far.
TEST_F(ExportJob, TheLineBeneathCountsTheFramesWhileItRuns) {
    const std::string label = render_frames("counted", 40);
    type(render_settings.output_label, label);
    type(render_settings.export_path, folder + "/counted.webp");
    panel_controls.export_button->click();
    std::vector<std::string> counts;  // each new text seen while it ran
    while (poll_export_job()) {
        const std::string& text = panel_controls.export_outcome_text->label;
        if (counts.empty() || counts.back() != text) counts.push_back(text);
        std::this_thread::yield();
    }
    EXPECT_EQ(panel_controls.export_outcome_text->label, "Exported 40 frames") << status_message();
    long last = -1;
    for (const std::string& text : counts) {
        if (text == "Exporting ...") continue;  // the list is still being checked
        long done = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "Exporting: %ld of 40 frames", &done), 1) << text;
        EXPECT_GE(done, last) << text;
        EXPECT_LE(done, 40) << text;
        last = done;
    }
    EXPECT_GE(last, 0) << "the frames were never counted while the export ran";
}

// A range that could not write its first frame leaves an empty list: there is
// nothing to export, and Export says so rather than starting.
TEST_F(ExportJob, ARangeThatWroteNoFrameOffersNothingToExport) {
    add_object({{100, 100}, {300, 120}, {200, 300}}, {1});
    render_settings.frame_mode = 1;
    render_settings.start_frame = 1;
    render_settings.end_frame = 3;
    const std::string label = folder + "/blocked";
    std::filesystem::create_directory(label + ".1.ppm");  // the folder is writable, the frame is not
    type(render_settings.output_label, label);
    panel_controls.render_button->click();
    wait_for_range_render();
    ASSERT_EQ(status_message().rfind("Cannot write " + label + ".1.ppm: ", 0), 0u) << status_message();
    ASSERT_TRUE(std::filesystem::exists(label + ".list"));  // created, and empty

    type(render_settings.output_label, "");  // the last range rendered with a label
    type(render_settings.export_path, folder + "/blocked.gif");
    panel_controls.export_button->click();
    EXPECT_EQ(status_message(), "Nothing exported: no frames to export (render Multiple Frames to Render Out first)");
    EXPECT_EQ(panel_controls.export_button->label, "Export");
    EXPECT_FALSE(std::filesystem::exists(folder + "/blocked.gif"));
}

// An .svg or a .json is written from the scene in the editor as it is when Export is
// pressed, unsaved and never rendered; edits made while it runs are not in it.
TEST_F(ExportJob, AnSvgOrLottieNameExportsTheScenesEditorNow) {
    add_object({{100, 100}, {300, 120}, {200, 300}}, {1, 30});
    type(render_settings.output_label, folder + "/never");  // no frames rendered to it
    for (const char* name : {"scene.svg", "scene.JSON"}) {
        const std::string output = folder + "/" + name;
        const bool svg = vector_format_for(output) == VectorFormat::svg;
        const std::string expected = svg ? svg_text(the_scene, VectorSettings()) : lottie_text(the_scene, VectorSettings());
        type(render_settings.export_path, output);
        panel_controls.export_button->click();
        EXPECT_EQ(status_message(), "Exporting the scene to " + output + " ...");
        EXPECT_EQ(panel_controls.export_button->label, "Cancel Export");
        add_object({{10, 10}, {30, 10}, {20, 30}}, {1});  // while it runs
        wait_for_export_job();
        EXPECT_EQ(status_message().rfind("Exported 100 frames of the scene to " + output + " in ", 0), 0u)
            << status_message();
        EXPECT_EQ(panel_controls.export_outcome_text->label, "Exported 100 frames");
        std::ifstream in(output, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), expected) << name;
    }
    // A file that cannot be written: the reason is said.
    type(render_settings.export_path, folder + "/no/such/dir/scene.svg");
    panel_controls.export_button->click();
    wait_for_export_job();
    EXPECT_EQ(status_message().rfind("Export failed: cannot write " + folder + "/no/such/dir/scene.svg: ", 0), 0u)
        << status_message();
}

}  // namespace
