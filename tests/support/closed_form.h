// The line every PlotLine test judges against, in closed form: pixel k of a
// line with major length n and minor length m lies at major offset k and
// minor offset floor(k*m/n) from the start. Plain C++, for the tests on our
// port, the fuzzer and the tests on the real GDI alike.
#pragma once

#include <cstdint>

namespace closed_form {

struct Pixel {
  std::int64_t x;
  std::int64_t y;
};

class Line {
 public:
  Line(int x1, int y1, int x2, int y2)
      : x1_(x1),
        y1_(y1),
        dx_(std::int64_t{x2} - x1),
        dy_(std::int64_t{y2} - y1),
        x_major_(Abs(dx_) > Abs(dy_)),
        n_(x_major_ ? Abs(dx_) : Abs(dy_)),
        m_(x_major_ ? Abs(dy_) : Abs(dx_)) {}

  // The line has Length() + 1 pixels: max(|dx|, |dy|) + 1.
  [[nodiscard]] std::int64_t Length() const { return n_; }

  [[nodiscard]] Pixel At(std::int64_t k) const {
    const std::int64_t minor = n_ == 0 ? 0 : k * m_ / n_;
    const std::int64_t sx = dx_ < 0 ? -1 : 1;
    const std::int64_t sy = dy_ < 0 ? -1 : 1;
    return {x1_ + sx * (x_major_ ? k : minor), y1_ + sy * (x_major_ ? minor : k)};
  }

 private:
  static std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

  std::int64_t x1_, y1_, dx_, dy_;
  bool x_major_;
  std::int64_t n_, m_;
};

}  // namespace closed_form
