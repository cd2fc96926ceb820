"""The harness's own browser session: a page served on 127.0.0.1 is rendered."""


def test_headless_chromium_renders_a_local_page(web_server, chrome_driver):
    srv = web_server({"/": "<html><head><title>Привет</title></head><body>x</body></html>"})
    chrome_driver.get(srv.url("/"))
    assert chrome_driver.title == "Привет"


def _orphan(program, env):
    """Starts `program 60` through a shell that exits at once: the process
    outlives its parent, as a browser left behind does. Returns its pid."""
    import subprocess
    out = subprocess.run(["sh", "-c", '"$0" 60 >/dev/null 2>&1 & echo $!', str(program)],
                         env=env, capture_output=True, text=True, check=True).stdout
    return int(out)


def test_leftover_check_counts_this_runs_processes_only(tmp_path):
    import os
    import shutil
    import signal
    from support.chrome import RUN_MARK, browser_processes
    fake = tmp_path / "chromium"
    shutil.copy("/bin/sleep", fake)
    other_run = {k: v for k, v in os.environ.items() if k != RUN_MARK}
    ours, theirs = _orphan(fake, dict(os.environ)), _orphan(fake, other_run)
    try:
        found = browser_processes()
        assert ours in found and theirs not in found
    finally:
        for pid in (ours, theirs):
            os.kill(pid, signal.SIGKILL)
