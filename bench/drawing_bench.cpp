// The drawing benchmarks: one full draw of the primary flight display and
// one of the whole built-in panel, each against the floor (one memcpy of the
// same RGBA pixel area, measured in the same run) and against pixman and
// Cairo drawing the same scene from the same pictures, each cropped to its
// content; a draw of the panel when nothing changed, against a full draw;
// and the PNG writer on the whole panel, beside the stb writer it replaced.
// Each figure is the median of five repetitions, the repetitions of all the
// benchmarks run in a random order. Before the figures: the largest channel
// difference, outside the text boxes, between what each yardstick drew and
// what ours drew.
//
//   kestrin_bench [Google Benchmark flags]
//   KESTRIN_BENCH_PICTURES=DIR  also writes what each side drew, for a look
//   KESTRIN_BENCH_SET=heading=93.7,bank=12.3   another flight state than cruise
//   KESTRIN_BENCH_GAUGES=DIR   the modules of another folder (a module not there is stood in for)
//
// The output ends with these lines (pfd: the same for the display alone):
//   panel/floor ratio: X      full panel draw / memcpy of the panel
//   panel/cairo ratio: Y      full panel draw / the same panel with Cairo
//   panel/pixman ratio: P     full panel draw / the same panel with pixman
//   unchanged/full ratio: Z   draw of an unchanged panel / full panel draw
//   png/floor ratio: Q        the panel's PNG made / memcpy of the panel
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench_scenes.h"
#include "cairo_panel.h"
#include "pixman_panel.h"
#include "render/panel_background.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

using namespace kestrin;

namespace {

class MedianReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> microseconds; // by benchmark name

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        microseconds[run.run_name.function_name] =
            run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
            benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
};

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
}

struct SceneBench {
  bench::Scene& scene;
  render::Image background;
  std::vector<render::Pixel> from, to; // the floor's two buffers
  render::PanelRenderer ours;
  std::unique_ptr<bench::CairoPanel> cairo;
  std::unique_ptr<bench::PixmanPanel> pixman;

  SceneBench(bench::Scene& s, render::Face* face)
      : scene(s), background(s.width, s.height),
        from(static_cast<std::size_t>(s.width) * s.height, render::pixel(1, 2, 3)), to(from.size()) {
    render::paint_panel_background(background, scene.gauges, face);
    cairo = std::make_unique<bench::CairoPanel>(s.width, s.height, scene.gauges, background);
    pixman = std::make_unique<bench::PixmanPanel>(s.width, s.height, scene.gauges, background);
  }

  // The largest difference of one channel between two drawings of the scene, outside its text boxes.
  int difference_outside_text(const render::Image& a, const render::Image& b) const {
    std::vector<bool> text(static_cast<std::size_t>(scene.width) * scene.height, false);
    for (const render::PlacedGauge& g : scene.gauges)
      for (std::size_t i = 0; i < g.view.elements.size(); ++i) {
        const ELEMENT_HEADER* e = g.view.elements[i];
        if (e->element_type != ELEMENT_TYPE_STRING) continue;
        const auto& s = *reinterpret_cast<const ELEMENT_STRING*>(e);
        const render::Rect box = render::Rect::sized(g.rect.x0 + e->position.x, g.rect.y0 + e->position.y, s.size_x, s.size_y)
                                     .intersect(render::Rect{0, 0, scene.width, scene.height});
        for (int y = box.y0; y < box.y1; ++y)
          for (int x = box.x0; x < box.x1; ++x) text[static_cast<std::size_t>(y) * scene.width + x] = true;
      }
    int worst = 0;
    for (int y = 0; y < scene.height; ++y)
      for (int x = 0; x < scene.width; ++x) {
        if (text[static_cast<std::size_t>(y) * scene.width + x]) continue;
        const render::Pixel p = a.at(x, y), q = b.at(x, y);
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
      }
    return worst;
  }

  void report_differences() {
    ours.invalidate();
    ours.draw(scene.width, scene.height, scene.gauges);
    cairo->draw();
    pixman->draw();
    std::printf("%s: largest channel difference outside text, ours and pixman %d, ours and cairo %d\n", scene.name.c_str(),
                difference_outside_text(ours.image(), pixman->image()), difference_outside_text(ours.image(), cairo->image()));
  }

