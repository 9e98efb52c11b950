// The HTML view of a run: one self-contained page (inline styles and SVG, no
// script, nothing fetched). First how the run ended (after a failure: where
// it stopped and what it had read) and an overview with a line per New
// pattern; then a key to the grids, the legend of the Old patterns and the
// settings, folded; then per New pattern the search of each window and its
// best alignments as grids in the orientation of the vertical drawing, each
// with its derivation, folded; the composite alignments; when probabilities
// were computed, the alternatives with the inferred symbols outlined; last,
// folded, the alignments the derivations pass through.
#pragma once

#include "results/record.h"
#include "results/text_buffer.h"

namespace kv17 {

// The page. Every grid is a table of class "grid" inside a figure whose
// data-role says why it is drawn (best, composite, source, alternative); the
// table's data-rows and data-lines attributes give its size, and it holds
// exactly rows x lines cells of class "cell". The first drawing of an
// alignment of the record has the id "a" + its identifier, the entry of an
// Old pattern in the legend (class "legend-pattern") "old-" + its
// identifier, the section of a New pattern "np-" + its identifier.
text_buffer html_view_text(const results_record& record);

}  // namespace kv17
