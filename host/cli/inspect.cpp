/*
 * Turns a gauge module into a text report, partly from its static records and partly from one run
 * on a panel of its own. inspect_module installs the gauge, takes the record of calls and
 * problems, updates once, takes the second record and folds both into a GaugeRun. print_inspection
 * then writes the tables; without a run it still prints the module's records and gives the reason
 * in place of the size. The small helpers turn single values into cell text, and Details picks an
 * element's field text by its kind through std::visit.
 */
#include "inspect.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "formatted.h"
#include "loader/dib.h"
#include "loader/module_bitmaps.h"
#include "loader/record_check.h"
#include "panel/mouse_areas.h"
#include "panel/panel.h"
#include "sim/sim.h"
#include "sim/token_names.h"

namespace kestrin {

namespace {

// Fifteen significant digits hide binary rounding: 0.1 prints as 0.1 and not as
// 0.10000000000000001.
std::string num(double v) { return fmt("%.15g", v); }

// Gives the token and its name, or "-" for id 0. The label can be just the number again; the
// comparison then keeps it from appearing twice, as in "12 12".
std::string var(const MODULE_VAR& v) {
  if (v.id == 0) return "-";
  const std::string label = token_label(v.id);
  return label == std::to_string(v.id) ? label : std::to_string(v.id) + " " + label;
}

const char* yes(const void* p) { return p ? "yes" : "-"; }

// Names for groups of bits, then any bit left over as bitN.
struct BitName {
  UINT32 bits;
  const char* name;
};
// Names are tried in the order given, and each needs all its bits set. A match clears its bits, so
// what reaches the bitN loop has no name. With 0x4240 named "default", 0x4241 gives
// "default|bit0", while 0x4000 alone gives "bit14".
std::string bit_names(UINT32 flags, std::initializer_list<BitName> names) {
  if (flags == 0) return "none";
  std::string out;
  auto add = [&out](const std::string& name) {
    if (!out.empty()) out += '|';
    out += name;
  };
  for (const BitName& n : names)
    if ((flags & n.bits) == n.bits) {
      add(n.name);
      flags &= ~n.bits;
    }
  for (int bit = 0; bit < 32; ++bit)
    if (flags & (1u << bit)) add(fmt("bit%d", bit));
  return out;
}

// A 0x00BBGGRR colour with its channels named.
std::string colour(UINT32 c) {
  return fmt("0x%08X (red %u, green %u, blue %u)", c, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

std::string box(int x, int y, int w, int h) { return fmt("x %d y %d w %d h %d", x, y, w, h); }

// Every field that matters for each kind, on one line.
struct Details {
  std::string operator()(const ELEMENT_STATIC_IMAGE*) const { return ""; }
  std::string operator()(const ELEMENT_ICON* i) const {
    // The c_str() pointers lead into temporaries that live until the whole expression ends, so
    // they are valid during the fmt call.
    return fmt("var %s; icon_count %u; switch_type %u; callback %s", var(i->source_var).c_str(), i->icon_count,
               i->switch_type, yes(reinterpret_cast<void*>(i->update_callback)));
  }
  std::string operator()(const ELEMENT_NEEDLE* n) const {
    std::string rows;
    // The row count is the module's own number, so kMaxNonlinearityRows bounds the loop as well,
    // and a null table gives no rows. The count printed below is the module's, even where fewer
    // rows are listed.
    for (UINT32 r = 0; n->nonlinearity && r < n->nonlinearity_count && r < kMaxNonlinearityRows; ++r)
      rows += fmt("%s(%d,%d)=%s", r ? " " : "", n->nonlinearity[r].pt.x, n->nonlinearity[r].pt.y,
                  num(n->nonlinearity[r].value).c_str());
    return fmt("var %s; %u rows: %s; callback %s", var(n->source_var).c_str(), n->nonlinearity_count, rows.c_str(),
               yes(reinterpret_cast<void*>(n->update_callback)));
  }
  std::string operator()(const ELEMENT_STRING* s) const {
    const ELEMENT_HEADER& e = s->header;
    // The precision in %.32s keeps the read of font_name within 32 bytes, even if no null ends it.
    return fmt("vars %s, %s, %s; box %s; text_color %s; highlight_color %s; font \"%.32s\" weight %d charset %u; "
               "text_flags 0x%X %s; callback %s",
               var(s->source_var[0]).c_str(), var(s->source_var[1]).c_str(), var(s->source_var[2]).c_str(),
               box(e.position.x, e.position.y, s->size_x, s->size_y).c_str(), colour(s->text_color).c_str(),
               colour(s->highlight_color).c_str(), s->font_name, s->font_weight, s->font_charset, s->text_flags,
               text_flag_names(s->text_flags).c_str(), yes(reinterpret_cast<void*>(s->update_callback)));
  }
  std::string operator()(const ELEMENT_SLIDER* s) const {
    return fmt("x: var %s scale %s; y: var %s scale %s; callbacks %s %s", var(s->source_var_x).c_str(),
               num(s->scale_x).c_str(), var(s->source_var_y).c_str(), num(s->scale_y).c_str(),
               yes(reinterpret_cast<void*>(s->update_x_callback)), yes(reinterpret_cast<void*>(s->update_y_callback)));
  }
  std::string operator()(const ELEMENT_MOVING_IMAGE* m) const {
    return fmt("mask %d; x: var %s %s..%s; y: var %s %s..%s; callbacks %s %s", mask_id(m->header),
               var(m->source_var_x).c_str(), num(m->start_x).c_str(), num(m->end_x).c_str(), var(m->source_var_y).c_str(),
               num(m->start_y).c_str(), num(m->end_y).c_str(), yes(reinterpret_cast<void*>(m->update_x_callback)),
               yes(reinterpret_cast<void*>(m->update_y_callback)));
  }
  std::string operator()(const ELEMENT_SPRITE* s) const {
    return fmt("mask %d; x: var %s scale %s; y: var %s scale %s; angle: var %s scale %s; texture scale %s x %s; "
               "callbacks %s %s %s",
               mask_id(s->header), var(s->source_var_x).c_str(), num(s->scale_x).c_str(), var(s->source_var_y).c_str(),
               num(s->scale_y).c_str(), var(s->source_var_angle).c_str(), num(s->scale_angle).c_str(),
               num(s->texture_scale_x).c_str(), num(s->texture_scale_y).c_str(),
               yes(reinterpret_cast<void*>(s->update_x_callback)), yes(reinterpret_cast<void*>(s->update_y_callback)),
               yes(reinterpret_cast<void*>(s->update_angle_callback)));
  }
  std::string operator()(UnknownElement) const { return ""; }
};

const char* rect_type_name(UINT32 t) {
  switch (t) {
  case MOUSE_RECT_PARENT: return "parent";
  case MOUSE_RECT_CHILD: return "child";
  case MOUSE_RECT_END_PARENT: return "end of parent";
  case MOUSE_RECT_EOL: return "end of list";
  }
  return "unknown";
}

// The gauge pixels a child rectangle covers, clipped to the gauge, and where it reaches beyond.
std::string covered(const PIXBOX& b, int width, int height) {
  // Summed in 64 bits, since position and size are the module's own numbers and their sum can
  // exceed an int.
  const long long right = static_cast<long long>(b.x) + b.size_x, bottom = static_cast<long long>(b.y) + b.size_y;
  const int x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
  const int x1 = static_cast<int>(std::min<long long>(right, width)),
            y1 = static_cast<int>(std::min<long long>(bottom, height));
  // True as well for a box of zero or negative size.
  if (x1 <= x0 || y1 <= y0) return "no gauge pixel";
  // The right and bottom edges are exclusive, so the last pixel is one less. A box at x -5 with
  // width 20 on a 100-pixel gauge ends at 15 and shows as x 0-14.
  std::string text = fmt("x %d-%d y %d-%d", x0, x1 - 1, y0, y1 - 1);
  if (b.x < 0 || b.y < 0 || right > width || bottom > height) text += " (the box reaches past the gauge)";
  return text;
}

// An icon whose picture rule reaches a picture the module does not carry
// draws nothing for those values: which value shows what, so a light that
// is lit at 0 (its one picture its lit face) is no surprise.
void print_icon_notes(const GaugeModule& module, const std::vector<ELEMENT_HEADER*>& elements, std::ostream& out) {
  const std::vector<int> ids = module.bitmap_ids();
  auto carried = [&](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i]->element_type != ELEMENT_TYPE_ICON) continue;
    const auto* icon = reinterpret_cast<const ELEMENT_ICON*>(elements[i]);
    std::string shown, missing;
    // The count is the module's own number; the limit of 64 bounds the loop and the length of the
    // note.
    for (UINT32 v = 0; v < icon->icon_count && v < 64; ++v) {
      // Each value goes into one of two lists, by whether the module carries the picture it picks.
      // A value that picks none goes into neither.
      const auto picture = icon_picture(*icon, v);
      if (!picture) continue;
      std::string& list = carried(*picture) ? shown : missing;
      list += fmt("%s%u %s picture %d", list.empty() ? "" : ", ", v, carried(*picture) ? "shows" : "picks", *picture);
    }
    // An icon whose picked pictures are all carried needs no note.
    if (missing.empty()) continue;
    std::string note = fmt("element %zu (icon, var %s): ", i + 1, var(icon->source_var).c_str());
    note += (shown.empty() ? std::string("no value shows a picture") : "value " + shown) + "; value " + missing +
            ", which the module does not carry: nothing is drawn over what lies beneath.";
    // Values are added in rising order, so value 0 can only stand first, and testing at position 0
    // keeps "10 shows" from matching. An icon without a variable has no token to speak of and gets
    // no such remark.
    if (shown.rfind("0 shows ", 0) == 0 && icon->source_var.id != 0)
      note += fmt(" Token %u reads 0 until something sets it (the cruise state leaves it at 0), so picture %d shows "
                  "from the first update: a light whose picture is its lit face is lit until the value turns 1.",
                  icon->source_var.id, elements[i]->resource_id);
    notes.push_back(note);
  }
  if (notes.empty()) return;
  out << "\nnotes\n";
  // Each note a paragraph, wrapped to be read in a terminal.
  for (const std::string& n : notes) {
    std::string line = " ";
    // Takes one word at a time, up to the next space or the end, and then steps over that space. A
    // full line is written out before the word that would not fit. The size test keeps the first
    // word, however long, from leaving an empty line ahead of it.
    for (std::size_t at = 0; at < n.size();) {
      const std::size_t end = std::min(n.find(' ', at), n.size());
      if (line.size() > 2 && line.size() + end - at > 100) out << line << "\n", line = "   ";
      line += ' ';
      line.append(n, at, end - at);
      at = end + 1;
    }
    out << line << "\n";
  }
}

} // namespace

std::string image_flag_names(UINT32 flags) {
  return bit_names(flags, {{IMAGE_FLAGS_DEFAULT, "default"}, {IMAGE_HIDDEN, "hidden"}});
}

// 0x4240 is the text options every string of ours carries, passed through to the host.
std::string text_flag_names(UINT32 flags) { return bit_names(flags, {{0x4240, "default"}}); }

std::string mouse_flag_names(UINT32 flags) { return bit_names(flags, {{MOUSE_LEFTSINGLE, "left_single"}}); }

// run is empty when the gauge could not be placed, and only then is why_no_run printed. Sections
// that need the run say so, are left out or show "-", while the tables of the module's records are
// printed either way.
void print_inspection(const GaugeModule& module, const std::optional<GaugeRun>& run, const std::string& why_no_run,
                      std::ostream& out) {
  const MODULE_LINKAGE& l = module.linkage();
  const GAUGEHDR& g = module.gauge();
  out << fmt("module    %s\n", module.name().c_str());
  out << fmt("linkage   ModuleID 0x%X, version 0x%X, flags %u, priority %u\n", l.ModuleID, l.ModuleVersion, l.ModuleFlags,
             l.ModulePriority);
  out << fmt("gauge     \"%s\", header version %u, default_size_mm %u\n", g.gauge_name, g.gauge_header_version,
             g.default_size_mm);
  if (run)
    out << fmt("size      %d x %d pixels (bitmap 256)\n", run->width, run->height);
  else
    out << fmt("size      unknown: %s\n", why_no_run.c_str());
  out << fmt("routines  service callback %s; query %s install %s initialize %s update %s generate %s draw %s kill %s\n",
             yes(reinterpret_cast<void*>(g.gauge_callback)), yes(reinterpret_cast<void*>(g.query_routine)),
             yes(reinterpret_cast<void*>(g.install_routine)), yes(reinterpret_cast<void*>(g.initialize_routine)),
             yes(reinterpret_cast<void*>(g.update_routine)), yes(reinterpret_cast<void*>(g.generate_routine)),
             yes(reinterpret_cast<void*>(g.draw_routine)), yes(reinterpret_cast<void*>(g.kill_routine)));

  out << "\ngauge variables, in the order pre-update refreshes them (lookup_var)\n";
  if (!run) {
    out << "  not read: the gauge could not be placed on a panel\n";
  } else if (run->gauge_variables.empty()) {
    out << "  none\n";
  } else {
    out << fmt("  %-3s %-6s %-24s %s\n", "#", "token", "name", "type");
    for (std::size_t i = 0; i < run->gauge_variables.size(); ++i) {
      const UINT32 token = run->gauge_variables[i];
      const TokenName* n = find_token_name(token);
      // The string built for a known name is a temporary that lives until this statement ends, so
      // fmt can still read it.
      out << fmt("  %-3zu %-6u %-24s %s\n", i + 1, token,
                 token == 0 ? "-"
                 : n        ? std::string(n->name).c_str()
                            : "(no name)",
                 token == 0 ? "no variable: keeps its value" : "FLOAT64");
    }
  }
  if (run && !run->named.empty()) {
    out << "\nnamed variables\n";
    for (const std::string& line : run->named) out << "  " << line << "\n";
  }

  out << "\nelements, in drawing order (colours are 0x00BBGGRR words: red in the low byte)\n";
  out << fmt("  %-3s %-13s %-9s %-10s %-10s %-26s %-9s %s\n", "n", "kind", "resource", "position", "ofs", "image_flags",
             "failures", "fields");
  const auto elements = elements_in_drawing_order(g);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    ELEMENT_HEADER* e = elements[i];
    std::string failures = "-";
    // A null list shows as "-", and a list with an end as its number of records.
    if (e->failure_systems) {
      // Read inside the module's image only: a list with no end there says so.
      const auto n = failure_list_length(*e, module.image());
      failures = n ? fmt("%d", *n) : std::string("no end");
    }
    out << fmt("  %-3zu %-13s %-9d %-10s %-10s %-26s %-9s %s\n", i + 1, element_kind_name(e->element_type), e->resource_id,
               fmt("%d,%d", e->position.x, e->position.y).c_str(), fmt("%d,%d", e->ofs.x, e->ofs.y).c_str(),
               fmt("0x%08X %s", e->image_flags, image_flag_names(e->image_flags).c_str()).c_str(), failures.c_str(),
               std::visit(Details{}, element_view(e)).c_str());
  }

