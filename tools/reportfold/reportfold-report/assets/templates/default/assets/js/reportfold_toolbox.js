// The toolbox: its panels change the sample settings of reportfold.js (highlight, rename, hide),
// save the plots as files (export), keep the settings in the browser by name (save), and show the
// citations and what the report is (about).
(function () {
  "use strict";
  var kStore = "reportfold_toolbox_settings";

  function el(id) { return document.getElementById(id); }
  function on(id, f) { var e = el(id); if (e) e.addEventListener("click", f); }

  function show_panel(id) {
    document.querySelectorAll(".rfz-toolbox-panel").forEach(function (p) { p.hidden = p.id !== id; });
    document.querySelectorAll(".rfz-toolbox-tab").forEach(function (t) {
      t.classList.toggle("active", t.getAttribute("data-panel") === id);
    });
    if (id === "rfz_export") list_plots();
    if (id === "rfz_save") list_saved();
  }

  // One list of the panel: an entry per setting, each with a button that removes it.
  function fill_list(list_id, items, label, remove) {
    var list = el(list_id);
    if (!list) return;
    list.textContent = "";
    items.forEach(function (item, i) {
      var li = document.createElement("li");
      var text = document.createElement("span");
      text.textContent = label(item);
      li.appendChild(text);
      if (item.colour) {
        li.style.borderLeft = "8px solid " + item.colour;
        li.style.paddingLeft = "4px";
      }
      var x = document.createElement("button");
      x.type = "button";
      x.className = "rfz-remove";
      x.title = "Remove";
      x.textContent = "\u00d7";
      x.addEventListener("click", function () { remove(i); });
      li.appendChild(x);
      list.appendChild(li);
    });
  }

  function refresh_lists() {
    var s = rfz.settings;
    fill_list("rfz_highlight_list", s.highlights, function (h) { return h.text + (h.regex ? " (regular expression)" : ""); },
      function (i) { s.highlights.splice(i, 1); changed(); });
    fill_list("rfz_rename_list", s.renames, function (r) { return r.from + " \u2192 " + r.to; },
      function (i) { s.renames.splice(i, 1); changed(); });
    fill_list("rfz_hide_list", s.hides, function (h) { return h; }, function (i) { s.hides.splice(i, 1); changed(); });
    if (el("rfz_rename_regex")) el("rfz_rename_regex").checked = s.rename_regex;
    if (el("rfz_hide_regex")) el("rfz_hide_regex").checked = s.hide_regex;
    if (el("rfz_hide_mode")) el("rfz_hide_mode").value = s.hide_mode;
  }

  function changed() {
    refresh_lists();
    rfz.apply_samples();
  }

  function refuse_bad_regex(pattern, regex) {
    if (regex && !rfz.valid_regex(pattern)) {
      rfz.toast("Not a valid regular expression: " + pattern);
      return true;
    }
    return false;
  }

  // ---- export ----
  function list_plots() {
    var box = el("rfz_export_plots");
    if (!box || box.getAttribute("data-filled") === "true") return;
    box.setAttribute("data-filled", "true");
    Object.keys(rfz.plots).forEach(function (id) {
      var plot = rfz.plots[id].plot;
      var label = document.createElement("label");
      label.className = "rfz-export-choice";
      var box_in = document.createElement("input");
      box_in.type = "checkbox";
      box_in.value = id;
      box_in.checked = true;
      label.appendChild(box_in);
      label.appendChild(document.createTextNode(" " + ((plot.config && plot.config.title) || id)));
      box.appendChild(label);
    });
  }

  function chosen_plots() {
    list_plots();
    var ids = [];
    document.querySelectorAll("#rfz_export_plots input[type=checkbox]").forEach(function (c) {
      if (c.checked) ids.push(c.value);
    });
    return ids;
  }

  // The chosen plots in the chosen format. One plot is saved as its own file; several go into one
  // archive, since a browser lets a page start only a few downloads at once and drops the rest.
  // The message names what was saved, and the plots that could not be made.
  function export_chosen() {
    var format = "svg";
    document.querySelectorAll("input[name=rfz_export_format]").forEach(function (r) { if (r.checked) format = r.value; });
    var width = parseInt(el("rfz_export_width").value, 10) || 1100;
    var height = parseInt(el("rfz_export_height").value, 10) || 600;
    var ids = chosen_plots();
    if (ids.length === 0) { rfz.toast("No plot chosen."); return Promise.resolve(null); }
    var made = ids.map(function (id) {
      return rfz.plot_file(id, format, width, height).then(function (f) { return f; }, function () { return null; });
    });
    return Promise.all(made).then(function (got) {
      var files = got.filter(function (f) { return f !== null; });
      var failed = ids.filter(function (id, i) { return got[i] === null; });
      var missing = failed.length ? " Not exported: " + failed.join(", ") + "." : "";
      if (files.length === 0) {
        rfz.toast("No plot could be exported." + missing);
        return { saved: null, files: [], failed: failed };
      }
      if (files.length === 1) {
        rfz.save_blob(files[0].blob, files[0].name);
        rfz.toast("Saved " + files[0].name + "." + missing);
        return { saved: files[0].name, files: [files[0].name], failed: failed };
      }
      var zip = new JSZip();
      files.forEach(function (f) { zip.file(f.name, f.blob); });
      return zip.generateAsync({ type: "blob", compression: "DEFLATE", mimeType: "application/zip" }).then(function (blob) {
        var name = "reportfold_plots_" + format + ".zip";
        rfz.save_blob(blob, name);
        var names = files.map(function (f) { return f.name; });
        rfz.toast("Saved " + name + " holding " + files.length + " files." + missing);
        return { saved: name, files: names, failed: failed };
      });
    }).catch(function (e) {
      rfz.toast("The plots could not be exported: " + String(e && e.message || e));
      return null;
    });
  }

  // ---- save ----
  function stored() {
    try {
      var v = JSON.parse(window.localStorage.getItem(kStore) || "{}");
      return v && typeof v === "object" ? v : {};
    } catch (e) { return {}; }
  }

  function store(all) {
    try { window.localStorage.setItem(kStore, JSON.stringify(all)); return true; } catch (e) { return false; }
  }

  function list_saved() {
    var select = el("rfz_save_list");
    if (!select) return;
    select.textContent = "";
    Object.keys(stored()).sort().forEach(function (name) {
      var o = document.createElement("option");
      o.value = name;
      o.textContent = name;
      select.appendChild(o);
    });
  }

  function message(text) { if (el("rfz_save_message")) el("rfz_save_message").textContent = text; }

  rfz.save_settings = function (name) {
    if (!name) { message("Give the settings a name."); return false; }
    var all = stored();
    all[name] = JSON.parse(JSON.stringify(rfz.settings));
    if (!store(all)) { message("This browser does not keep settings for this page."); return false; }
    list_saved();
    el("rfz_save_list").value = name;
    message("Saved \u201c" + name + "\u201d.");
    return true;
  };

  rfz.load_settings = function (name) {
    var s = stored()[name];
    if (!s || typeof s !== "object") { message("Nothing saved under \u201c" + name + "\u201d."); return false; }
    var list = function (v) { return Array.isArray(v) ? v : []; };
    rfz.settings = {
      highlights: list(s.highlights).filter(function (h) { return h && typeof h.text === "string"; }).map(function (h) {
        return { text: h.text, colour: typeof h.colour === "string" ? h.colour : "#e41a1c", regex: h.regex === true };
      }),
      renames: list(s.renames).filter(function (r) { return r && typeof r.from === "string"; }).map(function (r) {
        return { from: r.from, to: typeof r.to === "string" ? r.to : "" };
      }),
      rename_regex: s.rename_regex === true,
      hides: list(s.hides).filter(function (h) { return typeof h === "string"; }),
      hide_mode: s.hide_mode === "show" ? "show" : "hide",
      hide_regex: s.hide_regex === true
    };
    changed();
    message("Loaded \u201c" + name + "\u201d.");
    return true;
  };

  rfz.delete_settings = function (name) {
    var all = stored();
    if (!(name in all)) return false;
    delete all[name];
    store(all);
    list_saved();
    message("Deleted \u201c" + name + "\u201d.");
    return true;
  };

  document.addEventListener("DOMContentLoaded", function () {
    on("rfz-toolbox-toggle", function () {
      var panels = el("rfz-toolbox-panels");
      panels.hidden = !panels.hidden;
    });
    document.querySelectorAll(".rfz-toolbox-tab").forEach(function (t) {
      t.addEventListener("click", function () { show_panel(t.getAttribute("data-panel")); });
    });

    on("rfz_highlight_apply", function () {
      var text = el("rfz_highlight_text").value, regex = el("rfz_highlight_regex").checked;
      if (text === "" || refuse_bad_regex(text, regex)) return;
      rfz.settings.highlights.push({ text: text, colour: el("rfz_highlight_colour").value, regex: regex });
      el("rfz_highlight_text").value = "";
      changed();
    });
    on("rfz_highlight_clear", function () { rfz.settings.highlights = []; changed(); });

    on("rfz_rename_apply", function () {
      var from = el("rfz_rename_from").value, to = el("rfz_rename_to").value, regex = el("rfz_rename_regex").checked;
      if (from === "" || refuse_bad_regex(from, regex)) return;
      rfz.settings.rename_regex = regex;
      rfz.settings.renames.push({ from: from, to: to });
      el("rfz_rename_from").value = "";
      el("rfz_rename_to").value = "";
      changed();
    });
    on("rfz_rename_clear", function () { rfz.settings.renames = []; changed(); });
    if (el("rfz_rename_regex")) el("rfz_rename_regex").addEventListener("change", function () {
      rfz.settings.rename_regex = el("rfz_rename_regex").checked;
      changed();
    });

    on("rfz_hide_apply", function () {
      var text = el("rfz_hide_text").value, regex = el("rfz_hide_regex").checked;
      if (text === "" || refuse_bad_regex(text, regex)) return;
      rfz.settings.hide_regex = regex;
      rfz.settings.hide_mode = el("rfz_hide_mode").value === "show" ? "show" : "hide";
      rfz.settings.hides.push(text);
      el("rfz_hide_text").value = "";
      changed();
    });
    on("rfz_hide_clear", function () { rfz.settings.hides = []; changed(); });
    ["rfz_hide_mode", "rfz_hide_regex"].forEach(function (id) {
      if (el(id)) el(id).addEventListener("change", function () {
        rfz.settings.hide_mode = el("rfz_hide_mode").value === "show" ? "show" : "hide";
        rfz.settings.hide_regex = el("rfz_hide_regex").checked;
        changed();
      });
    });

    on("rfz_export_apply", export_chosen);

    on("rfz_save_apply", function () { rfz.save_settings(el("rfz_save_name").value.trim()); });
    on("rfz_load_apply", function () { rfz.load_settings(el("rfz_save_list").value); });
    on("rfz_delete_apply", function () { rfz.delete_settings(el("rfz_save_list").value); });

    refresh_lists();
  });
})();
