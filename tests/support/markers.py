"""Tags for fixtures, read by tests/conftest.py when it marks the tests.
(Imported by the root conftest: it imports nothing that acts at import.)"""


def starts_browser(fixture_function):
    """Tags a fixture that starts a browser or a driver (itself or through the
    runs it makes): a test that uses it, directly or through other fixtures,
    gets the `browser` marker (see tests/conftest.py). Put it below
    `@pytest.fixture`."""
    fixture_function.starts_browser = True
    return fixture_function
