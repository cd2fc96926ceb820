"""The demo site of the example suite: a log-in form, a list that fills after
a delay, a table, a download link and a page for the benchmark.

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
