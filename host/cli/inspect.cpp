#include "inspect.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "../loader/dib.h"
#include "../panel/panel.h"
#include "../sim/token_names.h"

namespace kestrin {

namespace {

std::string fmt(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
std::string fmt(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string num(double v) { return fmt("%.15g", v); }

std::string var(const MODULE_VAR& v) {
  if (v.id == 0) return "-";
  const std::string label = token_label(v.id);
  return label == std::to_string(v.id) ? label : std::to_string(v.id) + " " + label;
}

const char* yes(const void* p) { return p ? "yes" : "-"; }

std::string details(ELEMENT_HEADER* e) {
  switch (e->element_type) {
  case ELEMENT_TYPE_ICON: {
    auto* i = reinterpret_cast<ELEMENT_ICON*>(e);
    return fmt("var %s; icon_count %u; switch_type %u; callback %s", var(i->source_var).c_str(), i->icon_count, i->switch_type,
               yes(reinterpret_cast<void*>(i->update_callback)));
  }
  case ELEMENT_TYPE_NEEDLE: {
    auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
    std::string rows;
    for (UINT32 r = 0; n->nonlinearity && r < n->nonlinearity_count && r < 64; ++r)
      rows += fmt("%s(%d,%d)=%s", r ? " " : "", n->nonlinearity[r].pt.x, n->nonlinearity[r].pt.y,
                  num(n->nonlinearity[r].value).c_str());
    return fmt("var %s; %u rows: %s; callback %s", var(n->source_var).c_str(), n->nonlinearity_count, rows.c_str(),
               yes(reinterpret_cast<void*>(n->update_callback)));
  }
  case ELEMENT_TYPE_STRING: {
    auto* s = reinterpret_cast<ELEMENT_STRING*>(e);
    return fmt("vars %s, %s, %s; box %d x %d; colour 0x%06X highlight 0x%06X; font \"%.32s\" %d charset %u; flags 0x%X; "
               "callback %s",
               var(s->source_var[0]).c_str(), var(s->source_var[1]).c_str(), var(s->source_var[2]).c_str(), s->size_x,
               s->size_y, s->text_color, s->highlight_color, s->font_name, s->font_weight, s->font_charset, s->text_flags,
               yes(reinterpret_cast<void*>(s->update_callback)));
  }
  case ELEMENT_TYPE_SLIDER: {
    auto* s = reinterpret_cast<ELEMENT_SLIDER*>(e);
    return fmt("x: var %s scale %s; y: var %s scale %s; callbacks %s %s", var(s->source_var_x).c_str(), num(s->scale_x).c_str(),
               var(s->source_var_y).c_str(), num(s->scale_y).c_str(), yes(reinterpret_cast<void*>(s->update_x_callback)),
               yes(reinterpret_cast<void*>(s->update_y_callback)));
  }
  case ELEMENT_TYPE_MOVING_IMAGE: {
    auto* m = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(e);
    return fmt("mask %d; x: var %s %s..%s; y: var %s %s..%s; callbacks %s %s", e->resource_id + 1,
               var(m->source_var_x).c_str(), num(m->start_x).c_str(), num(m->end_x).c_str(), var(m->source_var_y).c_str(),
               num(m->start_y).c_str(), num(m->end_y).c_str(), yes(reinterpret_cast<void*>(m->update_x_callback)),
               yes(reinterpret_cast<void*>(m->update_y_callback)));
  }
  case ELEMENT_TYPE_SPRITE: {
    auto* s = reinterpret_cast<ELEMENT_SPRITE*>(e);
    return fmt("mask %d; x: var %s scale %s; y: var %s scale %s; angle: var %s scale %s; texture scale %s x %s; "
               "callbacks %s %s %s",
               e->resource_id + 1, var(s->source_var_x).c_str(), num(s->scale_x).c_str(), var(s->source_var_y).c_str(),
               num(s->scale_y).c_str(), var(s->source_var_angle).c_str(), num(s->scale_angle).c_str(),
               num(s->texture_scale_x).c_str(), num(s->texture_scale_y).c_str(),
               yes(reinterpret_cast<void*>(s->update_x_callback)), yes(reinterpret_cast<void*>(s->update_y_callback)),
               yes(reinterpret_cast<void*>(s->update_angle_callback)));
  }
  }
  return "";
}

const char* rect_type_name(UINT32 t) {
  switch (t) {
  case MOUSE_RECT_PARENT: return "parent";
  case MOUSE_RECT_CHILD: return "child";
  case MOUSE_RECT_END_PARENT: return "end of parent";
  case MOUSE_RECT_EOL: return "end of list";
  }
  return "unknown";
}

} // namespace

void print_inspection(const GaugeModule& module, std::ostream& out) {
  const MODULE_LINKAGE& l = module.linkage();
  const GAUGEHDR& g = module.gauge();
  out << fmt("module    %s\n", module.name().c_str());
  out << fmt("linkage   ModuleID 0x%X, version 0x%X, flags %u, priority %u\n", l.ModuleID, l.ModuleVersion, l.ModuleFlags,
             l.ModulePriority);
  out << fmt("gauge     \"%s\", header version %u, default_size_mm %u\n", g.gauge_name, g.gauge_header_version,
             g.default_size_mm);
  out << fmt("routines  service callback %s; query %s install %s initialize %s update %s generate %s draw %s kill %s\n",
             yes(reinterpret_cast<void*>(g.gauge_callback)), yes(reinterpret_cast<void*>(g.query_routine)),
             yes(reinterpret_cast<void*>(g.install_routine)), yes(reinterpret_cast<void*>(g.initialize_routine)),
             yes(reinterpret_cast<void*>(g.update_routine)), yes(reinterpret_cast<void*>(g.generate_routine)),
             yes(reinterpret_cast<void*>(g.draw_routine)), yes(reinterpret_cast<void*>(g.kill_routine)));

  out << "\nelements, in drawing order\n";
  out << fmt("  %-3s %-13s %-9s %-10s %-10s %-11s %-9s %s\n", "n", "kind", "resource", "position", "ofs", "flags", "failures",
             "fields");
  const auto elements = elements_in_drawing_order(g);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    ELEMENT_HEADER* e = elements[i];
    std::string failures = "-";
    if (e->failure_systems) {
      int n = 0;
      while (n < 64 && e->failure_systems[n].failure_key != 0) ++n;
      failures = fmt("%d", n);
    }
    out << fmt("  %-3zu %-13s %-9d %-10s %-10s 0x%08X  %-9s %s\n", i + 1, element_kind_name(e->element_type), e->resource_id,
               fmt("%d,%d", e->position.x, e->position.y).c_str(), fmt("%d,%d", e->ofs.x, e->ofs.y).c_str(), e->image_flags,
               failures.c_str(), details(e).c_str());
  }

  out << "\nmouse rectangles\n";
  out << fmt("  %-3s %-14s %-14s %-11s %-5s %-11s %-6s %s\n", "#", "type", "box", "cursor", "help", "flags", "event",
             "function");
  for (int i = 0; g.mouse_rect && i < 256; ++i) {
    const MOUSERECT& r = g.mouse_rect[i];
    const PIXBOX& b = r.relative_box;
    out << fmt("  %-3d %-14s %-14s %-11s %-5u 0x%08X  %-6u %s\n", i, rect_type_name(r.rect_type),
               fmt("%d,%d,%d,%d", b.x, b.y, b.size_x, b.size_y).c_str(), cursor_name(r.cursor), r.help_id, r.mouse_flags,
               r.event_id, yes(reinterpret_cast<void*>(r.mouse_function)));
    if (r.rect_type == MOUSE_RECT_EOL) break;
  }

  out << "\nbitmaps\n";
  out << fmt("  %-6s %-11s %-5s %s\n", "id", "size", "bits", "palette");
  for (int id : module.bitmap_ids()) {
    auto bytes = module.bitmap(id);
    auto decoded = bytes ? decode_dib(*bytes) : std::variant<DibImage, std::string>(std::string("unreadable"));
    if (auto* image = std::get_if<DibImage>(&decoded))
      out << fmt("  %-6d %-11s %-5d %d\n", id, fmt("%d x %d", image->width, image->height).c_str(), image->bits_per_pixel,
                 image->palette_size);
    else
      out << fmt("  %-6d malformed: %s\n", id, std::get<std::string>(decoded).c_str());
  }
}

} // namespace kestrin
