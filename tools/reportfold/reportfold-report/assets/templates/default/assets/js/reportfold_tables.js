// Tables: a click on a column heading sorts the rows by that column (numbers by value).
document.addEventListener("DOMContentLoaded", function () {
  "use strict";
  function cell_value(td) {
    if (!td) return null;
    var text = td.textContent.trim();
    var n = parseFloat(text.replace(/,/g, ""));
    return isNaN(n) ? text.toLowerCase() : n;
  }
  document.querySelectorAll("table.rfz-table").forEach(function (table) {
    var heads = table.querySelectorAll("thead th");
    heads.forEach(function (th, column) {
      th.addEventListener("click", function () {
        var descending = !th.classList.contains("sorted-desc");
        heads.forEach(function (h) { h.classList.remove("sorted-asc", "sorted-desc"); });
        th.classList.add(descending ? "sorted-desc" : "sorted-asc");
        var body = table.querySelector("tbody");
        var rows = Array.prototype.slice.call(body.querySelectorAll("tr"));
        rows.sort(function (a, b) {
          var x = cell_value(a.children[column]), y = cell_value(b.children[column]);
          if (x === y) return 0;
          if (x === null || x === "") return 1;
          if (y === null || y === "") return -1;
          var less = (typeof x === typeof y) ? x < y : typeof x === "number";
          return (less ? -1 : 1) * (descending ? -1 : 1);
        });
        rows.forEach(function (r) { body.appendChild(r); });
      });
    });
  });
});
