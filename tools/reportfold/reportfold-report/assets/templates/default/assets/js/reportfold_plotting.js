// Plots: the compressed plot data is unpacked once, and every plot element whose id names a plot
// is drawn with the charting library: bar graphs (counts or percentages), line graphs (one data
// set at a time) and heat maps. Each drawing follows the page's sample settings (names, shown
// samples, highlights); the export panel saves a plot as SVG or PNG, or the data it shows as a table.
(function () {
  "use strict";
  var layout_base = { margin: { l: 160, r: 20, t: 40, b: 50 }, hovermode: "closest", legend: { orientation: "h", y: -0.15 } };
  var options = { displaylogo: false, responsive: true };
  var kGrey = "#cccccc";

  function config_of(plot) { return plot.config || {}; }

  function escape_html(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  }

  // What a bar graph shows: the shown samples (names as shown) and per series its values.
  function bar_view(plot, state) {
    var keep = [];
    plot.samples.forEach(function (s, i) { if (rfz.sample_visible(s)) keep.push(i); });
    var totals = keep.map(function (i) {
      var sum = 0;
      plot.datasets.forEach(function (d) { var v = d.data[i]; if (typeof v === "number") sum += v; });
      return sum;
    });
    return {
      originals: keep.map(function (i) { return plot.samples[i]; }),
      samples: keep.map(function (i) { return rfz.display_name(plot.samples[i]); }),
      series: plot.datasets.map(function (d) {
        return {
          name: d.name, color: d.color,
          values: keep.map(function (i, j) {
            var v = d.data[i];
            if (typeof v !== "number") return null;
            return state.percent ? (totals[j] > 0 ? 100 * v / totals[j] : 0) : v;
          })
        };
      })
    };
  }

  function draw_bar(el, plot, state) {
    var cfg = config_of(plot);
    var view = bar_view(plot, state);
    var traces = view.series.map(function (s) {
      return { type: "bar", orientation: "h", name: s.name, y: view.samples, x: s.values, marker: { color: s.color } };
    });
    var yaxis = { automargin: true, autorange: "reversed" };
    if (rfz.any_highlight()) {
      // Highlighted samples' labels in their colours.
      yaxis.tickmode = "array";
      yaxis.tickvals = view.samples;
      yaxis.ticktext = view.samples.map(function (name, j) {
        var colour = rfz.highlight_colour(view.originals[j]);
        return colour ? "<span style=\"color:" + colour + "\"><b>" + escape_html(name) + "</b></span>" : escape_html(name);
      });
    }
    var layout = Object.assign({}, layout_base, {
      barmode: "stack",
      title: { text: cfg.title || "" },
      xaxis: { title: { text: state.percent ? "Percentage" : (cfg.ylab || "") } },
      yaxis: yaxis,
      height: Math.max(300, 60 + 22 * view.samples.length)
    });
    return Plotly.react(el, traces, layout, options);
  }

  function line_view(plot, state) {
    var set = plot.datasets[state.dataset] || [];
    return set.filter(function (s) { return rfz.sample_visible(s.name); }).map(function (s) {
      var colour = rfz.highlight_colour(s.name);
      return {
        original: s.name, name: rfz.display_name(s.name), data: s.data,
        color: colour || (rfz.any_highlight() ? kGrey : s.color)
      };
    });
  }

  function draw_line(el, plot, state) {
    var cfg = config_of(plot);
    var traces = line_view(plot, state).map(function (s) {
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

  // What a heat map shows: the axis that names samples keeps the shown ones, under their names.
  function heatmap_view(plot) {
    var cfg = config_of(plot);
    var xcats = plot.xcats || [], ycats = plot.ycats || [], data = plot.data || [];
    var xs = cfg.xcats_samples !== false, ys = cfg.ycats_samples === true;
    var keep_x = [], keep_y = [];
    xcats.forEach(function (c, i) { if (!xs || rfz.sample_visible(c)) keep_x.push(i); });
    ycats.forEach(function (c, i) { if (!ys || rfz.sample_visible(c)) keep_y.push(i); });
    return {
      x: keep_x.map(function (i) { return xs ? rfz.display_name(xcats[i]) : String(xcats[i]); }),
      y: keep_y.map(function (i) { return ys ? rfz.display_name(ycats[i]) : String(ycats[i]); }),
      z: keep_y.map(function (r) { return keep_x.map(function (c) { var v = (data[r] || [])[c]; return typeof v === "number" ? v : null; }); })
    };
  }

  function value_name(cfg, v) {
    if (v === null || v === undefined) return "";
    var names = cfg.value_names || {};
    return Object.prototype.hasOwnProperty.call(names, String(v)) ? names[String(v)] : String(v);
  }

  function draw_heatmap(el, plot) {
    var cfg = config_of(plot);
    var view = heatmap_view(plot);
    var trace = {
      type: "heatmap", x: view.x, y: view.y, z: view.z, xgap: 1, ygap: 1, hoverongaps: false,
      text: view.z.map(function (row) { return row.map(function (v) { return value_name(cfg, v); }); }),
      hovertemplate: "%{y}<br>%{x}: %{text}<extra></extra>"
    };
    if (Array.isArray(cfg.colstops)) {
      trace.colorscale = cfg.colstops;
      trace.showscale = false;
    }
    if (typeof cfg.min === "number") trace.zmin = cfg.min;
    if (typeof cfg.max === "number") trace.zmax = cfg.max;
    var layout = Object.assign({}, layout_base, {
      title: { text: cfg.title || "" },
      xaxis: { title: { text: cfg.xlab || "" }, type: "category", automargin: true },
      yaxis: { title: { text: cfg.ylab || "" }, type: "category", automargin: true, autorange: "reversed" },
      height: Math.max(300, 120 + 28 * view.y.length)
    });
    return Plotly.react(el, [trace], layout, options);
  }

  function draw(id) {
    var entry = rfz.plots[id];
    var el = document.getElementById(id);
    if (!entry || !el) return Promise.resolve();
    var plot = entry.plot;
    var done;
    if (plot.plot_type === "bar_graph") done = draw_bar(el, plot, entry.state);
    else if (plot.plot_type === "xy_line") done = draw_line(el, plot, entry.state);
    else done = draw_heatmap(el, plot);
    el.classList.remove("not_rendered");
    entry.drawn = true;
    return Promise.resolve(done).then(function () { el.setAttribute("data-rendered", "true"); });
  }

  window.rfz_redraw_all = function () {
    return Promise.all(Object.keys(rfz.plots).filter(function (id) {
      return rfz.plots[id].drawn || !rfz.plots_deferred;
    }).map(draw));
  };

  // ---- export ----
  function cell(text, sep) {
    text = text === null || text === undefined ? "" : String(text);
    if (sep === "," && /[",\n]/.test(text)) return "\"" + text.replace(/"/g, "\"\"") + "\"";
    return text.replace(/[\t\n\r]/g, " ");
  }

  // The data a plot shows now, as rows of cells: a row per sample (bar and line graphs) or per row
  // of the heat map.
  rfz.plot_table = function (id) {
    var entry = rfz.plots[id];
    if (!entry) return [];
    var plot = entry.plot, rows = [];
    if (plot.plot_type === "bar_graph") {
      var bar = bar_view(plot, entry.state);
      rows.push(["Sample"].concat(bar.series.map(function (s) { return s.name; })));
      bar.samples.forEach(function (name, j) {
        rows.push([name].concat(bar.series.map(function (s) { return s.values[j]; })));
      });
    } else if (plot.plot_type === "xy_line") {
      var series = line_view(plot, entry.state), xs = [], seen = {};
      series.forEach(function (s) {
        s.data.forEach(function (p) { var k = String(p[0]); if (!seen[k]) { seen[k] = true; xs.push(p[0]); } });
      });
      if (xs.every(function (x) { return typeof x === "number"; })) xs.sort(function (a, b) { return a - b; });
      rows.push(["Sample"].concat(xs));
      series.forEach(function (s) {
        var at = {};
        s.data.forEach(function (p) { at[String(p[0])] = p[1]; });
        rows.push([s.name].concat(xs.map(function (x) { var v = at[String(x)]; return v === undefined ? null : v; })));
      });
    } else {
      var cfg = config_of(plot), heat = heatmap_view(plot);
      rows.push([""].concat(heat.x));
      heat.y.forEach(function (name, r) {
        rows.push([name].concat(heat.z[r].map(function (v) { return cfg.value_names ? value_name(cfg, v) : v; })));
      });
    }
    return rows;
  };

  function data_url_blob(url) {
    var comma = url.indexOf(",");
    var head = url.slice(0, comma), body = url.slice(comma + 1);
    var type = head.slice(5).split(";")[0];
    if (/;base64$/.test(head)) {
      var bytes = atob(body), out = new Uint8Array(bytes.length);
      for (var i = 0; i < bytes.length; i++) out[i] = bytes.charCodeAt(i);
      return new Blob([out], { type: type });
    }
    return new Blob([decodeURIComponent(body)], { type: type });
  }

  // One plot as a file: "svg" or "png" an image of the plot as drawn, "tsv" or "csv" its data.
  // The promise gives { name, blob }; nothing is saved yet (the toolbox saves one file alone and
  // several in one archive).
  rfz.plot_file = function (id, format, width, height) {
    var entry = rfz.plots[id];
    var el = document.getElementById(id);
    if (!entry || !el) return Promise.reject(new Error("no plot " + id));
    var name = id + "." + format;
    if (format === "tsv" || format === "csv") {
      var sep = format === "tsv" ? "\t" : ",";
      var text = rfz.plot_table(id).map(function (r) {
        return r.map(function (c) { return cell(c, sep); }).join(sep);
      }).join("\n") + "\n";
      var type = format === "tsv" ? "text/tab-separated-values" : "text/csv";
      return Promise.resolve({ name: name, blob: new Blob([text], { type: type }) });
    }
    var drawn = entry.drawn ? Promise.resolve() : draw(id);
    return drawn.then(function () {
      return Plotly.toImage(el, { format: format, width: width || 1100, height: height || 600 });
    }).then(function (url) { return { name: name, blob: data_url_blob(url) }; });
  };

  // Saves one plot as its own file; the promise gives the file name.
  rfz.export_plot = function (id, format, width, height) {
    return rfz.plot_file(id, format, width, height).then(function (f) {
      rfz.save_blob(f.blob, f.name);
      return f.name;
    });
  };

  document.addEventListener("DOMContentLoaded", function () {
    var text = LZString.decompressFromBase64(rfz_compressed_plotdata);
    var data = text ? JSON.parse(text) : {};
    Object.keys(data).forEach(function (id) {
      rfz.plots[id] = { plot: data[id], state: { percent: false, log: false, dataset: 0 }, drawn: false };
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
      // Many samples: plots wait for the button (a setting change redraws only those drawn).
      rfz.plots_deferred = true;
      document.getElementById("rfz-render-plots").addEventListener("click", function () {
        warning.hidden = true;
        rfz.plots_deferred = false;
        window.rfz_redraw_all();
      });
      return;
    }
    window.rfz_redraw_all();
  });
})();
