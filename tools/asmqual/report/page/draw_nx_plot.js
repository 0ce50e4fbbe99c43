// The Nx-type plots (Nx, NGx, NAx, NGAx) and the misassemblies curve: one line per assembly through
// the block's coordinates.
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
asmqualReport.coordSeries = function (coords) {
  'use strict';
  var R = asmqualReport, out = [];
  if (!coords) return out;
  for (var i = 0; i < coords.filenames.length; i++) {
    var points = [];
    for (var j = 0; j < coords.coord_x[i].length; j++) points.push([coords.coord_x[i][j], coords.coord_y[i][j]]);
    out.push({ label: R.legendText(coords.filenames[i]), data: points, color: R.color(i), lines: { show: true } });
  }
  return out;
};
