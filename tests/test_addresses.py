"""Addresses with a user part or a signed query, through every place that
shows one: one rule masks the password (messages, listings), one takes the
user part out (printable forms, debug pairs, records, console rows)."""
import pytest

import dsl
import engine
import errors
import parameter
from grammel import PRINT, TEST
from navicor import install

# (address, the password in it, the host part that stays)
HOSTILE = [
    ("http://anna:pa/ss@host.test/x", "pa/ss", "host.test/x"),
    ("http://anna:p@ss@host.test/x", "p@ss", "host.test/x"),
    ("http://anna:p:ss@host.test:8080/x", "p:ss", "host.test:8080/x"),
    ("http://anna:pa ss@host.test/x", "pa ss", "host.test/x"),
    ("http://anna:p%40s%2Fs@host.test/x", "p%40s%2Fs", "host.test/x"),
    ("anna:pa/ss@host.test/x", "pa/ss", "host.test/x"),
    ("http://anna:v6pass@[::1]:8080/x", "v6pass", "[::1]:8080/x"),
    ("https://anna:v6pass@[2001:db8::1]/x#top", "v6pass", "[2001:db8::1]/x#top"),
]


@pytest.fixture(scope="module")
def ct():
    import _commontest
    return _commontest


def masked_places(ct):
    return [ct.mask_password, parameter._mask_password]


def stripped_places(ct):
    def record_url(address):
        r = engine.ReportData(PRINT("x"), None, TEST["адреса"](PRINT("x")), None, None)
        r.__dict__["_current_url"] = address
        return r.url
    return [
        ct.strip_user_info,
        lambda a: repr(dsl.URL(a)),
        lambda a: str(dsl.URL(a).debug_data()),
        record_url,
        lambda a: ct.strip_user_info_in_text("Адрес: %s." % a),
    ]


@pytest.mark.parametrize("address, password, host", HOSTILE)
def test_every_place_masks_the_password(ct, address, password, host):
    for place in masked_places(ct):
        shown = place(address)
        assert password not in shown and "anna:***@" + host in shown, (place, shown)


@pytest.mark.parametrize("address, password, host", HOSTILE)
def test_every_place_takes_the_user_part_out(ct, address, password, host):
    for i, place in enumerate(stripped_places(ct)):
        if i == 4 and (" " in password or "://" not in address):
            continue     # inside a text, an address has a scheme and no blank
        shown = place(address)
        assert password not in shown and "anna" not in shown and host in shown, (i, shown)


@pytest.mark.parametrize("text", [
    "http://[::1]:8080/a@b", "http://host.test/a@b/c", "host.test:4444/wd/hub", "просто текст",
    "mailbox anna@host.test", "http://host.test/?q=a b",
])
def test_addresses_without_a_user_part_stay(ct, text):
    assert ct.strip_user_info(text) == text
    assert ct.strip_user_info_in_text(text) == text


@pytest.mark.parametrize("address", [
    "data:text/html,<title>x</title><p>anna:pw@host.test/?token=t</p>",
    "DATA:text/plain,anna:pw@host.test",
    "about:blank",
    "chrome://version",
    "file:///tmp/a@b.html",
])
def test_addresses_that_name_no_host_are_taken_as_written(ct, address):
    assert ct.strip_user_info(address) == address
    assert ct.mask_password(address) == address
    assert dsl.URL(address).debug_data() == [("URL", address)]
    assert repr(dsl.URL(address)) == "URL(%r)" % address


@pytest.mark.parametrize("address, shown", [
    ("http://qa:pw9@127.0.0.1:1?token=tok77zz", "http://qa:***@127.0.0.1:1?token=***"),
    ("http://127.0.0.1:1/a.zip?X-Sig=a/b&ttl=5#f", "http://127.0.0.1:1/a.zip?X-Sig=***&ttl=***#f"),
    ("http://u:p/w@hub:4444/wd/hub?token=t;flag", "http://u:***@hub:4444/wd/hub?token=***;flag"),
    ("hub:4444/wd/hub?token=t", "hub:4444/wd/hub?token=***"),
    ("Что? Да=нет", "Что? Да=нет"),
])
def test_query_values_are_masked_in_messages(ct, address, shown):
    assert ct.mask_password(address) == shown
    assert ct.mask_password("Сервер %s недоступен" % address).startswith("Сервер ")


def test_a_signed_address_is_refused_without_its_token(tmp_path):
    with pytest.raises(errors.InstallError) as caught:
        install("http://qa:pw9@127.0.0.1:1?token=tok77zz", str(tmp_path / "never"))
    assert str(caught.value) == "Неверная ссылка http://qa:***@127.0.0.1:1?token=***"
