// Plots: the compressed plot data is unpacked once, and every plot element whose id names a plot
// is drawn with the charting library: bar graphs (counts or percentages), line graphs (one data
// set at a time) and heat maps.
(function () {
  "use strict";
  var layout_base = { margin: { l: 160, r: 20, t: 40, b: 50 }, hovermode: "closest", legend: { orientation: "h", y: -0.15 } };
  var options = { displaylogo: false, responsive: true };

  function config_of(plot) { return plot.config || {}; }

  function draw_bar(el, plot, state) {
    var cfg = config_of(plot);
    var samples = [], keep = [];
    plot.samples.forEach(function (s, i) { if (rfz.sample_visible(s)) { samples.push(s); keep.push(i); } });
    var totals = samples.map(function (s, j) {
      var sum = 0;
      plot.datasets.forEach(function (d) { var v = d.data[keep[j]]; if (typeof v === "number") sum += v; });
      return sum;
    });
    var traces = plot.datasets.map(function (d) {
      var x = keep.map(function (i, j) {
        var v = d.data[i];
        if (typeof v !== "number") return null;
        return state.percent ? (totals[j] > 0 ? 100 * v / totals[j] : 0) : v;
      });
      return { type: "bar", orientation: "h", name: d.name, y: samples, x: x, marker: { color: d.color } };
    });
    var layout = Object.assign({}, layout_base, {
      barmode: "stack",
      title: { text: cfg.title || "" },
      xaxis: { title: { text: state.percent ? "Percentage" : (cfg.ylab || "") } },
      yaxis: { automargin: true, autorange: "reversed" },
      height: Math.max(300, 60 + 22 * samples.length)
    });
    return Plotly.react(el, traces, layout, options);
  }

  function draw_line(el, plot, state) {
    var cfg = config_of(plot);
    var set = plot.datasets[state.dataset] || [];
    var traces = set.filter(function (s) { return rfz.sample_visible(s.name); }).map(function (s) {
      return {
        // A series of one point (every read of one length) has no line to draw: its marker shows it.
        type: "scatter", mode: s.data.length > 1 ? "lines" : "markers", name: s.name, line: { color: s.color },
        marker: { color: s.color },
        x: s.data.map(function (p) { return p[0]; }), y: s.data.map(function (p) { return p[1]; })
      };
    });
    var labels = cfg.data_labels && cfg.data_labels[state.dataset];
    var ylab = (labels && labels.ylab) || cfg.ylab || "";
    var layout = Object.assign({}, layout_base, {
      title: { text: cfg.title || "" },
      xaxis: { title: { text: (labels && labels.xlab) || cfg.xlab || "" } },
      yaxis: { title: { text: ylab }, type: state.log ? "log" : "linear" }
    });
    if (typeof cfg.ymin === "number" || typeof cfg.ymax === "number") layout.yaxis.range = [cfg.ymin || 0, cfg.ymax];
    return Plotly.react(el, traces, layout, options);
  }

  function draw_heatmap(el, plot) {
    var cfg = config_of(plot);
    var trace = { type: "heatmap", z: plot.data || [], x: plot.xcats || undefined, y: plot.ycats || undefined };
    return Plotly.react(el, [trace], Object.assign({}, layout_base, { title: { text: cfg.title || "" } }), options);
  }

  function draw(id) {
    var entry = rfz.plots[id];
    var el = document.getElementById(id);
    if (!entry || !el) return;
    var plot = entry.plot;
    var done;
    if (plot.plot_type === "bar_graph") done = draw_bar(el, plot, entry.state);
    else if (plot.plot_type === "xy_line") done = draw_line(el, plot, entry.state);
    else done = draw_heatmap(el, plot);
    el.classList.remove("not_rendered");
    Promise.resolve(done).then(function () { el.setAttribute("data-rendered", "true"); });
  }

  window.rfz_redraw_all = function () { Object.keys(rfz.plots).forEach(draw); };

  document.addEventListener("DOMContentLoaded", function () {
    var text = rfz_lzstring.decompressFromBase64(rfz_compressed_plotdata);
    var data = text ? JSON.parse(text) : {};
    Object.keys(data).forEach(function (id) {
      rfz.plots[id] = { plot: data[id], state: { percent: false, log: false, dataset: 0 } };
    });
    document.querySelectorAll(".rfz-switch").forEach(function (group) {
      var id = group.getAttribute("data-target");
      group.querySelectorAll("button").forEach(function (b) {
        b.addEventListener("click", function () {
          var entry = rfz.plots[id];
          if (!entry) return;
          var action = b.getAttribute("data-action");
          if (action === "counts" || action === "percent") {
            entry.state.percent = action === "percent";
            group.querySelectorAll("button").forEach(function (o) { o.classList.toggle("active", o === b); });
          } else if (action === "log") {
            entry.state.log = !entry.state.log;
            b.classList.toggle("active", entry.state.log);
          } else if (action === "dataset") {
            entry.state.dataset = parseInt(b.getAttribute("data-index"), 10);
            group.querySelectorAll("button").forEach(function (o) { o.classList.toggle("active", o === b); });
          }
          draw(id);
        });
      });
    });
    var warning = document.getElementById("rfz-render-warning");
    if (warning) {
      document.getElementById("rfz-render-plots").addEventListener("click", function () {
        warning.hidden = true;
        window.rfz_redraw_all();
      });
      return;
    }
    window.rfz_redraw_all();
  });
})();
