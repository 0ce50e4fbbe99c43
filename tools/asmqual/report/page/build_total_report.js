// Builds the total report table from its block, with the glossary's descriptions on the names.
$(function () {
  'use strict';
  var R = asmqualReport;
  R.buildTotalReport(R.block('total-report-json'), R.block('glossary-json'));
});
