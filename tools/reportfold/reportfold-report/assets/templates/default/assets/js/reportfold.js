// Page behaviour: errors shown in the page, help texts, and the sample settings every table and
// plot follows: names (the header's rename buttons, then the toolbox's renames), which samples are
// shown (the header's show/hide buttons, then the toolbox's hide list) and highlight colours.
// A sample is always known by its name as found (a table row's data-original-sn); what the page
// shows is worked out from that name each time the settings change.
var rfz = {
  errors: [],
  plots: {},
  settings: { highlights: [], renames: [], rename_regex: false, hides: [], hide_mode: "hide", hide_regex: false },
  rename_column: 0,  // 0: the names as found; i: column i of the configuration's renaming rows
  showhide_button: -1  // the header's show/hide button in force, -1 for none
};

window.addEventListener("error", function (e) {
  rfz.errors.push(String(e.message));
  var box = document.getElementById("rfz-error-dialog");
  if (box) {
    document.getElementById("rfz-error-text").textContent = rfz.errors.join("; ");
    box.hidden = false;
  }
});

rfz.config_list = function (key) {
  var v = (typeof rfz_config === "object" && rfz_config) ? rfz_config[key] : null;
  return Array.isArray(v) ? v : [];
};

// A pattern that is not a valid regular expression matches nothing (the panel says so).
rfz.matcher = function (pattern, regex) {
  if (!regex) return function (text) { return pattern !== "" && text.indexOf(pattern) !== -1; };
  var re;
  try { re = new RegExp(pattern); } catch (e) { return function () { return false; }; }
  return function (text) { return re.test(text); };
};

rfz.valid_regex = function (pattern) {
  try { new RegExp(pattern); return true; } catch (e) { return false; }
};

function rfz_replace_all(text, from, to, regex) {
  if (from === "") return text;
  if (!regex) return text.split(from).join(to);
  try { return text.replace(new RegExp(from, "g"), to); } catch (e) { return text; }
}

// The name a sample (or a series named after it, such as "sample - adapter") is shown under.
rfz.display_name = function (original) {
  var name = String(original);
  if (rfz.rename_column > 0) {
    var rows = rfz.config_list("sample_names_rename");
    var exact = null;
    rows.forEach(function (row) {
      if (exact === null && Array.isArray(row) && row[0] === name && typeof row[rfz.rename_column] === "string")
        exact = row[rfz.rename_column];
    });
    if (exact !== null) {
      name = exact;
    } else {
      // Longer names first, so that a name holding another is replaced whole.
      rows.filter(function (row) {
        return Array.isArray(row) && typeof row[0] === "string" && row[0] !== "" &&
          typeof row[rfz.rename_column] === "string";
      }).sort(function (a, b) { return b[0].length - a[0].length; }).forEach(function (row) {
        name = rfz_replace_all(name, row[0], row[rfz.rename_column], false);
      });
    }
  }
  rfz.settings.renames.forEach(function (r) { name = rfz_replace_all(name, r.from, r.to, rfz.settings.rename_regex); });
  return name;
};

// A pattern matches a sample when it matches the name shown or the name as found.
function rfz_matches_any(patterns, regex, original, shown) {
  return patterns.some(function (p) {
    var m = rfz.matcher(String(p), regex);
    return m(shown) || m(original);
  });
}

rfz.sample_visible = function (original) {
  original = String(original);
  var shown = rfz.display_name(original);
  var b = rfz.showhide_button;
  if (b >= 0) {
    var patterns = rfz.config_list("show_hide_patterns")[b];
    if (!Array.isArray(patterns)) patterns = typeof patterns === "string" ? [patterns] : [];
    var mode = rfz.config_list("show_hide_mode")[b] === "show" ? "show" : "hide";
    var regex = rfz.config_list("show_hide_regex")[b] === true;
    var hit = rfz_matches_any(patterns, regex, original, shown);
    if (mode === "show" ? !hit : hit) return false;
  }
  var hides = rfz.settings.hides;
  if (hides.length > 0) {
    var found = rfz_matches_any(hides, rfz.settings.hide_regex, original, shown);
    if (rfz.settings.hide_mode === "show" ? !found : found) return false;
  }
  return true;
};

// The colour of the last highlight whose pattern matches the sample, or null.
rfz.highlight_colour = function (original) {
  original = String(original);
  var shown = rfz.display_name(original), colour = null;
  rfz.settings.highlights.forEach(function (h) {
    var m = rfz.matcher(h.text, h.regex);
    if (m(shown) || m(original)) colour = h.colour;
  });
  return colour;
};

rfz.any_highlight = function () { return rfz.settings.highlights.length > 0; };

// The samples of the report: the General Statistics rows and the plots' samples. Some tables have
// rows of other things (the overrepresented sequences of a read-quality report): the sample
// settings leave those rows alone. With no General Statistics and no plot, every row is a sample.
rfz.is_sample = function (name) {
  if (!rfz.known_samples) {
    var known = {}, any = false;
    var add = function (n) { known[String(n)] = true; any = true; };
    document.querySelectorAll("#general_stats_table tbody th.rowheader").forEach(function (th) {
      add(th.getAttribute("data-original-sn") !== null ? th.getAttribute("data-original-sn") : th.textContent);
    });
    Object.keys(rfz.plots).forEach(function (id) {
      var plot = rfz.plots[id].plot, cfg = plot.config || {};
      if (plot.plot_type === "bar_graph") (plot.samples || []).forEach(add);
      else if (plot.plot_type === "xy_line") (plot.datasets || []).forEach(function (set) {
        (set || []).forEach(function (s) { add(s.name); });
      });
      else {
        if (cfg.xcats_samples !== false) (plot.xcats || []).forEach(add);
        if (cfg.ycats_samples === true) (plot.ycats || []).forEach(add);
      }
    });
    rfz.known_samples = any ? known : "all";
  }
  return rfz.known_samples === "all" || Object.prototype.hasOwnProperty.call(rfz.known_samples, String(name));
};

