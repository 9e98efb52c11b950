// The HTML view of a run: one self-contained page (inline styles, no script,
// nothing fetched) that shows the settings, a legend of the Old patterns and
// of what each cell means, the best alignments of every New pattern as grids
// in the orientation of the vertical drawing, the composite alignments and,
// when probabilities were computed, the alternatives with the inferred
// symbols highlighted.
#pragma once

#include "results/record.h"
#include "results/text_buffer.h"

namespace kv17 {

// The page. Every grid is a table of class "grid" whose data-rows and
// data-lines attributes give its size; it holds exactly rows x lines cells of
// class "cell". Every Old pattern has a legend entry of class
// "legend-pattern".
text_buffer html_view_text(const results_record& record);

}  // namespace kv17
