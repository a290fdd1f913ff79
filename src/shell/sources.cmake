# The start of the program and the root shells of the two interfaces.
set(VELMORA_SOURCES
  main.cpp
  app.cpp
  leave_dialog.cpp
  app_v3.cpp
)
