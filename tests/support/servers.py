"""The server extension the suites share: it serves every hub on 127.0.0.1
(the test hubs of support/hub.py) and no other executor."""
from hostrel import BaseServer


class LocalHub(BaseServer):
    def is_match(self):
        return "//127.0.0.1:" in self.executor
