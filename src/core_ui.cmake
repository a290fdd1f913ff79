# Subsystem 1: window, root shells, theme and view kit.
set(VELMORA_SOURCES
)
