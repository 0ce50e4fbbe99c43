// Builds the report page's plots from its hidden JSON blocks; the total report table is built by
// its own script. A block that is absent or does not parse is left out of the page, and so is a
// plot whose script the page does not load (the GC plot's, without GC content).
(function () {
  'use strict';
  var R = asmqualReport;
  window.onerror = function (message, source, line) {
    R.errors.push(message + ' (' + source + ':' + line + ')');
    R.showErrors();
  };
  $(function () {
    var links = R.block('contigview-json');
    if (links && links.links.length) {
      var a = R.text('a', links.links_names[0]);
      a.href = links.links[0];
      document.getElementById('contigview-link').appendChild(a);
    }
    R.draw('cumulative-plot', 'Cumulative length', R.cumulativeSeries(R.block('contigs-lengths-json')),
           'contig index');
    R.draw('nx-plot', 'Nx', R.coordSeries(R.block('coord-nx-json')), 'x');
    R.draw('ngx-plot', 'NGx', R.coordSeries(R.block('coord-ngx-json')), 'x');
    R.draw('nax-plot', 'NAx', R.coordSeries(R.block('coord-nax-json')), 'x');
    R.draw('ngax-plot', 'NGAx', R.coordSeries(R.block('coord-ngax-json')), 'x');
    if (R.gcSeries) R.draw('gc-plot', 'GC content', R.gcSeries(R.block('gc-json')), 'GC (%)');
    R.draw('frc-plot', 'Misassemblies', R.frcSeries(R.block('coord-misassemblies-json')), 'misassemblies');
    document.body.setAttribute('data-built', 'yes');
    R.showErrors();
  });
})();
