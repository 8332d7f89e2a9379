// The process-wide records that the core and the editor share.
#include "app/render_settings.h"
#include "editor/editor_state.h"
#include "render/frame_image.h"

RenderSettings render_settings;
EditorState editor_state;
FrameImage* frame_image = nullptr;
