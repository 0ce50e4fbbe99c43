// Drawing of a viewer's visible range: the alignment viewer's aligned blocks on the reference
// sequence (misassembled ones marked, a searched contig outlined) over a ruler, and the size
// viewer's contigs as bars laid end to end, longest first, with their N50 and N<x> marks.
// The chart carries the range it shows (data-start, data-end) and what it drew.
var ContigView = window.ContigView = window.ContigView || {};

(function (CV) {
  'use strict';

  var WIDTH = 1200, MARGIN = 40;

  function scaleOf(view) {
    return d3.scale.linear().domain([view.start - 1, view.end]).range([MARGIN, WIDTH - MARGIN]);
  }
  function visible(view, item) {
    return item.to >= view.start && item.from <= view.end;
  }
  // The item's drawn span, cut to the visible range.
  function span(view, x, item) {
    var left = x(Math.max(item.from, view.start) - 1), right = x(Math.min(item.to, view.end));
    return { x: left, width: Math.max(right - left, 1) };
  }
  function ruler(svg, view, x, y) {
    svg.append('line').attr('class', 'ruler').attr('x1', x(view.start - 1)).attr('x2', x(view.end))
      .attr('y1', y).attr('y2', y);
    var ticks = x.ticks(10).filter(function (d) { return d >= view.start - 1 && d <= view.end; });
    svg.selectAll('text.tick').data(ticks).enter().append('text').attr('class', 'tick')
      .attr('x', function (d) { return x(d); }).attr('y', y - 6).attr('text-anchor', 'middle')
      .text(function (d) { return CV.grouped(Math.max(d, 1)); });
  }
  function chart(view) {
    var c = d3.select('#view-chart');
    c.selectAll('svg').remove();
    c.attr('data-start', String(view.start)).attr('data-end', String(view.end));
    return c;
  }

  // view.tracks: [{label, items: [{name, from, to, start, end, misassembled, lane}], lanes}]
  CV.drawAlignments = function (view) {
    var c = chart(view), x = scaleOf(view), laneHeight = 14, laneGap = 4, shown = 0, all = 0;
    view.tracks.forEach(function (track) {
      var height = 44 + track.lanes * (laneHeight + laneGap);
      var svg = c.append('svg').attr('width', WIDTH).attr('height', height)
        .attr('class', 'alignment-track').attr('data-assembly', track.label);
      ruler(svg, view, x, 20);
      var items = track.items.filter(function (d) { return visible(view, d); });
      svg.selectAll('rect.block').data(items).enter().append('rect')
        .attr('class', function (d) {
          return 'block' + (d.misassembled ? ' misassembled' : '') + (view.found === d.name ? ' found' : '');
        })
        .attr('data-name', function (d) { return d.name; })
        .attr('data-from', function (d) { return d.from; })
        .attr('data-to', function (d) { return d.to; })
        .attr('x', function (d) { return span(view, x, d).x; })
        .attr('width', function (d) { return span(view, x, d).width; })
        .attr('y', function (d) { return 30 + d.lane * (laneHeight + laneGap); })
        .attr('height', laneHeight)
        .on('click', function (d) { $('#contig-info').text(view.describe(d.name)); })
        .append('title').text(function (d) {
          return d.name + ': ' + CV.grouped(d.start) + '-' + CV.grouped(d.end) + ' on the contig, ' +
            CV.grouped(d.from) + '-' + CV.grouped(d.to) + ' on the reference' +
            (d.misassembled ? ' (misassembled contig)' : '');
        });
      shown += items.length;
      all += track.items.length;
    });
    c.attr('data-alignments', String(all)).attr('data-visible', String(shown));
  };

  // view.rows: [{label, items: [{name, from, to, size, marks, hidden}]}]; view.threshold fades
  // the contigs shorter than it.
  CV.drawSizes = function (view) {
    var c = chart(view), x = scaleOf(view), barHeight = 26, rowHeight = 64, shown = 0, all = 0;
    var svg = c.append('svg').attr('width', WIDTH).attr('height', view.rows.length * rowHeight + 30);
    ruler(svg, view, x, 18);
    view.rows.forEach(function (row, r) {
      var y = 44 + r * rowHeight;
      svg.append('text').attr('class', 'row-label').attr('x', 0).attr('y', y - 6).text(row.label);
      var items = row.items.filter(function (d) { return visible(view, d); });
      var g = svg.append('g').attr('data-assembly', row.label);
      items.forEach(function (d) {
        var s = span(view, x, d);
        var rect = g.append('rect')
          .attr('class', 'contig' + (d.hidden ? ' short_contigs' : '') +
            (d.size < view.threshold ? ' faded' : '') + (view.found === d.name ? ' found' : ''))
          .attr('x', s.x).attr('y', y).attr('width', s.width).attr('height', barHeight)
          .attr('data-name', d.name).attr('data-size', d.size)
          .attr('data-from', d.from).attr('data-to', d.to);
        rect.on('click', function () { $('#contig-info').text(view.describe(d.name)); });
        rect.append('title').text(d.name + ': ' + CV.grouped(d.size, ' ') + ' bp');
        if (d.marks && d.to <= view.end) {
          var at = x(d.to);
          g.append('line').attr('class', 'mark').attr('x1', at).attr('x2', at)
            .attr('y1', y - 2).attr('y2', y + barHeight + 2);
          g.append('text').attr('class', 'mark').attr('x', at + 2).attr('y', y + barHeight + 12).text(d.marks);
        }
      });
      shown += items.length;
      all += row.items.length;
    });
    svg.attr('data-contigs', String(all));
    c.attr('data-visible', String(shown));
  };
})(ContigView);
