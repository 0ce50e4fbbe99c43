/*
 * Holds the annotation browser as one self-contained HTML text, with its styles, markup and
 * script, and hands it out through a single accessor. The page data goes in at `__DATA__`; the
 * script parses it once and numbers the features by position. From then on everything works from
 * one `state` object: contig, window, table page, filtered rows and selection. Controls change
 * that state and then call drawMap, drawTable or both, which rebuild their part of the page from
 * it. The script ends by drawing both for the first contig.
 */
#include "reports/annotation_template.hpp"

namespace orvan::engine {
namespace {

// Everything between the delimiters is page text, so a C++ comment placed inside would be sent to
// the browser. The marker needs JSON in which "</script" does not occur, as that would close the
// element early. The script relies on the key names built by render_annotation_page and on the ids
// in the markup. Positions are 1-based and inclusive: in the window 1 to 100, base 1 starts at x =
// 60 and base 100 ends at 960. Halving that window on a contig of 10000 bases gives 26 to 75, and
// moveTo goes no narrower than 50 unless the contig is shorter.
constexpr std::string_view kTemplate = R"ORVANPAGE(<!DOCTYPE html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ORVAN · Annotations Annotwell</title>
<style>
:root{--bg:#f6f8fc;--text:#142d4d;--muted:#61758d;--line:#e3eaf3;--accent:#8562d3;--primary:#235ee8;--error:#a33619}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--text);font:14px/1.5 system-ui,-apple-system,"Segoe UI",sans-serif}
main{max-width:1300px;margin:0 auto;padding:24px}
.eyebrow{color:var(--accent);font-weight:700;letter-spacing:.08em;font-size:12px;margin:0}
h1{margin:4px 0 8px;font-size:26px}
h2{margin:0 0 8px;font-size:18px}
.muted,#source,footer{color:var(--muted)}
.notice{border-left:3px solid var(--accent);padding:6px 10px;background:#fff;border-radius:6px}
.card{background:#fff;border:1px solid var(--line);border-radius:12px;padding:18px;margin:16px 0}
.figures{display:flex;gap:32px;flex-wrap:wrap}
.figure strong{display:block;font-size:28px}
#counts{display:grid;gap:6px;margin-top:12px}
#counts button{display:grid;grid-template-columns:140px 1fr 80px;align-items:center;gap:10px;background:none;border:1px solid var(--line);border-radius:8px;padding:6px 10px;cursor:pointer;color:var(--text);text-align:left}
.bar{height:10px;border-radius:5px;background:var(--line);overflow:hidden}
.bar span{display:block;height:100%}
.toolbar{display:flex;flex-wrap:wrap;gap:10px;align-items:end;margin:12px 0}
label{display:flex;flex-direction:column;font-size:12px;color:var(--muted);gap:3px}
input,select{font:inherit;padding:6px 8px;border:1px solid var(--line);border-radius:6px;color:var(--text)}
button{font:inherit;border-radius:6px;padding:6px 12px;border:1px solid var(--line);background:#fff;color:var(--text);cursor:pointer}
button.primary{background:var(--primary);border-color:var(--primary);color:#fff}
button:disabled{opacity:.5;cursor:default}
.error{color:var(--error);font-weight:600}
.scroll{overflow-x:auto}
#overview,#genome-map{display:block;min-width:700px;width:100%}
#overview{height:55px;cursor:pointer}
#legend{display:flex;flex-wrap:wrap;gap:12px;margin:8px 0}
.dot{display:inline-block;width:10px;height:10px;border-radius:50%;margin-right:4px}
#annotation-detail{border:1px solid var(--line);border-radius:10px;padding:12px;margin:10px 0}
#annotation-detail dl{display:grid;grid-template-columns:120px 1fr;gap:4px 12px;margin:0}
#annotation-detail dt{color:var(--muted)}
table{border-collapse:collapse;width:100%;min-width:780px}
th,td{text-align:left;padding:6px 8px;border-bottom:1px solid var(--line);vertical-align:top}
th{color:var(--muted);font-weight:600}
.pager{display:flex;gap:10px;align-items:center;margin-top:10px}
.feature{cursor:pointer}
.feature:focus{outline:none;stroke:#142d4d;stroke-width:2}
@media (max-width:700px){main{padding:12px}#counts button{grid-template-columns:90px 1fr 60px}.figures{gap:16px}}
</style>
</head>
<body>
<main>
<p class="eyebrow">ORVAN ARG VIVADURIR · ANNOTATIONS</p>
<h1>Explorer le génome annoté</h1>
<p id="source"></p>
<p class="notice">Visualisation ORVAN du fichier Annotwell GFF. Les catégories décrivent des annotations ; elles ne constituent pas une interprétation de résistance.</p>

<section class="card">
<div class="figures">
<div class="figure"><strong id="total">0</strong><span>annotations dans le GFF</span></div>
<div class="figure"><strong id="contigs">0</strong><span>contigs répertoriés</span></div>
</div>
<div id="counts" role="group" aria-label="Répartition des annotations par type"></div>
</section>

<section class="card" id="map-card">
<h2>Carte des annotations</h2>
<p class="muted">Choisissez un contig, puis zoomez sur une région. Cliquez sur une flèche pour consulter l’annotation.</p>
<div class="toolbar">
<label>Contig<select id="contig"></select></label>
<label>Début (pb)<input id="start" type="number" min="1" step="1"></label>
<label>Fin (pb)<input id="end" type="number" min="1" step="1"></label>
<button id="apply" class="primary" type="button">Afficher la région</button>
<button id="zoom-in" type="button">Zoom +</button>
<button id="zoom-out" type="button">Zoom −</button>
<button id="full" type="button">Contig entier</button>
</div>
<p id="range-error" class="error" role="alert" hidden></p>
<p class="muted">Vue du contig entier · cliquez pour déplacer la fenêtre</p>
<div class="scroll">
<svg id="overview" viewBox="0 0 1000 55" role="img" aria-label="Position de la région dans le contig" xmlns="http://www.w3.org/2000/svg"></svg>
<svg id="genome-map" viewBox="0 0 1000 255" role="img" aria-label="Carte des annotations par brin" xmlns="http://www.w3.org/2000/svg"></svg>
</div>
<div id="legend"></div>
<p id="range-info" class="muted"></p>
<div id="annotation-detail" hidden></div>
<button id="save-svg" type="button">Exporter la carte SVG</button>
</section>

<section class="card">
<h2>Rechercher une annotation</h2>
<div class="toolbar">
<label>Gène, produit ou identifiant<input id="search" type="search" placeholder="Ex. gyrA, ribosomal, ARG_00001…"></label>
<label>Type<select id="type"><option value="">Tous les types</option></select></label>
<label style="flex-direction:row;align-items:center"><input id="all-contigs" type="checkbox"> Tous les contigs</label>
<button id="save-table" type="button">Exporter les lignes filtrées (TSV)</button>
</div>
<p id="filter-count" class="muted"></p>
<div class="scroll">
<table>
<thead><tr><th>Identifiant</th><th>Type</th><th>Gène / produit</th><th>Contig</th><th>Position · brin</th><th></th></tr></thead>
<tbody id="rows"></tbody>
</table>
</div>
<div class="pager"><button id="previous" type="button">Précédent</button><span id="page"></span><button id="next" type="button">Suivant</button></div>
</section>

<footer>
<p id="coordinates"></p>
<p>Les longueurs sans séquence ni directive GFF sont indiquées comme des minima déduits des annotations. Les séquences de plusieurs contigs ne sont pas concaténées.</p>
<p id="hash"></p>
</footer>
</main>
<script id="annotation-data" type="application/json">__DATA__</script>
<script>
(function () {
  'use strict';
  var SVG = 'http://www.w3.org/2000/svg';
  var COLOURS = {CDS: '#235ee8', rRNA: '#ed7b29', tRNA: '#8562d3', tmRNA: '#258578', repeat_region: '#d25887'};
  var data = JSON.parse(document.getElementById('annotation-data').textContent);
  var features = data.features.map(function (f, i) { var c = Object.assign({}, f); c.index = i; return c; });
  var contigs = data.contigs;
  var byId = function (id) { return document.getElementById(id); };
  var number = new Intl.NumberFormat('fr-FR');
  var fmt = function (n) { return number.format(n); };
  var esc = function (v) {
    return String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  };
  var colour = function (kind) { return Object.prototype.hasOwnProperty.call(COLOURS, kind) ? COLOURS[kind] : '#8296ad'; };
  var roundHalfUp = function (x) { return Math.floor(x + 0.5); };
  var state = {contig: contigs.length ? contigs[0] : null, start: 1, end: 1, page: 0, filtered: [], selected: null};
  if (state.contig) state.end = Math.min(state.contig.length, 50000);

  byId('source').textContent = 'Source : ' + data.source;
  byId('hash').textContent = 'SHA-256 du GFF : ' + data.sha256;
  byId('coordinates').textContent = data.coordinate_system;
  byId('total').textContent = fmt(features.length);
  byId('contigs').textContent = fmt(contigs.length);

  var types = Object.keys(data.counts).map(function (k, i) { return {kind: k, count: data.counts[k], order: i}; });
  types.sort(function (a, b) { return b.count - a.count || a.order - b.order; });
  var max = Math.max(1, types.reduce(function (m, t) { return Math.max(m, t.count); }, 0));
  var counts = byId('counts');
  if (!types.length) {
    counts.textContent = 'Aucune annotation.';
  } else {
    counts.innerHTML = types.map(function (t) {
      return '<button type="button" data-kind="' + esc(t.kind) + '" aria-label="Filtrer ' + esc(t.kind) + ' : ' + esc(t.count) + ' annotations">' +
        '<span>' + esc(t.kind) + '</span><span class="bar"><span style="width:' + (100 * t.count / max) + '%;background:' + colour(t.kind) + '"></span></span>' +
        '<span>' + esc(fmt(t.count)) + '</span></button>';
    }).join('');
  }
  byId('type').insertAdjacentHTML('beforeend', types.map(function (t) {
    return '<option value="' + esc(t.kind) + '">' + esc(t.kind) + '</option>';
  }).join(''));
  byId('legend').innerHTML = types.map(function (t) {
    return '<span><span class="dot" style="background:' + colour(t.kind) + '"></span>' + esc(t.kind) + '</span>';
  }).join('');
  byId('contig').innerHTML = contigs.map(function (c, i) {
    return '<option value="' + i + '">' + esc(c.id) + ' · ' + esc(c.length) + ' pb</option>';
  }).join('');

  function svgElement(name, attributes, text) {
    var el = document.createElementNS(SVG, name);
    Object.keys(attributes).forEach(function (k) { el.setAttribute(k, attributes[k]); });
    if (text !== undefined) el.textContent = text;
    return el;
  }
  function contigFeatures() {
    var id = state.contig ? state.contig.id : null;
    return features.filter(function (f) { return f.contig === id; });
  }
  function laneY(strand) { return strand === '+' ? 68 : strand === '-' ? 126 : 184; }

  function drawMap() {
    var c = state.contig;
    var map = byId('genome-map');
    var overview = byId('overview');
    map.textContent = '';
    overview.textContent = '';
    if (!c) return;
    byId('start').value = state.start;
    byId('end').value = state.end;
    byId('start').max = c.length;
    byId('end').max = c.length;
    byId('range-error').hidden = true;
    var ws = state.start, we = state.end;
    var x = function (v) { return 60 + 900 * (v - ws) / (we - ws + 1); };
    for (var i = 0; i <= 4; i++) {
      var pos = roundHalfUp(ws + (we - ws) * i / 4);
      var gx = x(pos);
      map.appendChild(svgElement('line', {x1: gx, x2: gx, y1: 30, y2: 215, stroke: '#e3eaf3'}));
      map.appendChild(svgElement('text', {x: gx, y: 20, 'text-anchor': 'middle', 'font-size': 11, fill: '#61758d'}, fmt(pos)));
    }
    [['+', 68], ['−', 126], ['?', 184]].forEach(function (lane) {
      map.appendChild(svgElement('line', {x1: 60, x2: 960, y1: lane[1], y2: lane[1], stroke: '#e3eaf3'}));
      map.appendChild(svgElement('text', {x: 12, y: lane[1] + 4, 'font-size': 14, fill: '#61758d'}, lane[0]));
    });
    var mine = contigFeatures();
    var visible = mine.filter(function (f) { return f.end >= ws && f.start <= we; });
    visible.forEach(function (f) {
      var y = laneY(f.strand);
      var left = x(Math.max(ws, f.start));
      var right = x(Math.min(we + 1, f.end + 1));
      var tip = Math.min(7, (right - left) / 2);
      var a = Math.max(left + 1, right);
      var points;
      if (f.strand === '+') {
        points = [[left, y - 10], [a - tip, y - 10], [a, y], [a - tip, y + 10], [left, y + 10]];
      } else if (f.strand === '-') {
        points = [[a, y - 10], [left + tip, y - 10], [left, y], [left + tip, y + 10], [a, y + 10]];
      } else {
        points = [[left, y - 10], [a, y - 10], [a, y + 10], [left, y + 10]];
      }
      var selected = state.selected === f.index;
      var shape = svgElement('polygon', {
        points: points.map(function (p) { return p[0] + ',' + p[1]; }).join(' '),
        fill: colour(f.kind), stroke: selected ? '#142d4d' : '#ffffff', 'stroke-width': selected ? 2 : 0.5,
        tabindex: 0, role: 'button', 'class': 'feature', 'data-index': f.index,
        'aria-label': (f.gene || f.id || f.kind) + ' ' + f.start + '–' + f.end
      });
      shape.appendChild(svgElement('title', {}, [f.id, f.gene || f.kind, f.product, f.start + '–' + f.end].join(' · ')));
      map.appendChild(shape);
      if (right - left > 65) {
        map.appendChild(svgElement('text', {x: (left + right) / 2, y: y + 27, 'text-anchor': 'middle', 'font-size': 11, fill: '#142d4d'}, f.gene || f.id));
      }
    });
    var len = c.length;
    overview.appendChild(svgElement('rect', {x: 60, y: 10, width: 900, height: 25, fill: '#edf2fa'}));
    mine.forEach(function (f) {
      overview.appendChild(svgElement('rect', {
        x: 60 + 900 * (f.start - 1) / len, y: f.strand === '-' ? 24 : 13,
        width: Math.max(0.4, 900 * (f.end - f.start + 1) / len), height: 8, fill: colour(f.kind)
      }));
    });
    overview.appendChild(svgElement('rect', {
      x: 60 + 900 * (ws - 1) / len, y: 5, width: Math.max(1, 900 * (we - ws + 1) / len), height: 35,
      fill: 'rgba(133,98,211,0.12)', stroke: '#142d4d', 'stroke-width': 2
    }));
    byId('range-info').textContent = fmt(visible.length) + ' annotations dans la région ' + fmt(ws) + '–' + fmt(we) +
      ' pb · Longueur : ' + fmt(len) + ' pb (' + c.length_source + '). Les annotations qui se chevauchent peuvent se superposer ; le tableau conserve toutes les lignes.';
  }

  function moveTo(centre, width) {
    var len = state.contig.length;
    var w = Math.min(Math.max(roundHalfUp(width), 50), len);
    var start = roundHalfUp(centre - w / 2);
    start = Math.max(Math.min(start, len - w + 1), 1);
    state.start = start;
    state.end = Math.min(len, start + w - 1);
    drawMap();
  }
  function centre() { return (state.start + state.end) / 2; }
  function width() { return state.end - state.start + 1; }

  function showDetail(f) {
    var rows = [
      ['Produit', f.product || 'Non renseigné'], ['Identifiant', f.id || 'Non renseigné'], ['Type', f.kind],
      ['Contig', f.contig], ['Position', f.start + '–' + f.end + ' pb · brin ' + f.strand],
      ['Longueur', (f.end - f.start + 1) + ' pb'], ['Source', data.source + ' · ligne ' + f.line]
    ];
    var card = byId('annotation-detail');
    card.innerHTML = '<h3>' + esc(f.gene || f.id || f.kind) + '</h3><dl>' + rows.map(function (r) {
      return '<dt>' + esc(r[0]) + '</dt><dd>' + esc(r[1]) + '</dd>';
    }).join('') + '</dl>';
    card.hidden = false;
  }
  function select(index) {
    state.selected = index;
    showDetail(features[index]);
    drawMap();
  }

  function filterFeatures() {
    var all = byId('all-contigs').checked;
    var kind = byId('type').value;
    var query = byId('search').value.trim().toLowerCase();
    var id = state.contig ? state.contig.id : null;
    return features.filter(function (f) {
      if (!all && f.contig !== id) return false;
      if (kind && f.kind !== kind) return false;
      if (query && [f.id, f.gene, f.product, f.contig].join(' ').toLowerCase().indexOf(query) < 0) return false;
      return true;
    });
  }
  function drawTable() {
    state.filtered = filterFeatures();
    var pages = Math.max(1, Math.ceil(state.filtered.length / 50));
    state.page = Math.min(Math.max(state.page, 0), pages - 1);
    var slice = state.filtered.slice(state.page * 50, state.page * 50 + 50);
    byId('rows').innerHTML = slice.length ? slice.map(function (f) {
      return '<tr><td>' + esc(f.id || '—') + '</td><td>' + esc(f.kind) + '</td><td><strong>' + esc(f.gene) + '</strong> ' +
        esc(f.product || '—') + '</td><td>' + esc(f.contig) + '</td><td>' + esc(f.start + '–' + f.end + ' · ' + f.strand) +
        '</td><td><button type="button" data-locate="' + f.index + '">Localiser</button></td></tr>';
    }).join('') : '<tr><td colspan="6">Aucune annotation ne correspond aux filtres.</td></tr>';
    byId('filter-count').textContent = fmt(state.filtered.length) + ' annotations · ' +
      (byId('all-contigs').checked ? 'tous les contigs' : (state.contig ? state.contig.id : ''));
    byId('page').textContent = 'Page ' + (state.page + 1) + ' / ' + pages;
    byId('previous').disabled = state.page === 0;
    byId('next').disabled = state.page >= pages - 1;
  }

  function setContig(index, redrawTable) {
    state.contig = contigs[index];
    byId('contig').value = String(index);
    state.start = 1;
    state.end = Math.min(state.contig.length, 50000);
    state.selected = null;
    byId('annotation-detail').hidden = true;
    drawMap();
    if (redrawTable) drawTable();
  }

  function save(name, type, text) {
    var url = URL.createObjectURL(new Blob([text], {type: type}));
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
  }

  byId('contig').addEventListener('change', function () { setContig(Number(this.value), true); });
  byId('apply').addEventListener('click', function () {
    var len = state.contig.length;
    var s = Number(byId('start').value), e = Number(byId('end').value);
    var raw = [byId('start').value.trim(), byId('end').value.trim()];
    if (!/^\d+$/.test(raw[0]) || !/^\d+$/.test(raw[1]) || !(s >= 1 && s <= e && e <= len)) {
      var err = byId('range-error');
      err.textContent = 'Saisissez une région comprise entre 1 et ' + fmt(len) + ' pb.';
      err.hidden = false;
      return;
    }
    state.start = s;
    state.end = e;
    drawMap();
  });
  byId('zoom-in').addEventListener('click', function () { moveTo(centre(), width() / 2); });
  byId('zoom-out').addEventListener('click', function () { moveTo(centre(), width() * 2); });
  byId('full').addEventListener('click', function () { state.start = 1; state.end = state.contig.length; drawMap(); });
  byId('overview').addEventListener('click', function (event) {
    var svg = this;
    var point = svg.createSVGPoint();
    point.x = event.clientX;
    point.y = event.clientY;
    var local = point.matrixTransform(svg.getScreenCTM().inverse());
    var f = Math.min(Math.max((local.x - 60) / 900, 0), 1);
    moveTo(1 + f * state.contig.length, width());
  });
  var map = byId('genome-map');
  map.addEventListener('click', function (event) {
    var target = event.target.closest ? event.target.closest('[data-index]') : null;
    if (target) select(Number(target.getAttribute('data-index')));
  });
  map.addEventListener('keydown', function (event) {
    var target = event.target.closest ? event.target.closest('[data-index]') : null;
    if (target && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      select(Number(target.getAttribute('data-index')));
    }
  });
  counts.addEventListener('click', function (event) {
    var button = event.target.closest ? event.target.closest('button[data-kind]') : null;
    if (!button) return;
    byId('type').value = button.getAttribute('data-kind');
    byId('all-contigs').checked = true;
    state.page = 0;
    drawTable();
  });
  ['search', 'type', 'all-contigs'].forEach(function (id) {
    byId(id).addEventListener(id === 'search' ? 'input' : 'change', function () { state.page = 0; drawTable(); });
  });
  byId('previous').addEventListener('click', function () { state.page -= 1; drawTable(); });
  byId('next').addEventListener('click', function () { state.page += 1; drawTable(); });
  byId('rows').addEventListener('click', function (event) {
    var button = event.target.closest ? event.target.closest('button[data-locate]') : null;
    if (!button) return;
    var f = features[Number(button.getAttribute('data-locate'))];
    var index = contigs.findIndex(function (c) { return c.id === f.contig; });
    if (index >= 0 && contigs[index] !== state.contig) setContig(index, false);
    state.selected = f.index;
    showDetail(f);
    moveTo((f.start + f.end) / 2, Math.max(10000, 2 * (f.end - f.start + 1)));
    byId('genome-map').scrollIntoView({block: 'center'});
  });
  byId('save-svg').addEventListener('click', function () {
    var copy = byId('genome-map').cloneNode(true);
    copy.setAttribute('xmlns', SVG);
    save(state.contig.id + '.' + state.start + '-' + state.end + '.svg', 'image/svg+xml', new XMLSerializer().serializeToString(copy));
  });
  byId('save-table').addEventListener('click', function () {
    var clean = function (v) { return String(v).replace(/[\t\r\n]/g, ' '); };
    var lines = [['contig', 'kind', 'start', 'end', 'strand', 'id', 'gene', 'product', 'line'].join('\t')];
    state.filtered.forEach(function (f) {
      lines.push([f.contig, f.kind, f.start, f.end, f.strand, f.id, f.gene, f.product, f.line].map(clean).join('\t'));
    });
    save('annotations-filtrees.tsv', 'text/tab-separated-values', lines.join('\n') + '\n');
  });

  drawMap();
  drawTable();
})();
</script>
</body>
</html>
)ORVANPAGE";

}  // namespace

// The view refers to a constant that lives as long as the program, so it can be kept without a
// copy and must not be written through. It begins directly with the doctype, because the raw
// string opens on the same line. The `__DATA__` marker is still in place and occurs once, so a
// caller fills it in a string of its own, and the same template serves any number of pages.
std::string_view annotation_page_template() { return kTemplate; }

}  // namespace orvan::engine
