# Subsystem 7: standalone workspace models: progress, presets, appearance composer (no widgets).
set(VELMORA_SOURCES
)
