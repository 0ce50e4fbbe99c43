// Helpers the contig browser's scripts share: number texts, coordinates typed by a user, the
// visible range kept inside the sequence, the blocks of one contig, and the error box the pages
// (and their tests) read.
var ContigView = window.ContigView = window.ContigView || {};

(function (CV) {
  'use strict';

  // Digits grouped by three, with the given separator.
  CV.grouped = function (n, sep) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, sep === undefined ? ',' : sep);
  };

  // A coordinate as a user types it: digits, with spaces, commas or a trailing "bp" allowed.
  // Anything else gives NaN.
  CV.parseCoord = function (text) {
    var t = String(text).replace(/bp$/i, '').replace(/[\s,]/g, '');
    if (!/^\d+$/.test(t)) return NaN;
    return parseInt(t, 10);
  };

  // The range [start, end] (1-based, both ends shown) moved and cut so that it lies inside
  // [1, total] and is at least minWidth wide (or the whole sequence when that is shorter).
  CV.clampRange = function (start, end, total, minWidth) {
    total = Math.max(1, Math.round(total));
    start = Math.round(start);
    end = Math.round(end);
    if (end < start) {
      var t = start;
      start = end;
      end = t;
    }
    var width = Math.min(total, Math.max(end - start + 1, Math.min(minWidth, total)));
    if (start < 1) start = 1;
    end = start + width - 1;
    if (end > total) {
      end = total;
      start = total - width + 1;
    }
    return { start: start, end: end };
  };

  // The reference range covered by the blocks of one contig: {from, to}, or null.
  CV.contigRange = function (items, name) {
    var from = Infinity, to = -Infinity;
    for (var i = 0; i < items.length; i++) {
      if (items[i].name !== name) continue;
      from = Math.min(from, items[i].from);
      to = Math.max(to, items[i].to);
    }
    return from <= to ? { from: from, to: to } : null;
  };

  // The distinct contig names of the items, in name order, for the search box.
  CV.contigNames = function (items) {
    var seen = {}, names = [];
    for (var i = 0; i < items.length; i++) {
      if (items[i].hidden || seen.hasOwnProperty(items[i].name)) continue;
      seen[items[i].name] = true;
      names.push(items[i].name);
    }
    names.sort();
    return names;
  };

  // Greedy lanes: an item goes on the first lane whose last item ends before it starts.
  CV.assignLanes = function (items) {
    var sorted = items.slice().sort(function (a, b) { return a.from - b.from || a.to - b.to; });
    var ends = [];
    for (var i = 0; i < sorted.length; i++) {
      var lane = 0;
      while (lane < ends.length && ends[lane] >= sorted[i].from) lane++;
      ends[lane] = sorted[i].to;
      sorted[i].lane = lane;
    }
    return Math.max(ends.length, 1);
  };

  CV.errors = function () {
    if (!window.pageErrors) window.pageErrors = [];
    return window.pageErrors;
  };

  // The page's script errors, counted in the attribute data-count of the element script-errors.
  CV.reportErrors = function () {
    var box = document.getElementById('script-errors');
    if (!box) {
      box = document.createElement('div');
      box.id = 'script-errors';
      document.body.appendChild(box);
    }
    var errors = CV.errors();
    box.setAttribute('data-count', String(errors.length));
    box.textContent = errors.join('\n');
  };
})(ContigView);
