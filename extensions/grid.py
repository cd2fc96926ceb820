"""The server extension for Selenium Grid 4 hubs (a standalone server or a hub
with its nodes), registered as "seleniumgrid".

A Grid answers "/status" with {"value": {"ready": ..., "nodes": [...]}}: every
node lists its slots, each slot its stereotype (the capabilities it accepts)
and the session it runs, if any. Capacity and browser versions are read from
the slots of the nodes that are up. A slot whose stereotype names no version
takes a session request that names none, whatever its browser's version is;
it offers the version of the browser program on this machine when its node
runs here, and "latest" otherwise."""
import ipaddress
import shutil
import urllib.parse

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


class SeleniumGrid(BaseServer):
    def _status_url(self):
        root = self.executor
        if root.endswith(WEBDRIVER_PATH):
            root = root[:-len(WEBDRIVER_PATH)]
        return root + "/status"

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
