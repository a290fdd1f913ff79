# Subsystem 4: process signing model and document services (no widgets).
set(VELMORA_SOURCES
)
