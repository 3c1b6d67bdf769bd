/*
 * Learns the renderer's name from a short-lived OpenGL context, and switches Qt Quick to its
 * software scene graph when that path is chosen. Each probe step that fails returns its own reason
 * and no renderer.
 */
#include "app/drawing_setup.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vp::app {

OpenGlProbe probe_opengl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return {std::nullopt, "the display offers no OpenGL context"};
  QOffscreenSurface surface;
  // The surface takes the context's format before it is created, so that the two are compatible in
  // makeCurrent().
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) {
    return {std::nullopt, "an OpenGL context could not be made current"};
  }
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  // Copied while the context is still current, because the text belongs to OpenGL; null becomes
  // empty.
  std::string renderer = name ? name : "";
  context.doneCurrent();
  if (renderer.empty()) return {std::nullopt, "the OpenGL context names no renderer"};
  return {renderer, {}};
}

void use_scene_graph_for(DrawingPath path) {
  if (path == DrawingPath::Software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace vp::app
