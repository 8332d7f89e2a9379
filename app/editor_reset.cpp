// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor_reset.h"

#include "app/app_state.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"

void reset_editor() {
    reset_app_records();  // first: its jobs end, so none runs on into what comes next
    reset_editor_records();
    reset_editor_session();
    editor_hooks = EditorHooks{};
}
