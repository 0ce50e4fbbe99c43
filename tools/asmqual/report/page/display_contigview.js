// The alignment viewer: each aligned block of a contig drawn where it lies on the reference
// sequence, blocks that overlap put on separate lanes. Reads the global variables written by the
// program's data script (chromosomes_len, contig_data, ref_labels).
(function () {
  'use strict';
  var errors = window.pageErrors || [];
  function report() {
    var box = document.getElementById('script-errors');
    if (!box) {
      box = document.createElement('div');
      box.id = 'script-errors';
      document.body.appendChild(box);
    }
    box.setAttribute('data-count', String(errors.length));
    box.textContent = errors.join('\n');
  }
  window.onerror = function (message, source, line) {
    errors.push(message + ' (' + source + ':' + line + ')');
    report();
  };
  report();
  if (typeof chromosomes_len === 'undefined' || typeof contig_data === 'undefined') return;
  function grouped(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  var width = 1200, margin = 40, laneHeight = 14, laneGap = 4;
  var chart = d3.select('#alignment-chart');
  var drawn = 0;
  for (var ref in chromosomes_len) {
    var refLen = Math.max(chromosomes_len[ref], 1);
    var x = d3.scale.linear().domain([0, refLen]).range([margin, width - margin]);
    var perAssembly = contig_data[ref] || {};
    for (var label in perAssembly) {
      var blocks = perAssembly[label].slice().sort(function (a, b) { return a.corr_start - b.corr_start; });
      // Greedy lanes: a block goes on the first lane whose last block ends before it starts.
      var laneEnds = [];
      for (var i = 0; i < blocks.length; i++) {
        var lane = 0;
        while (lane < laneEnds.length && laneEnds[lane] >= blocks[i].corr_start) lane++;
        laneEnds[lane] = blocks[i].corr_end;
        blocks[i].lane = lane;
      }
      var height = 40 + Math.max(laneEnds.length, 1) * (laneHeight + laneGap);
      var svg = chart.append('svg').attr('width', width).attr('height', height)
        .attr('class', 'alignment-track').attr('data-assembly', label);
      svg.append('line').attr('x1', x(0)).attr('x2', x(refLen)).attr('y1', 20).attr('y2', 20)
        .attr('stroke', '#333');
      var ticks = x.ticks(10);
      svg.selectAll('text.tick').data(ticks).enter().append('text').attr('class', 'tick')
        .attr('x', function (d) { return x(d); }).attr('y', 14).attr('text-anchor', 'middle')
        .attr('font-size', '10px').text(function (d) { return grouped(d); });
      svg.selectAll('rect.block').data(blocks).enter().append('rect').attr('class', 'block')
        .attr('x', function (d) { return x(d.corr_start - 1); })
        .attr('width', function (d) { return Math.max(x(d.corr_end) - x(d.corr_start - 1), 1); })
        .attr('y', function (d) { return 30 + d.lane * (laneHeight + laneGap); })
        .attr('height', laneHeight)
        .attr('fill', function (d, k) { return k % 2 ? '#4a90c2' : '#2c6e9e'; })
        .append('title').text(function (d) {
          return d.name + ': ' + grouped(d.start) + '-' + grouped(d.end) + ' on the contig, ' +
            grouped(d.corr_start) + '-' + grouped(d.corr_end) + ' on the reference';
        });
      drawn += blocks.length;
      d3.select('#alignment-summary').append('p').text(label + ': ' + blocks.length +
        ' aligned blocks on ' + (typeof ref_labels !== 'undefined' && ref_labels[ref] ? ref_labels[ref] : ref) +
        ' (' + grouped(chromosomes_len[ref]) + ' bp)');
    }
  }
  chart.attr('data-alignments', String(drawn));
  var search = document.getElementById('live_search');
  if (search) {
    search.onkeyup = function () {
      var want = search.value;
      d3.selectAll('rect.block').attr('stroke', function (d) {
        return want && d.name.indexOf(want) >= 0 ? '#d62728' : null;
      });
    };
  }
  document.body.setAttribute('data-built', 'yes');
  report();
})();
