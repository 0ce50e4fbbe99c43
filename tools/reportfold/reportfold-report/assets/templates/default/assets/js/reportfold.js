// Page behaviour: errors shown in the page, the toolbox, help texts, highlighting and hiding
// samples in tables and plots.
var rfz = { errors: [], plots: {}, hidden: [], highlighted: [] };

window.addEventListener("error", function (e) {
  rfz.errors.push(String(e.message));
  var box = document.getElementById("rfz-error-dialog");
  if (box) {
    document.getElementById("rfz-error-text").textContent = rfz.errors.join("; ");
    box.hidden = false;
  }
});

rfz.sample_visible = function (name) {
  for (var i = 0; i < rfz.hidden.length; i++) if (name.indexOf(rfz.hidden[i]) !== -1) return false;
  return true;
};

rfz.apply_samples = function () {
  document.querySelectorAll("table.rfz-table tbody tr").forEach(function (tr) {
    var th = tr.querySelector("th.rowheader");
    if (!th) return;
    var name = th.getAttribute("data-original-sn") || th.textContent;
    tr.classList.toggle("hidden", !rfz.sample_visible(name));
    var lit = rfz.highlighted.some(function (t) { return t !== "" && name.indexOf(t) !== -1; });
    tr.classList.toggle("rfz-highlight", lit);
  });
  if (window.rfz_redraw_all) window.rfz_redraw_all();
};

document.addEventListener("DOMContentLoaded", function () {
  var toggle = document.getElementById("rfz-toolbox-toggle");
  if (toggle) toggle.addEventListener("click", function () {
    var panels = document.getElementById("rfz-toolbox-panels");
    panels.hidden = !panels.hidden;
  });
  document.querySelectorAll(".rfz-help-toggle").forEach(function (b) {
    b.addEventListener("click", function () {
      var help = document.getElementById(b.getAttribute("data-target"));
      if (help) help.hidden = !help.hidden;
    });
  });
  var on = function (id, f) { var el = document.getElementById(id); if (el) el.addEventListener("click", f); };
  on("rfz_highlight_apply", function () {
    rfz.highlighted = [document.getElementById("rfz_highlight_text").value];
    rfz.apply_samples();
  });
  on("rfz_hide_apply", function () {
    var t = document.getElementById("rfz_hide_text").value;
    if (t !== "") rfz.hidden.push(t);
    rfz.apply_samples();
  });
  on("rfz_hide_clear", function () { rfz.hidden = []; rfz.apply_samples(); });
});
