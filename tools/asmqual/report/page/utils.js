// Shared helpers of the report page's scripts: element building, cell texts and numbers, and the
// page's script-error box. The scripts load in the skeleton's order; these run when called.
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
(function (R) {
  'use strict';
  // Errors of every script of the page, caught from the first one on (see the page head).
  R.errors = window.pageErrors || [];
  R.showErrors = function () {
    var box = document.getElementById('script-errors');
    if (!box) {
      box = document.createElement('div');
      box.id = 'script-errors';
      document.body.appendChild(box);
    }
    box.setAttribute('data-count', String(R.errors.length));
    box.textContent = R.errors.join('\n');
  };
  R.text = function (tag, content, cls) {
    var el = document.createElement(tag);
    if (content !== undefined && content !== null) el.textContent = content;
    if (cls) el.className = cls;
    return el;
  };
  // The plotting library writes series labels into its legend as markup: a label from the input
  // goes in as text.
  R.legendText = function (name) {
    return String(name).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  };
  R.color = function (i) { return colors[i % colors.length]; };
})(asmqualReport);
