#pragma once
// How the windows are drawn. On a GPU, Qt Quick and the web engine draw with
// OpenGL. Where the only OpenGL is a software rasterizer (a machine without a
// GPU driver: a virtual machine, a remote desktop, CI), its OpenGL redraws the
// whole web view for every frame the page hands over, so the program draws
// with Qt Quick's software adaptation and the engine's software compositing
// instead, which cost a tenth of it and look the same.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vp::app {

enum class DrawingPath { Gpu, Software };

// Set to "software" or "gpu", it forces that path (for support and tests).
inline constexpr const char* kDrawingVariable = "VELLICOR_DRAWING";

// What an OpenGL context reports: its GL_RENDERER, or why none could be made.
struct OpenGlProbe {
  std::optional<std::string> renderer;
  std::string error;
};

struct DrawingChoice {
  DrawingPath path;
  std::string line;  // the start-up line that names the path and why
};

// Mesa's llvmpipe, softpipe and swrast ("Software Rasterizer").
bool is_software_rasterizer(std::string_view renderer);

// `forced` is the variable's value when it is set; `probe` runs only when the
// variable does not decide.
DrawingChoice choose_drawing_path(const std::optional<std::string>& forced,
                                  const std::function<OpenGlProbe()>& probe);

// The web engine's switches for `path`, after `flags`.
std::string with_drawing_switches(DrawingPath path, const std::string& flags);

}  // namespace vp::app
