# Subsystem 6: standalone documents, events and login (services, no widgets).
set(VELMORA_SOURCES
)
