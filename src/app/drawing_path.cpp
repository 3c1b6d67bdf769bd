/*
 * Decides between GPU and software drawing and words the reason for the start-up line. A forced
 * value is trimmed and lower-cased before it is compared, and the probe runs only if the result is
 * neither of the two accepted words. The chosen path can then be given to with_drawing_switches(),
 * which changes the engine's flags for software drawing alone.
 */
#include "app/drawing_path.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vp::app {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: passing a negative char to std::tolower is undefined.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone becomes empty, so a variable set to spaces is treated like one that is
  // not set.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string variable_text(std::string_view value) {
  return std::string(kDrawingVariable) + "=" + std::string(value);
}

DrawingChoice chosen_by_probe(const OpenGlProbe& probe) {
  if (!probe.renderer) {
    return {DrawingPath::Software,
            "Drawing in software: no OpenGL context could be made (" + probe.error + ")"};
  }
  if (is_software_rasterizer(*probe.renderer)) {
    return {DrawingPath::Software, "Drawing in software: the OpenGL renderer is " + *probe.renderer +
                                       ", a software rasterizer (" + variable_text("gpu") +
                                       " draws with it anyway)"};
  }
  return {DrawingPath::Gpu, "Drawing with OpenGL on the GPU: the renderer is " + *probe.renderer};
}

}  // namespace

bool is_software_rasterizer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 4> kNames = {"llvmpipe", "softpipe", "swrast",
                                                             "software rasterizer"};
  // The names are searched for anywhere in the lower-cased text, so "llvmpipe (LLVM, 256 bits)"
  // matches. New entries in kNames must be lower case.
  const std::string name = lower(renderer);
  return std::any_of(kNames.begin(), kNames.end(),
                     [&](std::string_view n) { return name.find(n) != std::string::npos; });
}

DrawingChoice choose_drawing_path(const std::optional<std::string>& forced,
                                  const std::function<OpenGlProbe()>& probe) {
  // Two forms are kept: for " GPU ", `given` is "GPU" and is quoted in the line, while `value` is
  // "gpu" and is compared.
  const std::string given = forced ? trimmed(*forced) : std::string();
  const std::string value = lower(given);
  if (value == "software")
    return {DrawingPath::Software, "Drawing in software, as " + variable_text(given) + " asks"};
  if (value == "gpu")
    return {DrawingPath::Gpu, "Drawing with OpenGL on the GPU, as " + variable_text(given) + " asks"};
  DrawingChoice choice = chosen_by_probe(probe());
  if (!given.empty()) {
    choice.line += "; " + variable_text(given) + " is neither \"software\" nor \"gpu\" and was ignored";
  }
  return choice;
}

std::string with_drawing_switches(DrawingPath path, const std::string& flags) {
  if (path == DrawingPath::Gpu) return flags;
  return flags.empty() ? "--disable-gpu" : flags + " --disable-gpu";
}

}  // namespace vp::app
