// The drawing benchmarks: one full draw of the primary flight display and
// one of the whole built-in panel, each against the floor (one memcpy of the
// same RGBA pixel area, measured in the same run) and against Cairo drawing
// the same scene; and a draw of the panel when nothing changed, against a
// full draw. Each figure is the median of five repetitions, the repetitions
// of all the benchmarks run in a random order.
//
//   kestrin_bench [Google Benchmark flags]
//   KESTRIN_BENCH_PICTURES=DIR  also writes what each side drew, for a look
//   KESTRIN_BENCH_SET=heading=93.7,bank=12.3   another flight state than cruise
//   KESTRIN_BENCH_GAUGES=DIR   the modules of another folder (a module not there is stood in for)
//
// The output ends with three lines:
//   panel/floor ratio: X      full panel draw / memcpy of the panel
//   panel/cairo ratio: Y      full panel draw / the same panel with Cairo
//   unchanged/full ratio: Z   draw of an unchanged panel / full panel draw
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench_scenes.h"
#include "cairo_panel.h"
#include "render/panel_background.h"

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

  SceneBench(bench::Scene& s, render::Face* face)
      : scene(s), background(s.width, s.height),
        from(static_cast<std::size_t>(s.width) * s.height, render::pixel(1, 2, 3)), to(from.size()) {
    render::paint_panel_background(background, scene.gauges, face);
    cairo = std::make_unique<bench::CairoPanel>(s.width, s.height, scene.gauges, background);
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
    if (!with_unchanged) return;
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
    std::printf("%s: floor %.1f us, full draw %.1f us, cairo %.1f us\n", s, us(std::string(s) + "/floor"),
                us(std::string(s) + "/full"), us(std::string(s) + "/cairo"));
  std::printf("panel: unchanged %.2f us; one panel update of the modules, for scale, %.1f us\n", us("panel/unchanged"),
              us("panel/update"));
  std::printf("pfd/floor ratio: %.2f\n", ratio("pfd/full", "pfd/floor"));
  std::printf("pfd/cairo ratio: %.3f\n", ratio("pfd/full", "pfd/cairo"));
  std::printf("panel/floor ratio: %.2f\n", ratio("panel/full", "panel/floor"));
  std::printf("panel/cairo ratio: %.3f\n", ratio("panel/full", "panel/cairo"));
  std::printf("unchanged/full ratio: %.4f\n", ratio("panel/unchanged", "panel/full"));
  return 0;
}
