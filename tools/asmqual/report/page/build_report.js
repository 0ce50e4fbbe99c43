// Builds the report page from its hidden JSON blocks: the total report table and the length
// and GC plots. A block that is absent or does not parse is left out of the page.
(function () {
  'use strict';
  // Errors of every script of the page, caught from the first one on (see the page head).
  var errors = window.pageErrors || [];
  window.onerror = function (message, source, line) {
    errors.push(message + ' (' + source + ':' + line + ')');
    showErrors();
  };
  function showErrors() {
    var box = document.getElementById('script-errors');
    if (!box) {
      box = document.createElement('div');
      box.id = 'script-errors';
      document.body.appendChild(box);
    }
    box.setAttribute('data-count', String(errors.length));
    box.textContent = errors.join('\n');
  }

  function block(id) {
    var el = document.getElementById(id);
    if (!el) return null;
    var text = el.textContent.replace(/^\s+|\s+$/g, '');
    if (text === '' || text.indexOf('{{ ') === 0) return null;
    try {
      return JSON.parse(text);
    } catch (e) {
      return null;
    }
  }

  function text(tag, content, cls) {
    var el = document.createElement(tag);
    if (content !== undefined && content !== null) el.textContent = content;
    if (cls) el.className = cls;
    return el;
  }

  // The plotting library writes series labels into its legend as markup: a label from the input
  // goes in as text.
  function legendText(name) {
    return String(name).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }

  function cellText(v) {
    if (v === null || v === undefined) return '-';
    if (Object.prototype.toString.call(v) === '[object Array]') {
      var parts = [];
      for (var i = 0; i < v.length; i++) parts.push(cellText(v[i]));
      return '[' + parts.join(', ') + ']';
    }
    return String(v);
  }

  function numberOf(v) {
    if (typeof v === 'number') return v;
    if (typeof v === 'string') {
      var n = parseFloat(v);
      return isNaN(n) ? null : n;
    }
    return null;
  }

  function buildTotalReport(total, glossary) {
    var holder = document.getElementById('total-report');
    if (!total) {
      holder.textContent = 'No report.';
      return;
    }
    document.getElementById('report-date').textContent =
        total.date + (total.referenceName ? ', reference: ' + total.referenceName : '') +
        (total.minContig ? ', contigs of at least ' + total.minContig + ' bp' : '');
    var table = text('table', null, 'report-table');
    table.id = 'report-table';
    var head = document.createElement('tr');
    head.appendChild(text('th', 'Assembly', 'metric-name'));
    for (var a = 0; a < total.order.length; a++) {
      var th = text('th', total.assembliesNames[total.order[a]]);
      th.style.color = colors[total.order[a] % colors.length];
      head.appendChild(th);
    }
    table.appendChild(head);
    var rowsShown = 0;
    for (var g = 0; g < total.report.length; g++) {
      var title = total.report[g][0], rows = total.report[g][1];
      if (!rows.length) continue;
      var titleRow = text('tr', null, 'group-title');
      var titleCell = text('td', title);
      titleCell.colSpan = total.order.length + 1;
      titleRow.appendChild(titleCell);
      table.appendChild(titleRow);
      for (var r = 0; r < rows.length; r++) {
        var row = rows[r];
        var tr = text('tr', null, row.isMain ? 'row-main' : 'row-extra');
        tr.setAttribute('data-metric', row.metricName);
        var name = text('td', row.metricName, 'metric-name');
        if (glossary && glossary[row.metricName]) name.title = glossary[row.metricName];
        tr.appendChild(name);
        var best = null;
        if (row.quality !== 'Equal' && total.order.length > 1) {
          for (var k = 0; k < row.values.length; k++) {
            var n = numberOf(row.values[k]);
            if (n === null) continue;
            if (best === null || (row.quality === 'More is better' ? n > best : n < best)) best = n;
          }
        }
        for (var c = 0; c < total.order.length; c++) {
          var v = row.values[total.order[c]];
          var td = text('td', cellText(v));
          if (best !== null && numberOf(v) === best) td.className = 'best';
          tr.appendChild(td);
        }
        table.appendChild(tr);
        rowsShown++;
      }
    }
    holder.appendChild(table);
    var toggle = text('a', 'Extended report');
    toggle.href = '#';
    toggle.id = 'extended-toggle';
    toggle.onclick = function () {
      table.className = table.className.indexOf('show-all') >= 0 ? 'report-table' : 'report-table show-all';
      return false;
    };
    holder.appendChild(toggle);
    holder.setAttribute('data-rows', String(rowsShown));
  }

  function plotFrame(id, title) {
    var frame = text('div', null, 'plot-frame');
    frame.appendChild(text('div', title, 'plot-title'));
    var area = text('div', null, 'plot-area');
    area.id = id;
    frame.appendChild(area);
    var legend = text('div', null, 'plot-legend');
    legend.id = id + '-legend';
    frame.appendChild(legend);
    document.getElementById('plots').appendChild(frame);
    return area;
  }

  function draw(id, title, series, xLabel) {
    if (!series.length) return;
    var area = plotFrame(id, title);
    $.plot($(area), series, {
      legend: { container: $('#' + id + '-legend'), noColumns: 4 },
      grid: { borderWidth: 1, hoverable: true },
      xaxis: { axisLabel: xLabel }
    });
    area.setAttribute('data-series', String(series.length));
  }

  function cumulativeSeries(lengths) {
    var out = [];
    if (!lengths) return out;
    for (var i = 0; i < lengths.filenames.length; i++) {
      var list = lengths.lists_of_lengths[i], sum = 0, points = [[0, 0]];
      for (var j = 0; j < list.length; j++) {
        sum += list[j];
        points.push([j + 1, sum]);
      }
      out.push({ label: legendText(lengths.filenames[i]), data: points, color: colors[i % colors.length], lines: { show: true } });
    }
    return out;
  }

  function coordSeries(coords) {
    var out = [];
    if (!coords) return out;
    for (var i = 0; i < coords.filenames.length; i++) {
      var points = [];
      for (var j = 0; j < coords.coord_x[i].length; j++) points.push([coords.coord_x[i][j], coords.coord_y[i][j]]);
      out.push({ label: legendText(coords.filenames[i]), data: points, color: colors[i % colors.length], lines: { show: true } });
    }
    return out;
  }

  function gcSeries(gc) {
    var out = [];
    if (!gc) return out;
    for (var i = 0; i < gc.list_of_GC_distributions.length; i++) {
      var d = gc.list_of_GC_distributions[i], points = [];
      for (var j = 0; j < d[0].length; j++) points.push([d[0][j], d[1][j]]);
      var isRef = gc.reference_index !== null && i === gc.reference_index;
      out.push({ label: isRef ? 'reference' : legendText(gc.filenames[i]), data: points,
                 color: isRef ? '#000000' : colors[i % colors.length], lines: { show: true } });
    }
    return out;
  }

  $(function () {
    var glossary = block('glossary-json');
    buildTotalReport(block('total-report-json'), glossary);
    var links = block('contigview-json');
    if (links && links.links.length) {
      var a = text('a', links.links_names[0]);
      a.href = links.links[0];
      document.getElementById('contigview-link').appendChild(a);
    }
    draw('cumulative-plot', 'Cumulative length', cumulativeSeries(block('contigs-lengths-json')), 'contig index');
    draw('nx-plot', 'Nx', coordSeries(block('coord-nx-json')), 'x');
    draw('ngx-plot', 'NGx', coordSeries(block('coord-ngx-json')), 'x');
    draw('nax-plot', 'NAx', coordSeries(block('coord-nax-json')), 'x');
    draw('ngax-plot', 'NGAx', coordSeries(block('coord-ngax-json')), 'x');
    draw('gc-plot', 'GC content', gcSeries(block('gc-json')), 'GC (%)');
    draw('frc-plot', 'Misassemblies', coordSeries(block('coord-misassemblies-json')), 'misassemblies');
    document.body.setAttribute('data-built', 'yes');
    showErrors();
  });
})();
