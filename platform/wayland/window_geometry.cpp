#include "platform/wayland/window_geometry.h"

#include <cmath>

namespace port::wayland {

namespace {

int FloorDiv(int value, int n) {
  const int q = value / n;
  return (value % n != 0 && value < 0) ? q - 1 : q;
}

}  // namespace

Scales ChooseScales(std::optional<int> asked, int output_scale) {
  const int output = output_scale < 1 ? 1 : output_scale;
  return {asked.value_or(output), output};
}

Scales FitOnOutput(Scales scales, int width, int height, int output_width, int output_height) {
  const auto fits = [&](const Scales& s) {
    return (output_width <= 0 || ToBufferPixels(width, s) <= output_width) &&
           (output_height <= 0 || ToBufferPixels(height, s) <= output_height);
  };
  while (scales.device > 1 && !fits(scales)) --scales.device;
  return scales;
}

int ToProgramPixel(double logical, const Scales& scales) {
  const double buffer_pixel = std::floor(logical * scales.buffer);
  // Far outside any window: keep to what an int holds.
  constexpr double kLimit = 1 << 24;
  const double clamped =
      buffer_pixel < -kLimit ? -kLimit : (buffer_pixel > kLimit ? kLimit : buffer_pixel);
  return FloorDiv(static_cast<int>(clamped), scales.device);
}

int ToLogical(int program_pixels, const Scales& scales) {
  return (program_pixels * scales.device + scales.buffer - 1) / scales.buffer;
}

int ToBufferPixels(int program_pixels, const Scales& scales) {
  return ToLogical(program_pixels, scales) * scales.buffer;
}

FrameLayout LayoutFor(int client_width, int client_height, bool framed) {
  FrameLayout f;
  if (!framed) {
    f.width = client_width;
    f.height = client_height;
    f.client = {0, 0, client_width, client_height};
    return f;
  }
  f.width = client_width + 2 * kBorder;
  f.height = client_height + 2 * kBorder + kCaption;
  f.caption = {kBorder, kBorder, f.width - kBorder, kBorder + kCaption};
  f.client = {kBorder, kBorder + kCaption, kBorder + client_width,
              kBorder + kCaption + client_height};
  // Right-aligned in the caption, centred on its height.
  const int top = f.caption.top + (kCaption - kCloseHeight) / 2;
  f.close_box = {f.caption.right - 2 - kCloseWidth, top, f.caption.right - 2, top + kCloseHeight};
  return f;
}

FramePart PartAt(const FrameLayout& layout, host::Point window_pixel) {
  const host::Point p = window_pixel;
  if (layout.client.contains(p.x, p.y)) return FramePart::Client;
  if (layout.close_box.contains(p.x, p.y)) return FramePart::CloseBox;
  if (layout.caption.contains(p.x, p.y)) return FramePart::Caption;
  if (p.x >= 0 && p.y >= 0 && p.x < layout.width && p.y < layout.height) return FramePart::Border;
  return FramePart::Outside;
}

}  // namespace port::wayland
