// The cumulative length plot: for each assembly its contigs, longest first, summed from zero.
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
asmqualReport.cumulativeSeries = function (lengths) {
  'use strict';
  var R = asmqualReport, out = [];
  if (!lengths) return out;
  for (var i = 0; i < lengths.filenames.length; i++) {
    var list = lengths.lists_of_lengths[i], sum = 0, points = [[0, 0]];
    for (var j = 0; j < list.length; j++) {
      sum += list[j];
      points.push([j + 1, sum]);
    }
    out.push({ label: R.legendText(lengths.filenames[i]), data: points, color: R.color(i), lines: { show: true } });
  }
  return out;
};
