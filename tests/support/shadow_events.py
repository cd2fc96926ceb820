"""A page script for suites whose elements live in shadow roots, in frames
too: the document logs each event by its innermost target (the first
element on the composed path, so an element inside a shadow root logs by
its own id) into the top document's log element, one line each. A hover is
logged on buttons only; a drag from the element "src" logs where it ends."""

LISTENERS = """<script>
function logEvent(text) { window.top.document.getElementById('log').textContent += text + "\\n"; }
function inner(e) { var t = e.composedPath()[0]; return t.id || t.tagName.toLowerCase(); }
['click', 'dblclick', 'contextmenu', 'mouseover', 'keydown'].forEach(function (kind) {
  document.addEventListener(kind, function (e) {
    if (kind == 'contextmenu') e.preventDefault();
    if (kind == 'mouseover' && e.composedPath()[0].tagName != 'BUTTON') return;
    logEvent(kind + ':' + inner(e) + (kind == 'keydown' ? ':' + e.key : ''));
  });
});
var dragged = null;
document.addEventListener('mousedown', function (e) {
  if (inner(e) == 'src') { e.preventDefault(); dragged = 'src'; }
});
document.addEventListener('mouseup', function (e) {
  if (dragged) logEvent('drop:' + dragged + '->' + inner(e));
  dragged = null;
});
</script>"""


def events(browser):
    """The lines of the top document's log, read from whatever document the session is in."""
    text = browser._driver.execute_script(
        "return window.top.document.getElementById('log').textContent")
    return [line for line in text.split("\n") if line]
