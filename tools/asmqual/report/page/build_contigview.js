// The contig size viewer: the contigs of each assembly as bars, longest first, widths in
// proportion to length, with the N50 and N<x> marks of the data script and the short contigs
// lumped into one bar. Reads the global variables written by the program's data script.
function contigviewMain() {
  'use strict';
  var errors = window.pageErrors || [];
  window.onerror = function (message, source, line) {
    errors.push(message + ' (' + source + ':' + line + ')');
    report();
  };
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
  function grouped(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  }

  var width = 1100, barHeight = 26, rowGap = 44;
  var names = [];
  for (var a in contig_data) names.push(a);
  var summary = [];
  for (var i = 0; i < names.length; i++) {
    summary.push(names[i] + ': ' + grouped(assemblies_contigs[names[i]]) + ' contigs, total length ' +
                 grouped(assemblies_len[names[i]]) + ' bp, N50 ' + assemblies_n50[names[i]]);
  }
  $('#contig-summary').text(summary.join('; '));

  var svg = d3.select('#contig-chart').append('svg')
      .attr('width', width + 20).attr('height', names.length * rowGap + 30);
  var drawn = 0;
  names.forEach(function (name, row) {
    var contigs = contig_data[name];
    var total = contigs_total_len > 0 ? contigs_total_len : 1;
    var x = 0, y = 20 + row * rowGap;
    svg.append('text').attr('x', 0).attr('y', y - 4).text(name);
    contigs.forEach(function (c) {
      var w = Math.max(c.size / total * width, 0.5);
      var rect = svg.append('rect').attr('class', 'contig' + (c.contig_type ? ' ' + c.contig_type : ''))
          .attr('x', x).attr('y', y).attr('width', w).attr('height', barHeight)
          .attr('data-size', c.size);
      rect.on('click', function () {
        $('#contig-info').text(c.name + ': ' + grouped(c.size) + ' bp' + (c.marks ? ' (' + c.marks + ')' : ''));
      });
      if (c.marks) {
        svg.append('line').attr('class', 'mark').attr('x1', x + w).attr('x2', x + w)
            .attr('y1', y - 2).attr('y2', y + barHeight + 2);
        svg.append('text').attr('class', 'mark').attr('x', x + w + 2).attr('y', y + barHeight + 12).text(c.marks);
      }
      x += w;
      drawn++;
    });
  });
  svg.attr('data-contigs', String(drawn));

  function fade() {
    var t = parseInt($('#input_contig_threshold').val(), 10);
    if (isNaN(t)) t = minContigSize;
    svg.selectAll('rect.contig').classed('faded', function () {
      return parseInt(this.getAttribute('data-size'), 10) < t;
    });
  }
  $('#input_contig_threshold').val(String(minContigSize)).on('change keyup', fade);
  fade();
  document.body.setAttribute('data-built', 'yes');
  report();
}
