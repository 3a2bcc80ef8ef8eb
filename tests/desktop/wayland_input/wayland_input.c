/* A virtual pointer and keyboard that stay connected, for the Wayland tests:
 * wlroots compositors take input from them as from real devices (there is
 * no /dev/uinput here, and a keyboard that comes and goes with one command
 * is gone before a client binds it).
 *
 * usage: skivora_wayland_input WIDTH HEIGHT [LAYOUT [VARIANT]]
 *   WIDTH HEIGHT: the output layout's size; LAYOUT, VARIANT: the keyboard's
 *   XKB layout (default us)
 * Commands on stdin, one a line; "sync" answers "ok" once the compositor has
 * handled everything before it:
 *   move X Y            pointer to the centre of layout pixel (X, Y)
 *   point X Y           pointer to layout position (X, Y), in eighths of a pixel
 *                       (a program pixel may be a fraction of a layout one)
 *   press [BUTTON]      BUTTON (evdev code, default BTN_LEFT) down
 *   release [BUTTON]
 *   key CODE down|up    an evdev key code (KEY_ESC is 1)
 *   sweep X1 Y1 X2 Y2 STEPS MS   a held left button moved in STEPS steps,
 *                       MS milliseconds apart
 *   sleep MS
 *   sync
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#define BTN_LEFT 0x110

static struct wl_seat *seat;
static struct zwlr_virtual_pointer_manager_v1 *pointer_manager;
static struct zwp_virtual_keyboard_manager_v1 *keyboard_manager;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    keyboard_manager =
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* Sends what is queued, waiting while the compositor's socket is full (a
 * burst outruns it). */
static int flush_all(struct wl_display *display) {
  while (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) return -1;
    struct pollfd p = {wl_display_get_fd(display), POLLOUT, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return -1;
  }
  return 0;
}

static void sleep_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

/* The keymap's state: wlroots takes a virtual keyboard's modifiers only
 * from its modifiers request, not from the keys. */
static struct xkb_state *key_state;

static void send_key(struct zwp_virtual_keyboard_v1 *keyboard, uint32_t code, int down) {
  zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code,
                              down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  if (xkb_state_update_key(key_state, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP) != 0) {
    zwp_virtual_keyboard_v1_modifiers(
        keyboard, xkb_state_serialize_mods(key_state, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(key_state, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(key_state, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(key_state, XKB_STATE_LAYOUT_EFFECTIVE));
  }
}

/* The layout's keymap, handed to the compositor as the keyboard's own. */
static int give_keymap(struct zwp_virtual_keyboard_v1 *keyboard, const char *layout,
                       const char *variant) {
  struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {"evdev", "pc105", layout, variant, ""};
  struct xkb_keymap *keymap =
      context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
  char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  if (text == NULL) return -1;
  size_t size = strlen(text) + 1;
  int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) return -1;
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  close(fd);
  free(text);
  key_state = xkb_state_new(keymap);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT [LAYOUT [VARIANT]]\n", argv[0]);
    return 2;
  }
  const uint32_t width = (uint32_t)atoi(argv[1]), height = (uint32_t)atoi(argv[2]);
  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "wayland_input: no compositor\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (seat == NULL || pointer_manager == NULL || keyboard_manager == NULL) {
    fprintf(stderr, "wayland_input: the compositor lacks a seat or the virtual input protocols\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1 *pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
  struct zwp_virtual_keyboard_v1 *keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager, seat);
  if (give_keymap(keyboard, argc > 3 ? argv[3] : "us", argc > 4 ? argv[4] : "") != 0) {
    fprintf(stderr, "wayland_input: no keymap\n");
    return 1;
  }
  wl_display_roundtrip(display);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");

  char line[256];
  /* Eight times the layout, so that 8x+4 is the pixel's centre. */
  const uint32_t x_extent = 8 * width, y_extent = 8 * height;
  while (fgets(line, sizeof line, stdin) != NULL) {
    char word[16] = "";
    long a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    char state[8] = "";
    int n = sscanf(line, "%15s", word);
    if (n != 1) continue;
    double px = 0, py = 0;
    if (strcmp(word, "move") == 0 && sscanf(line, "%*s %ld %ld", &a, &b) == 2) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)(8 * a + 4),
                                              (uint32_t)(8 * b + 4), x_extent, y_extent);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strcmp(word, "point") == 0 && sscanf(line, "%*s %lf %lf", &px, &py) == 2) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)(8 * px),
                                              (uint32_t)(8 * py), x_extent, y_extent);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strcmp(word, "press") == 0 || strcmp(word, "release") == 0) {
      if (sscanf(line, "%*s %li", &a) != 1) a = BTN_LEFT;
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), (uint32_t)a,
                                     word[0] == 'p' ? WL_POINTER_BUTTON_STATE_PRESSED
                                                    : WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strcmp(word, "key") == 0 && sscanf(line, "%*s %ld %7s", &a, state) == 2) {
      send_key(keyboard, (uint32_t)a, strcmp(state, "down") == 0);
    } else if (strcmp(word, "sweep") == 0 &&
               sscanf(line, "%*s %ld %ld %ld %ld %ld %ld", &a, &b, &c, &d, &e, &f) == 6) {
      for (long i = 0; i <= e; ++i) {
        const long x = a + (c - a) * i / (e > 0 ? e : 1), y = b + (d - b) * i / (e > 0 ? e : 1);
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)(8 * x + 4),
                                                (uint32_t)(8 * y + 4), x_extent, y_extent);
        zwlr_virtual_pointer_v1_frame(pointer);
        if (flush_all(display) < 0) return 1;
        if (f > 0) sleep_ms(f);
      }
    } else if (strcmp(word, "sleep") == 0 && sscanf(line, "%*s %ld", &a) == 1) {
      sleep_ms(a);
    } else if (strcmp(word, "sync") == 0) {
      if (wl_display_roundtrip(display) < 0) return 1;
      printf("ok\n");
      continue;
    } else {
      fprintf(stderr, "wayland_input: not understood: %s", line);
      continue;
    }
    if (flush_all(display) < 0) return 1;
  }
  return 0;
}
