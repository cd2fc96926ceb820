"""The demo site of the example suite: a log-in form, a list that fills after
a delay, a table, a download link, a page for the benchmark and a single-page
"todo list" app.

Run it as a program: it serves on 127.0.0.1 on a free port (or --port),
prints its base address as the first line of its output and serves until it
is stopped (SIGTERM, SIGINT, or the end of its standard input with --stdin).
Other scripts import `start()` to serve it from a thread of their own."""
import argparse
import http.server
import signal
import sys
import threading

# The file behind the download link; the suite checks its size.
REPORT_CSV = "номер;сумма\n1001;250\n1002;120\n1003;75\n".encode("utf-8")

STYLE = "<style>body{font-family:sans-serif} .hidden{display:none}</style>"


def page(title, body):
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%s</title>%s</head>"
            "<body>%s</body></html>" % (title, STYLE, body)).encode("utf-8")


PAGES = {
    "/": page("Демо", """
<h1 id="title">Демонстрационный сайт</h1>
<ul id="menu">
  <li><a id="to-login" href="/login">Вход</a></li>
  <li><a id="to-list" href="/list">Список</a></li>
  <li><a id="to-table" href="/table">Таблица</a></li>
  <li><a id="to-download" href="/download">Отчёт</a></li>
</ul>"""),
    # The check is the page's own: the password "secret" lets any user in.
    "/login": page("Вход", """
<form id="login">
  <input id="user" name="user" placeholder="Пользователь">
  <input id="password" name="password" type="password" placeholder="Пароль">
  <button id="submit" type="submit">Войти</button>
</form>
<p id="message"></p>
<script>
document.getElementById('login').addEventListener('submit', function (e) {
  e.preventDefault();
  var user = document.getElementById('user').value;
  var ok = document.getElementById('password').value === 'secret';
  var message = document.getElementById('message');
  message.className = ok ? 'ok' : 'error';
  message.textContent = ok ? 'Добро пожаловать, ' + user : 'Неверный пароль';
  if (ok) document.title = 'Кабинет ' + user;
});
</script>"""),
    # The items come 800 ms after the load, one after another.
    "/list": page("Список", """
<p id="state">Загрузка…</p>
<ul id="items"></ul>
<script>
setTimeout(function () {
  ['Яблоко', 'Груша', 'Слива'].forEach(function (text, i) {
    var li = document.createElement('li');
    li.className = 'item';
    li.textContent = text;
    document.getElementById('items').appendChild(li);
  });
  document.getElementById('state').textContent = 'Готово';
  document.title = 'Список готов';
}, 800);
</script>"""),
    "/table": page("Таблица", """
<table id="orders">
  <thead><tr><th>Номер</th><th>Сумма</th><th>Статус</th></tr></thead>
  <tbody>
    <tr><td>1001</td><td class="sum">250</td><td class="status">оплачен</td></tr>
    <tr><td>1002</td><td class="sum">120</td><td class="status">оплачен</td></tr>
    <tr><td>1003</td><td class="sum">75</td><td class="status">оплачен</td></tr>
  </tbody>
</table>"""),
    "/download": page("Отчёт", '<a id="report" href="/files/report.csv">Скачать отчёт</a>'),
    # The benchmark's page: the result is written 50 ms after the click.
    "/bench": page("Замер", """
<input id="value"><button id="go">Отправить</button><p id="result"></p>
<script>
document.getElementById('go').addEventListener('click', function () {
  var value = document.getElementById('value').value;
  setTimeout(function () {
    document.getElementById('result').textContent = 'готово ' + value;
  }, 50);
});
</script>"""),
    # A single-page app as today's frameworks make them: the list is drawn
    # again by script after every change (its elements are new each time),
    # an input adds on Enter, a double click opens an edit field, and the
    # filters are routes in the address's hash.
    "/todo": page("Дела", """
<h1>Дела</h1>
<input id="new-todo" placeholder="Что нужно сделать?" autofocus>
<ul id="todo-list"></ul>
<footer id="footer" class="hidden">
  <span id="todo-count"></span>
  <ul id="filters">
    <li><a href="#/">Все</a></li>
    <li><a href="#/active">Активные</a></li>
    <li><a href="#/completed">Выполненные</a></li>
  </ul>
  <button id="clear-completed">Удалить выполненные</button>
</footer>
<script>
(function () {
  var todos = [], next = 1, editing = null, queued = false;
  var list = document.getElementById('todo-list');
  function route() {
    var h = location.hash.replace(/^#\\/?/, '');
    return h === 'active' || h === 'completed' ? h : 'all';
  }
  function esc(t) {
    return t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
  }
  function shown(t) {
    var r = route();
    return r === 'all' || (r === 'completed') === t.done;
  }
  // Drawn in a microtask after the change, as a framework batches it.
  function render() {
    if (queued) return;
    queued = true;
    Promise.resolve().then(draw);
  }
  function draw() {
    queued = false;
    list.innerHTML = todos.filter(shown).map(function (t) {
      var cls = (t.done ? 'completed' : '') + (t.id === editing ? ' editing' : '');
      return '<li data-id="' + t.id + '" class="' + cls.trim() + '">' +
        '<input class="toggle" type="checkbox"' + (t.done ? ' checked' : '') + '>' +
        '<label>' + esc(t.title) + '</label><button class="destroy">×</button>' +
        (t.id === editing ? '<input class="edit" value="' + esc(t.title) + '">' : '') +
        '</li>';
    }).join('');
    var left = todos.filter(function (t) { return !t.done; }).length;
    document.getElementById('todo-count').textContent = 'Осталось: ' + left;
    document.getElementById('footer').className = todos.length ? '' : 'hidden';
    document.getElementById('clear-completed').className =
      todos.some(function (t) { return t.done; }) ? '' : 'hidden';
    var links = document.querySelectorAll('#filters a');
    for (var i = 0; i < links.length; i++)
      links[i].className = links[i].getAttribute('href') === '#/' + (route() === 'all' ? '' : route())
        ? 'selected' : '';
    document.title = left ? 'Дела (' + left + ')' : 'Дела';
    var edit = list.querySelector('.edit');
    if (edit) { edit.focus(); edit.setSelectionRange(edit.value.length, edit.value.length); }
  }
  function byItem(el) {
    var li = el.closest('li'), id = li && Number(li.getAttribute('data-id'));
    return todos.filter(function (t) { return t.id === id; })[0];
  }
  function save(el) {
    var t = byItem(el), title = el.value.trim();
    editing = null;
    if (!t) return;
    if (title) t.title = title; else todos.splice(todos.indexOf(t), 1);
    render();
  }
  document.getElementById('new-todo').addEventListener('keydown', function (e) {
    var title = this.value.trim();
    if (e.key !== 'Enter' || !title) return;
    todos.push({id: next++, title: title, done: false});
    this.value = '';
    render();
  });
  list.addEventListener('click', function (e) {
    var t = byItem(e.target);
    if (!t) return;
    if (e.target.className === 'toggle') t.done = e.target.checked;
    else if (e.target.className === 'destroy') todos.splice(todos.indexOf(t), 1);
    else return;
    render();
  });
  list.addEventListener('dblclick', function (e) {
    if (e.target.tagName !== 'LABEL') return;
    editing = byItem(e.target).id;
    render();
  });
  list.addEventListener('keydown', function (e) {
    if (e.target.className !== 'edit') return;
    if (e.key === 'Enter') save(e.target);
    else if (e.key === 'Escape') { editing = null; render(); }
  });
  list.addEventListener('focusout', function (e) {
    if (e.target.className === 'edit' && editing !== null) save(e.target);
  });
  document.getElementById('clear-completed').addEventListener('click', function () {
    todos = todos.filter(function (t) { return !t.done; });
    render();
  });
  window.addEventListener('hashchange', render);
  render();
})();
</script>"""),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        headers, status = {}, 200
        if path in PAGES:
            body, kind = PAGES[path], "text/html; charset=utf-8"
        elif path == "/files/report.csv":
            body, kind = REPORT_CSV, "text/csv; charset=utf-8"
            headers["Content-Disposition"] = "attachment; filename=report.csv"
        else:
            body, kind, status = page("Не найдено", "<h1>404</h1>"), "text/html; charset=utf-8", 404
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


def start(port=0):
    """Serves the site from a daemon thread; gives (server, base address)."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_address[1]


def main():
    parser = argparse.ArgumentParser(description="Демонстрационный сайт примеров")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--stdin", action="store_true",
                        help="остановиться, когда закроется стандартный ввод")
    args = parser.parse_args()
    server, base = start(args.port)
    print(base, flush=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    if args.stdin:
        threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    stop.wait()
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
