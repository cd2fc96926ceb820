"""A trigger for the example suite: every test that names it (trigger="demostart",
or the whole run with -P TRIGGER=demostart) starts on the demo site's main page,
and the test's data scope gets `start_page`, the address it started from,
which the test's actions read with ARG."""
from parameter import CONFIG
from trigger import BaseTrigger


class DemoStart(BaseTrigger):
    def setup_test(self, browser, test_id, test_scope, test_args):
        browser.get_url("/")
        test_scope["start_page"] = CONFIG.BASE_URL
