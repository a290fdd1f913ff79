# The start of the program and the root shells of the two interfaces.
set(VELMORA_SOURCES
  shell/main.cpp
  shell/app.cpp
  shell/app_v3.cpp
)
