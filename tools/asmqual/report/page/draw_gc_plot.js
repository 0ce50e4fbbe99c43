// The GC content plot: the windows' GC distribution of each assembly, the reference's in black.
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
asmqualReport.gcSeries = function (gc) {
  'use strict';
  var R = asmqualReport, out = [];
  if (!gc) return out;
  for (var i = 0; i < gc.list_of_GC_distributions.length; i++) {
    var d = gc.list_of_GC_distributions[i], points = [];
    for (var j = 0; j < d[0].length; j++) points.push([d[0][j], d[1][j]]);
    var isRef = gc.reference_index !== null && i === gc.reference_index;
    out.push({ label: isRef ? 'reference' : R.legendText(gc.filenames[i]), data: points,
               color: isRef ? '#000000' : R.color(i), lines: { show: true } });
  }
  return out;
};