  print_icon_notes(module, elements, out);

  out << "\nmouse rectangles (box: relative to the parent; covers: the gauge pixels a child takes clicks in)\n";
  out << fmt("  %-3s %-14s %-22s %-11s %-5s %-24s %-6s %-9s %s\n", "#", "type", "box", "cursor", "help", "mouse_flags",
             "event", "function", "covers");
  // Clipping needs the gauge's size, so areas are worked out only with a run. They are keyed by
  // their index in the module's table, and a rectangle without an area keeps "-" under covers.
  std::map<int, MouseArea> areas;
  if (run)
    for (MouseArea& a : mouse_areas(g.mouse_rect, run->width, run->height)) areas.emplace(a.index, std::move(a));
  // Stops at a null table, after kMaxMouseRects entries or at the end record, whichever comes
  // first.
  for (int i = 0; g.mouse_rect && i < kMaxMouseRects; ++i) {
    const MOUSERECT& r = g.mouse_rect[i];
    const PIXBOX& b = r.relative_box;
    std::string covers = "-";
    if (auto a = areas.find(i); a != areas.end()) {
      covers = covered(a->second.box, run->width, run->height);
      // A box off the gauge says so already; any other child no click reaches says why.
      if (!a->second.reached() && covers != "no gauge pixel") covers += "; never reached: " + a->second.never_reached;
    }
    out << fmt("  %-3d %-14s %-22s %-11s %-5u %-24s %-6u %-9s %s\n", i, rect_type_name(r.rect_type),
               box(b.x, b.y, b.size_x, b.size_y).c_str(), cursor_name(r.cursor), r.help_id,
               fmt("0x%08X %s", r.mouse_flags, mouse_flag_names(r.mouse_flags).c_str()).c_str(), r.event_id,
               yes(reinterpret_cast<void*>(r.mouse_function)), covers.c_str());
    // Tested after printing so that the end record gets a row too. Without it the walk would read
    // on past the end of the list.
    if (r.rect_type == MOUSE_RECT_EOL) break;
  }

