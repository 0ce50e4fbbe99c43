// The controls of a viewer page: the move and zoom buttons, the two coordinate boxes, the
// contig search (an autocomplete over the contig names) and the threshold box of the size
// viewer. Each control changes the view's visible range (or its marks) and asks for a redraw.
var ContigView = window.ContigView = window.ContigView || {};

// The first of the browser's scripts a page loads: errors of every later one are collected.
(function () {
  'use strict';
  if (!window.pageErrors) window.pageErrors = [];
  window.addEventListener('error', function (e) {
    window.pageErrors.push(String(e.message) + ' (' + e.filename + ':' + e.lineno + ')');
    if (window.ContigView.reportErrors && document.body) window.ContigView.reportErrors();
  });
})();

(function (CV) {
  'use strict';

  // A move shifts the range by this part of its width; a zoom halves or doubles the width.
  var MOVE_PART = 0.25, ZOOM_FACTOR = 2, MIN_WIDTH = 20;

  function isEnter(e) {
    var o = e.originalEvent || {};
    return e.key === 'Enter' || o.key === 'Enter' || e.which === 13 || e.keyCode === 13;
  }

  // view: {total, start, end, items, redraw()}; the controls keep start and end.
  CV.bindControls = function (view) {
    var $start = $('#input_coords_start'), $end = $('#input_coords_end');

    function showRange() {
      $start.val(String(view.start));
      $end.val(String(view.end));
    }
    function setRange(start, end) {
      var r = CV.clampRange(start, end, view.total, MIN_WIDTH);
      view.start = r.start;
      view.end = r.end;
      showRange();
      view.redraw();
    }
    view.setRange = setRange;

    function width() {
      return view.end - view.start + 1;
    }
    function zoom(factor) {
      var w = Math.round(width() / factor);
      if (factor > 1) w = Math.max(w, Math.min(MIN_WIDTH, view.total));
      w = Math.min(Math.max(w, 1), view.total);
      var centre = (view.start + view.end) / 2;
      var start = Math.round(centre - (w - 1) / 2);
      setRange(start, start + w - 1);
    }
    function move(direction) {
      var step = Math.max(1, Math.round(width() * MOVE_PART));
      setRange(view.start + direction * step, view.end + direction * step);
    }

    $('#zoom_in').on('click', function () { zoom(ZOOM_FACTOR); });
    $('#zoom_out').on('click', function () { zoom(1 / ZOOM_FACTOR); });
    $('#move_left').on('click', function () { move(-1); });
    $('#move_right').on('click', function () { move(1); });

    // Typed coordinates take effect on Enter; a box that does not read as a coordinate is put
    // back to the range shown.
    $start.add($end).on('keydown', function (e) {
      if (!isEnter(e)) return;
      e.preventDefault();
      var s = CV.parseCoord($start.val()), t = CV.parseCoord($end.val());
      if (isNaN(s) || isNaN(t)) {
        showRange();
        return;
      }
      setRange(s, t);
    });

    // The contig search: the range becomes the contig's blocks with a margin on each side, and
    // its blocks are marked.
    var names = CV.contigNames(view.items);
    function showContig(name) {
      var r = CV.contigRange(view.items, name);
      if (!r) return false;
      var margin = Math.max(Math.round((r.to - r.from + 1) * 0.1), 10);
      view.found = name;
      setRange(r.from - margin, r.to + margin);
      $('#contig-info').text(view.describe ? view.describe(name) : name);
      return true;
    }
    view.showContig = showContig;
    var $search = $('#live_search');
    $search.autocomplete({
      source: function (request, respond) {
        var want = request.term.toLowerCase(), out = [];
        for (var i = 0; i < names.length && out.length < 50; i++) {
          if (names[i].toLowerCase().indexOf(want) >= 0) out.push(names[i]);
        }
        respond(out);
      },
      minLength: 1,
      select: function (e, ui) {
        showContig(ui.item.value);
      }
    });
    $search.on('keydown', function (e) {
      if (!isEnter(e)) return;
      var want = $search.val();
      if (showContig(want)) {
        $search.autocomplete('close');
        return;
      }
      // The first name holding the text typed, as the list offers it.
      var lower = want.toLowerCase();
      for (var i = 0; i < names.length; i++) {
        if (lower && names[i].toLowerCase().indexOf(lower) >= 0) {
          showContig(names[i]);
          $search.autocomplete('close');
          return;
        }
      }
    });

    // The size viewer's threshold box fades the shorter contigs.
    var $threshold = $('#input_contig_threshold');
    if ($threshold.length && view.threshold !== undefined) {
      $threshold.val(String(view.threshold));
      $threshold.on('change keyup', function () {
        var t = CV.parseCoord($threshold.val());
        view.threshold = isNaN(t) ? view.minThreshold : t;
        view.redraw();
      });
    }

    showRange();
    view.redraw();
  };
})(ContigView);
