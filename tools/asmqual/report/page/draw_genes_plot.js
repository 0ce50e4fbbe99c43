// The gene plots: this program writes no gene blocks ("features-in-contigs-json" and
// "operons-in-contigs-json" stay unfilled), so there is nothing to draw.
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
asmqualReport.genesSeries = function () {
  'use strict';
  return [];
};
