/*
 * Writes paths and their graph as text for inspection. debug_output_paths drives the work: it
 * creates the folder, then produces a .fasta, a .dat and a .dot file sharing one base name, and
 * returns the scaffold records behind the .fasta. The .dot drawing comes from
 * write_graph_with_paths, which can also serve any other writer. The dump of conjugate edge pairs
 * is independent of the paths.
 */
#include "orvan/graphasm/repeat_resolution/debug_output.hpp"

#include <fmt/format.h>

#include <cmath>
#include <map>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/format_g6.hpp"
#include "orvan/graphasm/output/ecrivain.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"

namespace orvan::graphasm::repeat_resolution::debug_output {

std::string fmt_ostream_double(double x) {
  if (std::isnan(x)) return "NaN";
  return core_types::format_g6(x);
}

void write_graph_with_paths(const PathGraph& g, const PathContainer& paths, output::Ecrivain& w) {
  // Built before any output, because an edge's label needs its occurrences in both strands of all
  // the paths. An edge at indexes 0 and 2 of path 5 gets "(5 : 0), (5 : 2)".
  std::map<EdgeId, std::string> positions;
  for (const PathPair& pp : paths) {
    for (const BidirectionalPath* p : {&pp.get(), &pp.get_conjugate()}) {
      for (std::size_t i = 0; i < p->size(); ++i) {
        std::string& t = positions[p->at(i)];
        if (!t.empty()) t += ", ";
        t += fmt::format("({} : {})", p->id().id, i);
      }
    }
  }
  w.ecrire("digraph graph_picture {\nnode[fontname=<Courier> penwidth=<1.8> ]\n");
  for (const VertexId v : g.vertices())
    w.ecrire(fmt::format("vertex_{}[label=\"{}\" ,style=<filled> ,color=<black> ,fillcolor=<white> ]\n", v.id, v.id));
  for (const EdgeId e : g.edges()) {
    // The doubled backslash puts a literal \n in the file, which Graphviz turns into a line break
    // inside the label.
    std::string label =
        fmt::format("{} ({})\\n {{Cov:{:.6f}}}", e.id, g.length_edge(e), simplification::BulgeRemover::cov(g, e));
    if (const auto it = positions.find(e); it != positions.end() && !it->second.empty()) label += "\\n" + it->second;
    label += "\\nPositions: ";
    w.ecrire(fmt::format("vertex_{}->vertex_{}[label=\"{}\" ,color=<black> ]\n", g.edge_start(e).id, g.edge_end(e).id,
                         label));
  }
  w.ecrire("}\n");
}

std::vector<scaffold::ScaffoldInfo> debug_output_paths(const PathGraph& g, std::uint64_t k, const PathContainer& paths,
                                                       const std::filesystem::path& folder, std::string_view name) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An existing folder is not an error here; a real failure becomes the project's exception before
  // a file is opened.
  if (ec) throw base::Error("création de " + folder.string() + " : " + ec.message());
  const std::filesystem::path base = folder / std::string(name);
  std::vector<scaffold::ScaffoldInfo> infos = scaffold::ContigWriter::output_paths(g, k, paths);
  {
    output::EcrivainFichierTexte w(base.string() + ".fasta");
    scaffold::write_scaffolds(w, infos);
    w.terminer();
  }
  {
    output::EcrivainFichierTexte w(base.string() + ".dat");
    for (const PathPair& pp : paths) {
      const BidirectionalPath& p = pp.get();
      if (p.is_empty()) continue;
      w.ecrire(fmt::format("Path {}\nLength {}\nWeight {}\n", p.id().id, p.length(),
                           fmt_ostream_double(static_cast<double>(p.weight()))));
      w.ecrire("#, edge (length), gap info, total length, total length from start\n");
      for (std::size_t i = 0; i < p.size(); ++i) {
        // length_at(i) counts from the start of edge i to the path's end, so total minus it is the
        // offset from the path's start: 500 and 320 give 180. The test below keeps the unsigned
        // subtraction from wrapping.
        const std::uint64_t l = p.length_at(i), total = p.length();
        w.ecrire(fmt::format("{}, {} ({}), {}, {}, {}\n", i, p.at(i).id, g.length_edge(p.at(i)), p.gap_at(i).texte(), l,
                             total > l ? total - l : 0));
      }
    }
    w.terminer();
  }
  output::EcrivainFichierTexte w(base.string() + ".dot");
  write_graph_with_paths(g, paths, w);
  w.terminer();
  return infos;
}

std::uint64_t make_conjugate_edge_pairs_dump(const PathGraph& g, const std::filesystem::path& file) {
  output::EcrivainFichierTexte w(file);
  std::uint64_t n = 0;
  for (const EdgeId e : g.edges()) {
    const EdgeId c = g.conjugate_edge(e);
    // Writes a pair once, from its smaller edge; an edge that is its own conjugate passes the test
    // and is written too.
    if (e > c) continue;
    w.ecrire(fmt::format("{} {}\n", e.id, c.id));
    ++n;
  }
  w.terminer();
  return n;
}

}  // namespace orvan::graphasm::repeat_resolution::debug_output
