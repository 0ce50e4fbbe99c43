// Block reading: each hidden block of the page is parsed with the browser's strict JSON parser; a
// block that is absent, was never filled or does not parse counts as absent (null).
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
asmqualReport.block = function (id) {
  'use strict';
  var el = document.getElementById(id);
  if (!el) return null;
  var text = el.textContent.replace(/^\s+|\s+$/g, '');
  if (text === '' || text.indexOf('{{ ') === 0) return null;
  try {
    return JSON.parse(text);
  } catch (e) {
    return null;
  }
};
// One plot in its frame under the page's plots: its title, its area and its legend.
asmqualReport.draw = function (id, title, series, xLabel) {
  'use strict';
  var R = asmqualReport;
  if (!series.length) return;
  var frame = R.text('div', null, 'plot-frame');
  frame.appendChild(R.text('div', title, 'plot-title'));
  var area = R.text('div', null, 'plot-area');
  area.id = id;
  frame.appendChild(area);
  var legend = R.text('div', null, 'plot-legend');
  legend.id = id + '-legend';
  frame.appendChild(legend);
  document.getElementById('plots').appendChild(frame);
  $.plot($(area), series, {
    legend: { container: $('#' + id + '-legend'), noColumns: 4 },
    grid: { borderWidth: 1, hoverable: true },
    xaxis: { axisLabel: xLabel }
  });
  area.setAttribute('data-series', String(series.length));
};