  void register_all(bool with_unchanged) {
    const std::string n = scene.name;
    configure(benchmark::RegisterBenchmark((n + "/floor").c_str(), [this](benchmark::State& state) {
      for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(render::Pixel));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      }
    }));
    configure(benchmark::RegisterBenchmark((n + "/full").c_str(), [this](benchmark::State& state) {
      ours.draw(scene.width, scene.height, scene.gauges);
      for (auto _ : state) {
        ours.invalidate();
        ours.draw(scene.width, scene.height, scene.gauges);
        benchmark::DoNotOptimize(ours.image().row(0));
        benchmark::ClobberMemory();
      }
    }));
    configure(benchmark::RegisterBenchmark((n + "/cairo").c_str(), [this](benchmark::State& state) {
      for (auto _ : state) {
        cairo->draw();
        benchmark::ClobberMemory();
      }
    }));
    configure(benchmark::RegisterBenchmark((n + "/pixman").c_str(), [this](benchmark::State& state) {
      for (auto _ : state) {
        pixman->draw();
                benchmark::ClobberMemory();
      }
    }));
    if (!with_unchanged) return;
    // The PNG writer on the whole panel, and the stb writer it replaced, from the same pixels.
    configure(benchmark::RegisterBenchmark((n + "/png").c_str(), [this](benchmark::State& state) {
      ours.invalidate();
      ours.draw(scene.width, scene.height, scene.gauges);
      for (auto _ : state) benchmark::DoNotOptimize(render::encode_png(ours.image()));
    }));
    configure(benchmark::RegisterBenchmark((n + "/png_stb").c_str(), [this](benchmark::State& state) {
      ours.invalidate();
      ours.draw(scene.width, scene.height, scene.gauges);
      for (auto _ : state) {
        const std::vector<std::uint8_t> rgba = render::straight_rgba(ours.image());
        int size = 0;
        unsigned char* png = stbi_write_png_to_mem(rgba.data(), scene.width * 4, scene.width, scene.height, 4, &size);
        benchmark::DoNotOptimize(png);
        STBIW_FREE(png);
      }
    }));
    configure(benchmark::RegisterBenchmark((n + "/unchanged").c_str(), [this](benchmark::State& state) {
      ours.invalidate();
      ours.draw(scene.width, scene.height, scene.gauges);
      for (auto _ : state) {
        const render::DrawStats stats = ours.draw(scene.width, scene.height, scene.gauges);
        benchmark::DoNotOptimize(stats);
        if (stats.drawn != 0) state.SkipWithError("an unchanged panel was drawn again");
      }
    }));
  }

  void write_pictures(const std::string& dir) {
    ours.invalidate();
    ours.draw(scene.width, scene.height, scene.gauges);
    cairo->draw();
    render::write_png(dir + "/" + scene.name + "_ours.png", ours.image());
    render::write_png(dir + "/" + scene.name + "_cairo.png", cairo->image());
    pixman->draw();
    render::write_png(dir + "/" + scene.name + "_pixman.png", pixman->image());
  }
};

} // namespace

int main(int argc, char** argv) {
  // The repetitions of all benchmarks interleaved at random: on a shared
  // machine a burst of load then falls on every side of a ratio alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  const char* extra = std::getenv("KESTRIN_BENCH_SET");
  const char* gauges = std::getenv("KESTRIN_BENCH_GAUGES");
  bench::BenchScenes scenes(gauges ? gauges : KESTRIN_BENCH_GAUGE_DIR, extra ? extra : "");
  for (const bench::Scene* s : {&scenes.pfd, &scenes.panel}) {
    std::printf("%s: %d x %d, %zu gauges", s->name.c_str(), s->width, s->height, s->gauges.size());
    if (!s->stand_ins.empty()) {
      std::printf("; synthetic stand-ins for");
      for (const std::string& m : s->stand_ins) std::printf(" %s", m.c_str());
    }
    std::printf("\n");
  }
  render::FontLibrary fonts;
  SceneBench pfd(scenes.pfd, fonts.workbench_face());
  SceneBench panel(scenes.panel, fonts.workbench_face());
  pfd.report_differences();
  panel.report_differences();
  if (const char* dir = std::getenv("KESTRIN_BENCH_PICTURES")) {
    pfd.write_pictures(dir);
    panel.write_pictures(dir);
  }
  pfd.register_all(false);
  panel.register_all(true);
  // For scale: one panel update of the real modules (services, variables, callbacks), which comes before any draw.
  configure(benchmark::RegisterBenchmark("panel/update", [&scenes](benchmark::State& state) {
    for (auto _ : state) {
      scenes.real_panel().update();
      benchmark::DoNotOptimize(scenes.real_panel().take_record());
    }
  }));

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto us = [&](const std::string& name) {
    auto it = reporter.microseconds.find(name);
    return it == reporter.microseconds.end() ? 0.0 : it->second;
  };
  auto ratio = [&](const std::string& a, const std::string& b) { return us(b) > 0 ? us(a) / us(b) : 0.0; };
  for (const char* s : {"pfd", "panel"})
    std::printf("%s: floor %.1f us, full draw %.1f us, pixman %.1f us, cairo %.1f us\n", s, us(std::string(s) + "/floor"),
                us(std::string(s) + "/full"), us(std::string(s) + "/pixman"), us(std::string(s) + "/cairo"));
  std::printf("panel: PNG %.1f us (%s), with the stb writer %.1f us\n", us("panel/png"),
              render::vector_level_name(render::vector_level()), us("panel/png_stb"));
  std::printf("panel: unchanged %.2f us; one panel update of the modules, for scale, %.1f us\n", us("panel/unchanged"),
              us("panel/update"));
  std::printf("pfd/floor ratio: %.2f\n", ratio("pfd/full", "pfd/floor"));
  std::printf("pfd/cairo ratio: %.3f\n", ratio("pfd/full", "pfd/cairo"));
  std::printf("pfd/pixman ratio: %.3f\n", ratio("pfd/full", "pfd/pixman"));
  std::printf("panel/floor ratio: %.2f\n", ratio("panel/full", "panel/floor"));
  std::printf("panel/cairo ratio: %.3f\n", ratio("panel/full", "panel/cairo"));
  std::printf("panel/pixman ratio: %.3f\n", ratio("panel/full", "panel/pixman"));
  std::printf("unchanged/full ratio: %.4f\n", ratio("panel/unchanged", "panel/full"));
  std::printf("png/floor ratio: %.2f\n", ratio("panel/png", "panel/floor"));
  return 0;
}
