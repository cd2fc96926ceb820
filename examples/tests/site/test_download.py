"""The report behind the download link: its name and size."""
from dsl import *

REPORT_SIZE = 48  # bytes of the demo site's report.csv

TEST["Скачивание отчёта"](
    URL("/download"),
    CLICK("#report"),
    CHECK_DOWNLOAD("report.csv", REPORT_SIZE, timeout=20),
)
