// The viewer of a page, built from its data script: the alignment viewer when the script names
// reference sequences (chromosomes_len), else the contig size viewer of each assembly
// (contig_data by label, contigs_total_len). Then the controls are bound and the view drawn.
var ContigView = window.ContigView = window.ContigView || {};

(function (CV) {
  'use strict';

  function alignmentView() {
    var refs = [];
    for (var r in chromosomes_len) refs.push(r);
    var ref = refs[0], perAssembly = contig_data[ref] || {}, tracks = [], items = [], longest = 0;
    for (var label in perAssembly) {
      var track = { label: label, items: [] };
      perAssembly[label].forEach(function (row) {
        var item = {
          name: row.name, from: Math.max(row.corr_start, 1), to: Math.max(row.corr_end, 1),
          start: row.start, end: row.end, misassembled: !!row.misassemblies
        };
        longest = Math.max(longest, item.to);
        track.items.push(item);
        items.push(item);
      });
      track.lanes = CV.assignLanes(track.items);
      tracks.push(track);
    }
    var total = Math.max(chromosomes_len[ref] || 0, longest, 1);
    var name = typeof ref_labels !== 'undefined' && ref_labels[ref] ? ref_labels[ref] : ref;
    var view = { kind: 'alignment', total: total, start: 1, end: total, tracks: tracks, items: items };
    view.redraw = function () { CV.drawAlignments(view); };
    view.describe = function (contig) {
      var blocks = items.filter(function (d) { return d.name === contig; });
      return contig + ': ' + blocks.length + ' aligned block' + (blocks.length === 1 ? '' : 's') + ' on ' + name +
        blocks.map(function (d) {
          return ', ' + CV.grouped(d.from) + '-' + CV.grouped(d.to);
        }).join('') + (blocks.some(function (d) { return d.misassembled; }) ? '; misassembled' : '');
    };
    tracks.forEach(function (t) {
      var mis = t.items.filter(function (d) { return d.misassembled; }).length;
      d3.select('#view-summary').append('p').text(t.label + ': ' + t.items.length + ' aligned blocks on ' + name +
        ' (' + CV.grouped(total) + ' bp)' + (mis ? ', ' + mis + ' of them in misassembled contigs' : ''));
    });
    return view;
  }

  function sizeView() {
    var rows = [], items = [], total = 1, summary = [];
    for (var label in contig_data) {
      var at = 0, row = { label: label, items: [] };
      contig_data[label].forEach(function (c) {
        var size = Math.max(c.size, 0);
        var item = {
          name: c.name, size: size, from: at + 1, to: at + Math.max(size, 1), marks: c.marks || '',
          hidden: c.contig_type === 'short_contigs'
        };
        at = item.to;
        row.items.push(item);
        items.push(item);
      });
      total = Math.max(total, at);
      rows.push(row);
      summary.push(label + ': ' + CV.grouped(assemblies_contigs[label], ' ') + ' contigs, total length ' +
        CV.grouped(assemblies_len[label], ' ') + ' bp, N50 ' + assemblies_n50[label]);
    }
    $('#view-summary').text(summary.join('; '));
    var view = {
      kind: 'size', total: total, start: 1, end: total, rows: rows, items: items,
      threshold: minContigSize, minThreshold: minContigSize
    };
    view.redraw = function () { CV.drawSizes(view); };
    view.describe = function (contig) {
      var c = items.filter(function (d) { return d.name === contig; })[0];
      return c ? c.name + ': ' + CV.grouped(c.size, ' ') + ' bp' + (c.marks ? ' (' + c.marks + ')' : '') : contig;
    };
    return view;
  }

  function build() {
    var view = null;
    if (typeof chromosomes_len !== 'undefined' && typeof contig_data !== 'undefined') {
      view = alignmentView();
    } else if (typeof contig_data !== 'undefined' && typeof contigs_total_len !== 'undefined') {
      view = sizeView();
    }
    if (view) {
      CV.bindControls(view);
      CV.view = view;
    } else {
      $('#view-summary').text('This page holds no contigs to show.');
    }
    document.body.setAttribute('data-built', 'yes');
    CV.reportErrors();
  }

  try {
    build();
  } catch (e) {
    CV.errors().push(String(e && e.stack ? e.stack : e));
    CV.reportErrors();
  }
})(ContigView);
