// The report writers of the protein road: 22 columns, 18 columns, and the mutation table.
#include <ostream>

#include "core_error.hpp"
#include "driver.hpp"
#include "report.hpp"

namespace orvan::markerhunt {
namespace {

// A stream records a failed write in its state and by default does not throw, so the writers call
// this after the header and after each row to stop at the first failure.
void check(std::ostream& out) {
  if (!out) throw CoreError(CoreErrorKind::Io, "write failed");
}

std::string na_if_empty(const std::string& s) { return s.empty() ? "NA" : s; }

}  // namespace

// The header comes from REPORT_COLUMNS while the values are laid out by hand: 5 for the place, 8
// from the list of texts, 9 for the alignment and references. A column added or moved in one must
// be changed in the other.
void write_report(const std::vector<MergedHit>& rows, std::ostream& out) {
  for (std::size_t i = 0; i < REPORT_COLUMNS.size(); ++i) out << (i ? "\t" : "") << REPORT_COLUMNS[i];
  out << '\n';
  check(out);
  for (const MergedHit& r : rows) {
    // Positions count from 1, so a start below 1 means no known place, and start and stop both
    // become NA.
    const bool located = r.start >= 1;
    // A protein name equal to the contig name tells nothing more, so it is shown once: with both
    // set to "p1" the row begins NA, p1.
    out << (r.protein_id.empty() || r.protein_id == r.contig_id ? "NA" : r.protein_id) << '\t'
        << na_if_empty(r.contig_id) << '\t' << (located ? std::to_string(r.start) : "NA") << '\t'
        << (located ? std::to_string(r.stop) : "NA") << '\t'
        << (r.strand == '.' ? std::string("NA") : std::string(1, r.strand));
    for (const std::string* t :
         {&r.element_symbol, &r.element_name, &r.scope, &r.type, &r.subtype, &r.class_, &r.subclass, &r.method}) {
      out << '\t' << collapse_whitespace(*t);
    }
    // NA is put in before whitespace is collapsed, so an HMM field holding only blanks does not
    // become NA.
    out << '\t' << r.target_length << '\t' << r.reference_length << '\t' << report::percent_text(r.coverage) << '\t'
        << report::percent_text(r.identity) << '\t' << r.alignment_length << '\t'
        << collapse_whitespace(r.closest_reference_accession) << '\t' << collapse_whitespace(r.closest_reference_name)
        << '\t' << collapse_whitespace(na_if_empty(r.hmm_accession)) << '\t'
        << collapse_whitespace(na_if_empty(r.hmm_description)) << '\n';
    check(out);
  }
}

// Unlike write_report, the values go out as stored: an empty field stays empty, with no NA, and
// whitespace is not collapsed.
void write_protein_report(const std::vector<MergedHit>& rows, std::ostream& out) {
  out << "Protein identifier\tGene symbol\tSequence name\tScope\tElement type\tElement subtype\tClass\tSubclass\t"
         "Method\tTarget length\tReference sequence length\t% Coverage of reference sequence\t% Identity to "
         "reference sequence\tAlignment length\tAccession of closest sequence\tName of closest sequence\tHMM id\tHMM "
         "description\n";
  check(out);
  for (const MergedHit& r : rows) {
    out << r.protein_id << '\t' << r.element_symbol << '\t' << r.element_name << '\t' << r.scope << '\t' << r.type
        << '\t' << r.subtype << '\t' << r.class_ << '\t' << r.subclass << '\t' << r.method << '\t' << r.target_length
        << '\t' << r.reference_length << '\t' << report::percent_text(r.coverage) << '\t'
        << report::percent_text(r.identity) << '\t' << r.alignment_length << '\t' << r.closest_reference_accession
        << '\t' << r.closest_reference_name << '\t' << r.hmm_accession << '\t' << r.hmm_description << '\n';
    check(out);
  }
}

// Joins each call to the mutation rows known for its closest reference and the organism. A call
// with three such rows gives three lines, one with none gives no line, and two calls on the same
// reference repeat its mutations under their own protein names. The header is written even when
// nothing matches.
void write_mutation_all(const std::vector<MergedHit>& rows, const std::vector<MutationRow>& mutations,
                        const std::string& organism, std::ostream& out) {
  out << "Query protein\tAccession\tTaxgroup\tMutation position\tMutation symbol\tClass\tSubclass\tMutated protein "
         "name\tObserved\n";
  check(out);
  for (const MergedHit& r : rows) {
    for (const MutationRow* m : database::mutation_rows_matching(mutations, r.closest_reference_accession, organism)) {
      // Observed is a fixed "?": the lines list mutations catalogued for the reference, and the
      // call's own sequence is not examined for them here.
      out << r.protein_id << '\t' << r.closest_reference_accession << '\t' << m->taxgroup << '\t'
          << m->mutation_position << '\t' << m->standard_mutation_symbol << '\t' << m->class_ << '\t' << m->subclass
          << '\t' << m->mutated_protein_name << "\t?\n";
      check(out);
    }
  }
}

}  // namespace orvan::markerhunt
