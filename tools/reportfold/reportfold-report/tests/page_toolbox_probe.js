// Put into the page's head before its own scripts: it notes script errors, the files the page hands
// the browser to save, the messages it shows and the text it puts on the clipboard, then, once the
// page has loaded (it runs on the real clock), uses each header button and toolbox panel in turn
// and notes after each step the General Statistics rows shown and every plot's traces. The record
// ends in the body's data-probe attribute.
window.__errors = [];
window.addEventListener("error", function (e) { window.__errors.push(String(e.message)); });
window.addEventListener("unhandledrejection", function (e) { window.__errors.push("rejected: " + String(e.reason)); });
(function () {
  var blobs = {}, files = [], clips = [], toasts = [];
  var create = URL.createObjectURL.bind(URL);
  URL.createObjectURL = function (b) { var u = create(b); blobs[u] = b; return u; };
  var click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download && blobs[this.href]) { files.push({ name: this.download, blob: blobs[this.href] }); return; }
    return click.call(this);
  };
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: function (t) { clips.push(t); return Promise.resolve(); } }
  });

  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  function $(sel) { return document.querySelector(sel); }
  function press(sel) {
    var b = $(sel);
    if (!b) throw new Error("no button " + sel);
    b.click();
    return sleep(300);
  }
  function button_named(sel, text) {
    var found = null;
    document.querySelectorAll(sel).forEach(function (b) { if (b.textContent.trim() === text) found = b; });
    if (!found) throw new Error("no button " + text);
    found.click();
    return sleep(300);
  }
  function set(sel, value) {
    var e = $(sel);
    if (e.type === "checkbox") e.checked = value; else e.value = value;
    e.dispatchEvent(new Event("change"));
  }

  function rows(table) {
    var out = [];
    document.querySelectorAll("#" + table + " tbody tr").forEach(function (tr) {
      if (tr.classList.contains("hidden")) return;
      var th = tr.querySelector("th.rowheader");
      out.push(th.textContent);
    });
    return out;
  }
  function snapshot(label) {
    var traces = {};
    document.querySelectorAll(".hc-plot").forEach(function (el) {
      traces[el.id] = (el.data || []).map(function (t) {
        if (t.type === "heatmap") return { type: "heatmap", x: t.x, y: t.y, z: t.z };
        if (t.type === "bar") return { type: "bar", name: t.name, y: t.y };
        return { type: t.type, name: t.name, colour: t.line && t.line.color };
      });
    });
    var highlighted = [];
    document.querySelectorAll("#general_stats_table tbody tr.rfz-highlight th.rowheader").forEach(function (th) {
      highlighted.push([th.textContent, th.style.color]);
    });
    return { step: label, general_stats: rows("general_stats_table"), highlighted: highlighted, traces: traces,
      sequences: rows("readlens_overrepresented_sequences").length };
  }

  function run() {
    // Every message the page shows, in order (the page's own toast stays as it is).
    var toast = rfz.toast;
    rfz.toast = function (text) { toasts.push(String(text)); return toast.apply(this, arguments); };
    var record = { steps: [], panels: [], files: [], clipboard: clips, errors: window.__errors };
    document.querySelectorAll(".rfz-toolbox-panel").forEach(function (p) {
      record.panels.push([p.id, p.querySelector("h4").textContent]);
    });
    var step = function (label) { record.steps.push(snapshot(label)); };
    var chain = sleep(500).then(function () { step("loaded"); })
      .then(function () { return button_named("button.rfz-showhide", "Only R1"); }).then(function () { step("only R1"); })
      .then(function () { return button_named("button.rfz-showhide", "Only R1"); }).then(function () { step("only R1 undone"); })
      .then(function () { return button_named("button.rfz-rename", "Short"); }).then(function () { step("short"); })
      .then(function () { return button_named("button.rfz-showhide", "Only R1"); }).then(function () { step("short, only R1"); })
      .then(function () { return button_named("button.rfz-showhide", "Only R1"); })
      .then(function () { return button_named("button.rfz-rename", "Original"); }).then(function () { step("original"); })
      // The toolbox.
      .then(function () { return press("#rfz-toolbox-toggle"); })
      .then(function () {
        set("#rfz_highlight_text", "alpha_R");
        set("#rfz_highlight_colour", "#00aa00");
        return press("#rfz_highlight_apply");
      }).then(function () { step("highlight alpha_R"); })
      .then(function () { return press("#rfz_highlight_clear"); })
      .then(function () { return button_named(".rfz-toolbox-tab", "Rename"); })
      .then(function () {
        set("#rfz_rename_from", "alpha_");
        set("#rfz_rename_to", "A-");
        return press("#rfz_rename_apply");
      }).then(function () { step("rename alpha_ to A-"); })
      .then(function () {
        set("#rfz_rename_from", "_R(\\d)");
        set("#rfz_rename_to", " read $1");
        set("#rfz_rename_regex", true);
        return press("#rfz_rename_apply");
      }).then(function () { step("and a regular expression"); })
      .then(function () { return button_named(".rfz-toolbox-tab", "Hide"); })
      .then(function () {
        set("#rfz_hide_text", "beta");
        return press("#rfz_hide_apply");
      }).then(function () { step("hide beta"); })
      .then(function () {
        set("#rfz_hide_mode", "show");
      }).then(function () { return sleep(300); }).then(function () { step("show only beta"); })
      // Save the settings, clear them, load them again.
      .then(function () { return button_named(".rfz-toolbox-tab", "Save"); })
      .then(function () { set("#rfz_save_name", "my view"); return press("#rfz_save_apply"); })
      .then(function () { return press("#rfz_hide_clear"); })
      .then(function () { return press("#rfz_rename_clear"); }).then(function () { step("cleared"); })
      .then(function () {
        record.saved_names = Array.prototype.map.call(document.querySelectorAll("#rfz_save_list option"),
          function (o) { return o.value; });
        set("#rfz_save_list", "my view");
        return press("#rfz_load_apply");
      }).then(function () { step("loaded my view"); })
      .then(function () { return press("#rfz_hide_clear"); })
      .then(function () { return press("#rfz_rename_clear"); })
      .then(function () { return button_named("button.rfz-showhide", "Only R1"); })
      // Export: every plot in each format, as the page shows it (only the R1 samples).
      .then(function () { return button_named(".rfz-toolbox-tab", "Export"); })
      .then(function () {
        record.export_choices = Array.prototype.map.call(document.querySelectorAll("#rfz_export_plots input"),
          function (i) { return i.value; });
        var formats = ["svg", "png", "tsv", "csv"], p = Promise.resolve();
        record.exports = [];
        // An export ends in one file handed to the browser and one message; an archive is made in
        // the background, on the real clock (the page runs on it here): each export is waited for
        // until both are there, up to two minutes, and noted with the file and the message it gave.
        var export_as = function (label) {
          var count = files.length + 1, said = toasts.length + 1, until = Date.now() + 120000;
          var wait = function () {
            if ((files.length >= count && toasts.length >= said) || Date.now() > until) {
              record.exports.push({ export: label, saved: files.length >= count ? files[count - 1].name : "",
                message: toasts.length >= said ? toasts[said - 1] : "" });
              return Promise.resolve();
            }
            return sleep(50).then(wait);
          };
          $("#rfz_export_apply").click();
          return wait();
        };
        formats.forEach(function (f) {
          p = p.then(function () {
            document.querySelector("input[name=rfz_export_format][value=" + f + "]").checked = true;
            return export_as(f);
          });
        });
        // One plot chosen: its file alone, no archive.
        return p.then(function () {
          document.querySelectorAll("#rfz_export_plots input").forEach(function (i, n) { i.checked = n === 0; });
          document.querySelector("input[name=rfz_export_format][value=tsv]").checked = true;
          return export_as("one tsv");
        }).then(function () {
          document.querySelectorAll("#rfz_export_plots input").forEach(function (i) { i.checked = true; });
        });
      })
      .then(function () { return button_named("button.rfz-showhide", "Only R1"); })
      .then(function () { return press(".rfz_table_copy_btn"); })
      .then(function () { return button_named(".rfz-toolbox-tab", "Citations"); })
      .then(function () {
        var shown = [];
        document.querySelectorAll(".rfz-toolbox-panel").forEach(function (p) { if (!p.hidden) shown.push(p.id); });
        record.citations_shown = shown;
        record.citations = $("#rfz_citations").textContent.replace(/\s+/g, " ").trim();
        return button_named(".rfz-toolbox-tab", "About");
      })
      .then(function () {
        record.about = $("#rfz_about").textContent.replace(/\s+/g, " ").trim();
        // What the browser was handed to save; an archive's members are noted as files too.
        record.saved = files.map(function (f) { return f.name; });
        record.archives = {};
        var unpacked = [];
        return Promise.all(files.filter(function (f) { return /\.zip$/.test(f.name); }).map(function (f) {
          return JSZip.loadAsync(f.blob).then(function (zip) {
            var names = Object.keys(zip.files).sort();
            record.archives[f.name] = names;
            return Promise.all(names.map(function (n) {
              return zip.file(n).async("blob").then(function (b) {
                unpacked.push({ name: n, blob: new Blob([b], { type: /\.png$/.test(n) ? "image/png" : "text/plain" }) });
              });
            }));
          });
        })).then(function () {
          return files.filter(function (f) { return !/\.zip$/.test(f.name); }).concat(unpacked);
        }).then(function (all) { return Promise.all(all.map(function (f) {
          var head = f.blob.slice(0, 8);
          return Promise.all([f.blob.text(), head.arrayBuffer()]).then(function (got) {
            var bytes = Array.prototype.slice.call(new Uint8Array(got[1]));
            record.files.push({ name: f.name, type: f.blob.type, size: f.blob.size, head: bytes,
              text: /png/.test(f.blob.type) ? "" : got[0] });
          });
        })); });
      });
    chain.then(function () {
      document.body.setAttribute("data-probe", JSON.stringify(record));
    }, function (e) {
      record.errors.push("probe: " + String(e && e.message || e));
      document.body.setAttribute("data-probe", JSON.stringify(record));
    });
  }
  window.addEventListener("load", function () { setTimeout(run, 1000); });
})();
