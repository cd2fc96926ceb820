"""The server extension for Selenium Grid 4 hubs (a standalone server or a hub
with its nodes), registered as "seleniumgrid".

A Grid answers "/status" with {"value": {"ready": ..., "nodes": [...]}}: every
node lists its slots, each slot its stereotype (the capabilities it accepts)
and the session it runs, if any. Capacity and browser versions are read from
the slots of the nodes that are up. A slot whose stereotype names no version
takes a session request that names none, whatever its browser's version is;
it offers the version of the browser program on this machine when its node
runs here, and "latest" otherwise.

Downloads: a node started with `--enable-managed-downloads true` keeps the
files that a session downloads when the session asks for it (its slots'
stereotypes say "se:downloadsEnabled": true). A session asks only where the
Grid offers it and downloads are on (`DOWNLOAD_DIR`); the download checks then
read the session's files from "/session/<id>/se/files", and a file they check
is copied into the session's local download folder."""
import base64
import binascii
import io
import ipaddress
import json
import os
import shutil
import urllib.parse
import zipfile

import requests

from errors import ServerError
from hostrel import BaseServer
from parameter import CONFIG
from toolkin import get_api_json, linux_browser_version

# The programs a node on this machine starts for a browser name when its
# stereotype names no binary.
LOCAL_PROGRAMS = {"chrome": ("chromium", "chromium-browser", "google-chrome", "google-chrome-stable"),
                  "firefox": ("firefox", "firefox-esr"),
                  "MicrosoftEdge": ("microsoft-edge", "microsoft-edge-stable")}
# The offer of a slot whose browser version cannot be known from here.
ANY_VERSION = "latest"
# The address of a Grid may end in its WebDriver path; its status is at the root.
WEBDRIVER_PATH = "/wd/hub"
# The capability by which a session asks the Grid to keep its downloads.
MANAGED_DOWNLOADS = "se:downloadsEnabled"
JSON_BODY = {"Content-Type": "application/json; charset=utf-8"}


def grid_status(answer):
    """The "value" object of a Grid's status answer, or None when the answer
    is not a Grid's."""
    if not isinstance(answer, dict):
        return None
    value = answer.get("value")
    if not isinstance(value, dict) or "ready" not in value:
        return None
    if not isinstance(value.get("nodes"), list):
        return None
    return value


def is_loopback(url):
    try:
        host = urllib.parse.urlsplit(url if "://" in url else "http://" + url).hostname or ""
    except ValueError:
        return False
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def local_version(browser_name):
    """The version of the browser program on this machine, "" when there is none."""
    for name in LOCAL_PROGRAMS.get(browser_name, ()):
        path = shutil.which(name)
        if path:
            try:
                version = linux_browser_version(path)
            except Exception:  # a program that cannot say its version is not used
                continue
            if version:
                return str(version)
    return ""


def zip_member(contents, name):
    """The bytes of the member `name` of a zip archive given in base64, or
    None when the archive holds no such file."""
    try:
        archive = zipfile.ZipFile(io.BytesIO(base64.b64decode(contents, validate=True)))
    except (binascii.Error, TypeError, ValueError, zipfile.BadZipFile):
        return None
    with archive:
        for member in archive.infolist():
            if not member.is_dir() and member.filename == name:
                return archive.read(member)
    return None


