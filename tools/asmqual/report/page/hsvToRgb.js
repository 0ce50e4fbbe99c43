// HSV to RGB conversion (h, s and v from 0 to 1) into a CSS colour text, for series beyond the
// page's fixed colours.
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
asmqualReport.hsvToRgb = function (h, s, v) {
  'use strict';
  var i = Math.floor(h * 6), f = h * 6 - i, p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  var rgb = [[v, t, p], [q, v, p], [p, v, t], [p, q, v], [t, p, v], [v, p, q]][((i % 6) + 6) % 6];
  function hex(x) {
    var n = Math.round(x * 255).toString(16);
    return n.length < 2 ? '0' + n : n;
  }
  return '#' + hex(rgb[0]) + hex(rgb[1]) + hex(rgb[2]);
};
