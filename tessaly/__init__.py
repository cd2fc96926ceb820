"""The entry script's own modules: the parts of a run that main.py puts in order."""
