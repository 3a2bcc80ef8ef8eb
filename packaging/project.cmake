# Who and where the project is: the one place a release changes. The
# installed files, the hosts' window identity (through the generated
# project_identity.h) and the texts that name a home all take it from here.
# The addresses are placeholders until the project has a home of its own.

set(SKIVORA_NAME "Skivora")
set(SKIVORA_COMMAND "skivora")
# The AppStream component id. The desktop entry is named after it, and the
# window carries it: Wayland's app_id and the class of X11's WM_CLASS (which
# the entry's StartupWMClass repeats), so a task bar finds the entry's icon.
set(SKIVORA_APP_ID "org.example.skivora")
set(SKIVORA_AUTHORS "The Skivora developers")
set(SKIVORA_COPYRIGHT_YEARS "2026")
set(SKIVORA_EMAIL "skivora@example.org")
set(SKIVORA_HOMEPAGE "https://example.org/skivora/")
set(SKIVORA_BUGTRACKER "https://example.org/skivora/issues/")
set(SKIVORA_VCS_BROWSER "https://example.org/skivora/source/")
# Where the corresponding source of every package can be had: the upstream
# tarball of each release (scripts/orig-tarball.sh makes it) and the Debian
# source package built from it.
set(SKIVORA_SOURCE "https://example.org/skivora/source/")
# The revision of the Debian packages the project makes of its releases.
set(SKIVORA_DEBIAN_REVISION "1")

# Script mode (cmake -P cmake/debian_changelog.cmake) wants the names alone.
if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
set(SKIVORA_SOURCE_TARBALL "${SKIVORA_COMMAND}_${PROJECT_VERSION}.orig.tar.gz")

# What the programs need of it, as a header: `#include "project_identity.h"`
# with the target skivora_project linked.
configure_file(${CMAKE_CURRENT_LIST_DIR}/project_identity.h.in
               ${PROJECT_BINARY_DIR}/generated/project_identity.h @ONLY)
add_library(skivora_project INTERFACE)
target_include_directories(skivora_project INTERFACE ${PROJECT_BINARY_DIR}/generated)
