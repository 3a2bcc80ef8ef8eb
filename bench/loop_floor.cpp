// What the frame loop costs with nothing drawn, as a floor under the
// program's CPU: "sleep" only sleeps 10 ms, over and over; "sdl" shows a
// window of the program's client size through SDL, with the hints our host
// sets, and pumps its events before every 10 ms sleep, as the program does
// between frames. bench/side_by_side.py measures both beside the program.
//
// usage: loop_floor sleep|sdl
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "sleep") == 0) {
    const timespec pause{0, 10'000'000};
    for (;;) nanosleep(&pause, nullptr);
  }
  if (std::strcmp(argv[1], "sdl") != 0) return 2;
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetMainReady();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("Skivora loop floor", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, 394, 375, 0);
  if (window == nullptr) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface != nullptr) {
    SDL_FillRect(surface, nullptr, 0xFFFFFF);
    SDL_UpdateWindowSurface(window);
  }
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    SDL_Delay(10);
  }
}