class SeleniumGrid(BaseServer):
    def _root(self):
        root = self.executor
        if root.endswith(WEBDRIVER_PATH):
            root = root[:-len(WEBDRIVER_PATH)]
        return root

    def _status_url(self):
        return self._root() + "/status"

    def _shown_executor(self):
        # The base's repr shows the address with its password masked.
        return BaseServer.__repr__(self)[len(type(self).__name__) + 2:]

    def _status(self):
        try:
            status = grid_status(get_api_json(self._status_url(), CONFIG.REMOTE_TIMEOUT))
        except RecursionError:
            status = None
        if status is None:
            raise ServerError("Отсутствует информация о сервере " + self._shown_executor())
        return status

    def _slots(self, status):
        """(node, slot) of every slot of the nodes that take sessions."""
        for node in status["nodes"]:
            if not isinstance(node, dict) or node.get("availability", "UP") != "UP":
                continue
            slots = node.get("slots")
            for slot in slots if isinstance(slots, list) else ():
                if isinstance(slot, dict):
                    yield node, slot

    def is_match(self):
        # An error here would end the selection for every extension after this
        # one: an address that cannot be asked, or answers in another form,
        # is left to them.
        try:
            answer = get_api_json(self._status_url(), CONFIG.REMOTE_TIMEOUT)
        except (requests.RequestException, ValueError, RecursionError):
            return False
        return grid_status(answer) is not None

    @property
    def quota(self):
        slots = [slot for _, slot in self._slots(self._status())]
        return len(slots), sum(1 for slot in slots if slot.get("session"))

    def _slot_version(self, node, stereotype):
        version = stereotype.get("browserVersion")
        if isinstance(version, str) and version:
            return version
        if is_loopback(self.executor) and is_loopback(str(node.get("uri", ""))):
            return local_version(self.browser_name) or ANY_VERSION
        return ANY_VERSION

    def get_remote_versions(self):
        # Asked once per server object, as the base does.
        if getattr(self, "_versions", None):
            return list(self._versions)
        offered, names = [], []
        for node, slot in self._slots(self._status()):
            stereotype = slot.get("stereotype")
            if not isinstance(stereotype, dict):
                continue
            name = stereotype.get("browserName")
            if isinstance(name, str) and name not in names:
                names.append(name)
            if name == self.browser_name:
                version = self._slot_version(node, stereotype)
                if version not in offered:
                    offered.append(version)
        if not names:
            raise ServerError("Отсутствует информация о браузерах на сервере " + self._shown_executor())
        if not offered:
            raise ServerError("Браузер %s недоступен на сервере %s\n Доступные браузеры: %s"
                              % (self.browser_name, self._shown_executor(), ", ".join(names)))
        self._versions = offered
        return list(offered)

    def server_version(self):
        # A Grid has no "/ping": its nodes say which Grid they run.
        for node in self._status()["nodes"]:
            if isinstance(node, dict) and node.get("version"):
                return node["version"]
        raise ServerError("Отсутствует информация о сервере " + self._shown_executor())

    # ---- downloads kept by the Grid ----

    def _offers_downloads(self):
        for _, slot in self._slots(self._status()):
            stereotype = slot.get("stereotype")
            if (isinstance(stereotype, dict) and stereotype.get("browserName") == self.browser_name
                    and stereotype.get(MANAGED_DOWNLOADS) is True):
                return True
        return False

    def capability(self):
        # A Grid that does not keep downloads would match no slot to a
        # session that asks for it: only asked where a slot offers it.
        self._downloads = bool(CONFIG.DOWNLOAD_DIR) and self._offers_downloads()
        if self._downloads:
            return MANAGED_DOWNLOADS, True
        return BaseServer.capability(self)

    def _files(self, method, body=None):
        """The "value" of the session's files endpoint; None when the session
        keeps no downloads or the Grid refuses the request."""
        if not getattr(self, "_downloads", False) or not self.session_id:
            return None
        url = "%s/session/%s/se/files" % (self._root(), self.session_id)
        # The Grid reads a body only when its type names the encoding.
        if body is None:
            answer = requests.request(method, url, timeout=CONFIG.REMOTE_TIMEOUT)
        else:
            answer = requests.request(method, url, data=json.dumps(body).encode("utf-8"),
                                      headers=JSON_BODY, timeout=CONFIG.REMOTE_TIMEOUT)
        if answer.status_code != 200:
            return None
        try:
            value = answer.json().get("value")
        except (ValueError, AttributeError):
            return None
        return value if isinstance(value, dict) else {}

    def download_files(self):
        value = self._files("GET") or {}
        names = value.get("names")
        return [name for name in names if isinstance(name, str)] if isinstance(names, list) else []

    def _download(self, name):
        """The bytes of the downloaded file `name`; FileNotFoundError while
        the session has no such file (a download in progress has another
        name), or an empty one."""
        if name not in self.download_files():
            raise FileNotFoundError(name)
        value = self._files("POST", {"name": name}) or {}
        data = zip_member(value.get("contents"), name)
        if not data:
            raise FileNotFoundError(name)
        return data

    def get_download_file(self, name, download_dir):
        # The name is a bare file name (the browser checks it): the copy
        # stays inside the session's download folder.
        if not download_dir or os.path.basename(name) != name or name in ("", ".", ".."):
            raise FileNotFoundError(name)
        data = self._download(name)
        path = os.path.join(download_dir, name)
        with open(path, "wb") as copy:
            copy.write(data)
        return path

    def get_size_download_file(self, name):
        return len(self._download(name))

    def del_download_file(self, name):
        # The Grid removes a session's files all at once; the cleaning
        # between tests removes every one anyway.
        if name in self.download_files():
            self._files("DELETE")
