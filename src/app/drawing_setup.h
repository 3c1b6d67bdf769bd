#pragma once
// The Qt side of the drawing path: the OpenGL renderer's name, and the path
// set up before the first window and web profile exist.
#include "app/drawing_path.h"

namespace vp::app {

// Needs the QGuiApplication; makes one context on an offscreen surface and lets it go.
OpenGlProbe probe_opengl_renderer();

// Qt Quick's scene graph for `path`, before the first window exists.
void use_scene_graph_for(DrawingPath path);

}  // namespace vp::app
