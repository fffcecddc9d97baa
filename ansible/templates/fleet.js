(function () {
  var table = document.getElementById("fleet");
  var buttons = table.tHead.getElementsByTagName("button");
  var filter = document.getElementById("filter");
  function compare(a, b) {
    var x = Number(a), y = Number(b);
    if (a !== "" && b !== "" && !isNaN(x) && !isNaN(y)) return x - y;
    return a < b ? -1 : a > b ? 1 : 0;
  }
  // Sorting sets each row's place in the grid's order: the rows stay where they are in the
  // document and keep their layout, which a table of thousands of rows would otherwise redo.
  function sortBy(column) {
    var th = buttons[column].parentNode;
    var ascending = th.getAttribute("aria-sort") !== "ascending";
    var rows = Array.prototype.map.call(table.tBodies[0].rows, function (row) {
      return [row.cells[column].getAttribute("data-sort"), row.cells[0].getAttribute("data-sort"), row];
    });
    rows.sort(function (a, b) {
      var order = compare(a[0], b[0]) || compare(a[1], b[1]);
      return ascending ? order : -order;
    });
    for (var i = 0; i < buttons.length; i++) buttons[i].parentNode.removeAttribute("aria-sort");
    th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
    rows.forEach(function (entry, place) { entry[2].style.order = place; });
  }
  for (var i = 0; i < buttons.length; i++) {
    buttons[i].addEventListener("click", sortBy.bind(null, i));
  }
  // A row is shown when it holds the filter's text and is of the state chosen, if any.
  var state = document.getElementById("state");
  function show() {
    var wanted = filter.value.toLowerCase();
    var rows = table.tBodies[0].rows;
    for (var i = 0; i < rows.length; i++) {
      rows[i].hidden = (wanted !== "" && rows[i].textContent.toLowerCase().indexOf(wanted) < 0) ||
        (state.value !== "" && rows[i].getAttribute("data-state") !== state.value);
    }
  }
  filter.hidden = false;
  state.hidden = false;
  filter.addEventListener("input", show);
  state.addEventListener("change", show);
})();