  out << "\nbitmaps\n";
  out << fmt("  %-6s %-11s %-5s %s\n", "id", "size", "bits", "palette");
  for (int id : module.bitmap_ids()) {
    // A bitmap can fail in two ways: its bytes cannot be had, or they do not decode. Both reasons
    // end up as the string in decoded, so one branch prints either.
    auto bytes = listed_bitmap(module, id);
    auto* dib = std::get_if<std::vector<std::uint8_t>>(&bytes);
    auto decoded = dib ? decode_dib(*dib) : std::variant<DibImage, std::string>(std::get<std::string>(bytes));
    if (auto* image = std::get_if<DibImage>(&decoded))
      out << fmt("  %-6d %-11s %-5d %d\n", id, fmt("%d x %d", image->width, image->height).c_str(), image->bits_per_pixel,
                 image->palette_size);
    else
      out << fmt("  %-6d malformed: %s\n", id, std::get<std::string>(decoded).c_str());
  }
  if (run && !run->problems.empty()) {
    out << "\nproblems, as trace, render and lint say them\n";
    for (const std::string& p : run->problems) out << "  " << p << "\n";
  }
}

void inspect_module(const std::filesystem::path& path, std::ostream& out) {
  // Declared before the panel that uses it, so it is destroyed after it.
  Sim sim;
  Panel panel(sim, path.parent_path());
  GaugeRun run;
  try {
    panel.add_gauges_in_a_row({path.string()});
  } catch (const LoadError& e) {
    // A module that loads but cannot be placed (no bitmap 256, a bad one): its records still show.
    auto module = GaugeModule::load(path, panel_service_table());
    // The module has been loaded again on its own, without a panel; if that throws too, the
    // exception goes to the caller. The text of the first failure becomes the reason printed for
    // the size.
    print_inspection(*module, std::nullopt, e.what(), out);
    return;
  }
  const GaugeInstance& g = *panel.gauges().front();
  run.width = g.width;
  run.height = g.height;
  // A call holds one of several types, so at most one of these tests matches, and calls of other
  // types add no line.
  auto named_line = [&run](const ServiceCall& c) {
    if (auto* r = std::get_if<RegisterCall>(&c.what))
      run.named.push_back(fmt("registers \"%s\", type %u (32-bit integer), at pre-install", r->name.c_str(), r->type));
    if (auto* i = std::get_if<InitializeCall>(&c.what))
      run.named.push_back(fmt("binds \"%s\" (initialize_var_by_name) at pre-initialize", i->name.c_str()));
    if (auto* u = std::get_if<UnregisterCall>(&c.what)) run.named.push_back(fmt("unregisters \"%s\"", u->name.c_str()));
  };
  // Taken before the update, so that the install's calls and problems stay apart from those of the
  // refresh. Only this record is searched for named variables.
  UpdateRecord installed = panel.take_record();
  for (const ServiceCall& c : installed.calls) named_line(c);
  panel.update();
  UpdateRecord updated = panel.take_record();
  // Variables are gathered from the update alone, and only from lookups under this gauge's id, in
  // the order they were made.
  for (const ServiceCall& c : updated.calls)
    if (auto* l = std::get_if<LookupCall>(&c.what); l && c.gauge == g.id) run.gauge_variables.push_back(l->token);
  run.problems = installed.problems;
  run.problems.insert(run.problems.end(), updated.problems.begin(), updated.problems.end());
  print_inspection(*g.module, run, "", out);
}

} // namespace kestrin