rfz.apply_samples = function () {
  document.querySelectorAll("table.rfz-table tbody tr").forEach(function (tr) {
    var th = tr.querySelector("th.rowheader");
    if (!th) return;
    var original = th.getAttribute("data-original-sn");
    if (original === null) { original = th.textContent; th.setAttribute("data-original-sn", original); }
    if (!rfz.is_sample(original)) return;
    var shown = rfz.display_name(original);
    if (th.textContent !== shown) th.textContent = shown;
    tr.classList.toggle("hidden", !rfz.sample_visible(original));
    var colour = rfz.highlight_colour(original);
    tr.classList.toggle("rfz-highlight", colour !== null);
    th.style.color = colour || "";
  });
  document.querySelectorAll("table.rfz-table").forEach(function (table) {
    var rows = table.querySelectorAll("tbody tr");
    var hidden = table.querySelectorAll("tbody tr.hidden").length;
    var note = table.parentNode.querySelector(".rfz-hidden-note[data-table='" + table.id + "']");
    if (!note && hidden > 0) {
      note = document.createElement("p");
      note.className = "rfz-hidden-note";
      note.setAttribute("data-table", table.id);
      table.parentNode.insertBefore(note, table);
    }
    if (note) {
      note.textContent = hidden > 0 ? hidden + " of " + rows.length + " samples hidden." : "";
      note.hidden = hidden === 0;
    }
  });
  if (window.rfz_redraw_all) window.rfz_redraw_all();
};

// The text on the clipboard: through the clipboard interface where the browser offers it, else
// through a selected text box.
rfz.copy_text = function (text) {
  function by_selection() {
    var box = document.createElement("textarea");
    box.value = text;
    box.setAttribute("readonly", "");
    box.style.position = "fixed";
    box.style.left = "-9999px";
    document.body.appendChild(box);
    box.select();
    var ok = false;
    try { ok = document.execCommand("copy"); } catch (e) { ok = false; }
    document.body.removeChild(box);
    return Promise.resolve(ok);
  }
  if (navigator.clipboard && navigator.clipboard.writeText)
    return navigator.clipboard.writeText(text).then(function () { return true; }, by_selection);
  return by_selection();
};

// A table's shown rows (the header row first) as tab-separated text; tabs and line breaks inside a
// cell become blanks.
rfz.table_tsv = function (table) {
  var lines = [];
  table.querySelectorAll("tr").forEach(function (tr) {
    if (tr.classList.contains("hidden")) return;
    var cells = [];
    tr.querySelectorAll("th, td").forEach(function (c) { cells.push(c.textContent.replace(/\s+/g, " ").trim()); });
    lines.push(cells.join("\t"));
  });
  return lines.join("\n") + "\n";
};

// A file from the page, saved by the browser under the given name.
rfz.save_blob = function (blob, filename) {
  var url = URL.createObjectURL(blob);
  var a = document.createElement("a");
  a.href = url;
  a.download = filename;
  a.style.display = "none";
  document.body.appendChild(a);
  a.click();
  document.body.removeChild(a);
  setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
};

rfz.toast = function (text) {
  var t = document.getElementById("rfz-toast");
  if (!t) {
    t = document.createElement("div");
    t.id = "rfz-toast";
    t.className = "rfz-toast";
    document.body.appendChild(t);
  }
  t.textContent = text;
  t.hidden = false;
  clearTimeout(rfz.toast_timer);
  rfz.toast_timer = setTimeout(function () { t.hidden = true; }, 3000);
};

document.addEventListener("DOMContentLoaded", function () {
  document.querySelectorAll(".rfz-help-toggle").forEach(function (b) {
    b.addEventListener("click", function () {
      var help = document.getElementById(b.getAttribute("data-target"));
      if (help) help.hidden = !help.hidden;
    });
  });
  // The header's buttons of the configuration.
  var renames = document.querySelectorAll("button.rfz-rename");
  renames.forEach(function (b) {
    b.addEventListener("click", function () {
      rfz.rename_column = parseInt(b.getAttribute("data-index"), 10) || 0;
      renames.forEach(function (o) { o.classList.toggle("active", o === b); });
      rfz.apply_samples();
    });
  });
  var showhides = document.querySelectorAll("button.rfz-showhide");
  showhides.forEach(function (b) {
    b.addEventListener("click", function () {
      var i = parseInt(b.getAttribute("data-index"), 10);
      rfz.showhide_button = rfz.showhide_button === i ? -1 : i;
      showhides.forEach(function (o) {
        o.classList.toggle("active", parseInt(o.getAttribute("data-index"), 10) === rfz.showhide_button);
      });
      rfz.apply_samples();
    });
  });
  // "Copy table": the table its data-clipboard-target names.
  document.querySelectorAll(".rfz_table_copy_btn").forEach(function (b) {
    b.addEventListener("click", function () {
      var target = b.getAttribute("data-clipboard-target") || "";
      var table = target.charAt(0) === "#" ? document.getElementById(target.slice(1)) : null;
      if (!table) return;
      rfz.copy_text(rfz.table_tsv(table)).then(function (ok) {
        rfz.toast(ok ? "Table copied to the clipboard." : "The browser did not allow copying the table.");
      });
    });
  });
});
