# Subsystem 6: screens of the standalone login and dashboard.
set(VELMORA_SOURCES
  auth/view/auth_page.cpp
  dash/view/dash_page.cpp
  splash/splash_page.cpp
)
