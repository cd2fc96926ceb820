"""The harness's own browser session: a page served on 127.0.0.1 is rendered."""


def test_headless_chromium_renders_a_local_page(web_server, chrome_driver):
    srv = web_server({"/": "<html><head><title>Привет</title></head><body>x</body></html>"})
    chrome_driver.get(srv.url("/"))
    assert chrome_driver.title == "Привет"
