// The misassemblies curve (feature-response curve): genome coverage against the misassemblies
// allowed, one staircase per analysed assembly.
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
asmqualReport.frcSeries = function (frc) {
  'use strict';
  return asmqualReport.coordSeries(frc);
};
