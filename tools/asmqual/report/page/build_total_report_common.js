// The total report table: one column per assembly, the rows of each group under its title, the
// best value of a row in bold, the rows that are not main behind the "Extended report" switch.
var asmqualReport = window.asmqualReport || {};
window.asmqualReport = asmqualReport;
(function (R) {
  'use strict';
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
  R.buildTotalReport = function (total, glossary) {
    var holder = document.getElementById('total-report');
    if (!total) {
      holder.textContent = 'No report.';
      return;
    }
    document.getElementById('report-date').textContent =
        total.date + (total.referenceName ? ', reference: ' + total.referenceName : '') +
        (total.minContig ? ', contigs of at least ' + total.minContig + ' bp' : '');
    var table = R.text('table', null, 'report-table');
    table.id = 'report-table';
    var head = document.createElement('tr');
    head.appendChild(R.text('th', 'Assembly', 'metric-name'));
    for (var a = 0; a < total.order.length; a++) {
      var th = R.text('th', total.assembliesNames[total.order[a]]);
      th.style.color = R.color(total.order[a]);
      head.appendChild(th);
    }
    table.appendChild(head);
    var rowsShown = 0;
    for (var g = 0; g < total.report.length; g++) {
      var title = total.report[g][0], rows = total.report[g][1];
      if (!rows.length) continue;
      var titleRow = R.text('tr', null, 'group-title');
      var titleCell = R.text('td', title);
      titleCell.colSpan = total.order.length + 1;
      titleRow.appendChild(titleCell);
      table.appendChild(titleRow);
      for (var r = 0; r < rows.length; r++) {
        var row = rows[r];
        var tr = R.text('tr', null, row.isMain ? 'row-main' : 'row-extra');
        tr.setAttribute('data-metric', row.metricName);
        var name = R.text('td', row.metricName, 'metric-name');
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
          var td = R.text('td', cellText(v));
          if (best !== null && numberOf(v) === best) td.className = 'best';
          tr.appendChild(td);
        }
        table.appendChild(tr);
        rowsShown++;
      }
    }
    holder.appendChild(table);
    var toggle = R.text('a', 'Extended report');
    toggle.href = '#';
    toggle.id = 'extended-toggle';
    toggle.onclick = function () {
      table.className = table.className.indexOf('show-all') >= 0 ? 'report-table' : 'report-table show-all';
      return false;
    };
    holder.appendChild(toggle);
    holder.setAttribute('data-rows', String(rowsShown));
  };
})(asmqualReport);
