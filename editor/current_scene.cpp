#include "editor/current_scene.h"

#include "editor/editor_hooks.h"
#include "editor/editor_state.h"
#include "scene/shape_edits.h"

Scene the_scene;
int color_counter = 0;
EditorState editor_state;

void clear_scene() { clear_scene(the_scene); }
bool is_scene_object(int object) { return is_scene_object(the_scene, object); }
int find_keyframe(int object, int frame) { return find_keyframe(*the_scene.objects[object], frame); }
bool frame_has_keyframe(int frame) { return frame_has_keyframe(the_scene, frame); }

void interpolate_object(int object, float time, Point2f out[MAX_VERTICES]) {
    interpolate_object(*the_scene.objects[object], time, out);
}

void assign_object_color(SceneObject& record) { assign_object_color(record, color_counter); }

// Refusals are silent: nothing changes and nothing is redrawn.
void delete_object(int object) {
    if (delete_object(the_scene, object)) request_redraw();
}

void delete_keyframes_at_frame(int) {
    if (delete_keyframes_at_frame(the_scene, editor_state.current_frame)) refresh_delete_keyframe_button();
}

void insert_vertex(int object, int after) {
    if (insert_vertex(the_scene, object, after)) request_redraw();
}

void delete_vertex(int object, int vertex) {
    if (delete_vertex(the_scene, object, vertex)) request_redraw();
}

static void after_shape_edit(const ShapeEdit& edit) {
    if (edit.key_created) refresh_delete_keyframe_button();
    if (edit.changed) request_redraw();
}

void scale_object(int object, float factor) {
    after_shape_edit(scale_object(the_scene, object, editor_state.current_frame, factor));
}

void rotate_object(int object, float angle_radians) {
    after_shape_edit(rotate_object(the_scene, object, editor_state.current_frame, angle_radians));
}

SaveResult save_scene(const char* path) { return save_scene(the_scene, path); }
LoadResult load_scene(const char* path) { return load_scene(the_scene, path); }
