/*
 * Checks how the drawing path is chosen and how it alters the engine's switches. A recognized
 * value of the variable decides alone; otherwise the OpenGL probe is run and its renderer name, or
 * the lack of a context, decides. The expected log lines are compared in full, so their wording is
 * part of what these tests fix.
 */
#include "app/drawing_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vp::app {
namespace {

OpenGlProbe renderer(const char* name) { return {std::string(name), {}}; }
// No renderer, only a reason, which has to show up in the log line.
OpenGlProbe no_context() { return {std::nullopt, "the display offers no OpenGL context"}; }

struct RendererCase {
  const char* renderer;
  bool software;
};

// Names match in any letter case and anywhere in the text. "LLVM" alone must not count, since a
// hardware driver can mention it too, as the "navi23" row does. An empty name is not taken for
// software.
TEST(DrawingPath, KnowsMesasSoftwareRasterizersByName) {
  const RendererCase cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa OffScreen swrast", true},
      {"LLVMPIPE", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_rasterizer(c.renderer), c.software) << c.renderer;
}

struct ChoiceCase {
  std::optional<std::string> forced;
  OpenGlProbe probe;
  DrawingPath path;
  const char* line;
};

// The value is trimmed and compared without regard to case, yet logged as typed: " GPU " chooses
// the GPU and is reported as "GPU". An unknown value such as "fast" falls back to the probe and is
// named as ignored, whereas an empty one counts as unset and goes unmentioned. A forced "gpu"
// holds even when no context can be made.
TEST(DrawingPath, ChoosesFromTheVariableElseFromTheRenderer) {
  const ChoiceCase cases[] = {
      {std::nullopt, renderer("llvmpipe (LLVM 15.0.6, 256 bits)"), DrawingPath::Software,
       "Drawing in software: the OpenGL renderer is llvmpipe (LLVM 15.0.6, 256 bits), a software rasterizer "
       "(VELLICOR_DRAWING=gpu draws with it anyway)"},
      {std::nullopt, renderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), DrawingPath::Gpu,
       "Drawing with OpenGL on the GPU: the renderer is Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
      {std::nullopt, no_context(), DrawingPath::Software,
       "Drawing in software: no OpenGL context could be made (the display offers no OpenGL context)"},
      {"software", renderer("NVIDIA GeForce RTX 3060/PCIe/SSE2"), DrawingPath::Software,
       "Drawing in software, as VELLICOR_DRAWING=software asks"},
      {" GPU ", renderer("llvmpipe (LLVM 15.0.6, 256 bits)"), DrawingPath::Gpu,
       "Drawing with OpenGL on the GPU, as VELLICOR_DRAWING=GPU asks"},
      {"gpu", no_context(), DrawingPath::Gpu, "Drawing with OpenGL on the GPU, as VELLICOR_DRAWING=gpu asks"},
      {"fast", renderer("NVIDIA GeForce RTX 3060/PCIe/SSE2"), DrawingPath::Gpu,
       "Drawing with OpenGL on the GPU: the renderer is NVIDIA GeForce RTX 3060/PCIe/SSE2; "
       "VELLICOR_DRAWING=fast is neither \"software\" nor \"gpu\" and was ignored"},
      {"", renderer("softpipe"), DrawingPath::Software,
       "Drawing in software: the OpenGL renderer is softpipe, a software rasterizer "
       "(VELLICOR_DRAWING=gpu draws with it anyway)"},
  };
  for (const auto& c : cases) {
    // The probe is passed as a callable, so the function under test decides whether it runs at
    // all.
    const DrawingChoice choice = choose_drawing_path(c.forced, [&] { return c.probe; });
    EXPECT_EQ(choice.path, c.path) << choice.line;
    EXPECT_EQ(choice.line, c.line);
  }
}

// Counts the calls: both forced values must leave the counter at 0, and the unset variable must
// raise it to exactly 1.
TEST(DrawingPath, ProbesOnlyWhenTheVariableDoesNotDecide) {
  int probes = 0;
  const auto probe = [&] {
    ++probes;
    return renderer("llvmpipe");
  };
  choose_drawing_path(std::string("software"), probe);
  choose_drawing_path(std::string("gpu"), probe);
  EXPECT_EQ(probes, 0);
  choose_drawing_path(std::nullopt, probe);
  EXPECT_EQ(probes, 1);
}

// The extra switch goes last and is separated by a blank only when something precedes it, so an
// empty list gives "--disable-gpu" with no leading blank. The GPU path returns the switches
// unchanged.
TEST(DrawingPath, SoftwareTurnsTheEnginesGpuOffAfterTheGivenSwitches) {
  EXPECT_EQ(with_drawing_switches(DrawingPath::Software, "--force-dark-mode"),
            "--force-dark-mode --disable-gpu");
  EXPECT_EQ(with_drawing_switches(DrawingPath::Software, ""), "--disable-gpu");
  EXPECT_EQ(with_drawing_switches(DrawingPath::Gpu, "--force-dark-mode"), "--force-dark-mode");
}

}  // namespace
}  // namespace vp::app
